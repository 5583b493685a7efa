// The transition effects of TTrueCanvasCtrl. At the call BackupCanvas holds
// the before-image and the window's screen canvas the after-image.
#include <algorithm>
#include <cmath>
#include <utility>

#include "player/canvas/Tclayer.h"
#include "player/canvas/TrueCanvasCtrl.h"

namespace tavlo::player {
namespace {

// The steps are in the units of clock_, one step per frame; kPanelStep covers a frame of
// kPanelGrid panels.
constexpr uint32_t kFadeStep = 150;
constexpr uint32_t kSweepStep = 40;  // LeftTo, TopTo, Blind, Square
constexpr uint32_t kPanelStep = 30;
constexpr uint32_t kSlowStep = 100;  // Mosaic, Wave, ZoomUp, ZoomDown
constexpr int kPhases = 10;
constexpr int kPanelGrid = 12;

}  // namespace

// The order matters: the after-image has to reach source_ before the screen canvas is set back,
// because the effects then copy their blocks from source_.
void TTrueCanvasCtrl::Prepare(int i) {
  ScreenToSource(i);
  RestoreScreen(i);
}

void TTrueCanvasCtrl::CopyBlock(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  source_[i].Draw(screen_[i], TBltRect{w, h, x, y, x, y});
  Changed(x, y, w, h);
}

// Called first by each effect, so that blocks left from an earlier one are dropped and the first
// FrameEnd shows the whole canvas, not just the blocks drawn.
void TTrueCanvasCtrl::FirstFrame() {
  wholeShown_ = false;
  changed_ = {};
  changedBlocks_.clear();
}

void TTrueCanvasCtrl::Changed(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  changed_ = platform::Enclosing(changed_, {x, y, w, h});
  // The list may grow to kFrameBlocks + 1 entries. The extra one only tells FrameEnd that there
  // were too many, and changed_ goes on growing to enclose them all.
  if (changedBlocks_.size() <= kFrameBlocks) changedBlocks_.push_back({x, y, w, h});
}

// The picture shows the screen canvas at every wait; the window repaints
// the frame's blocks, or their enclosing block when there are many.
void TTrueCanvasCtrl::FrameEnd(int i, uint32_t deadline) {
  if (!wholeShown_) {
    ShowScreen(i, true);
    wholeShown_ = true;
  } else if (changedBlocks_.size() > kFrameBlocks) {
    ShowBlocks(i, {changed_});
  } else {
    ShowBlocks(i, changedBlocks_);
  }
  // Both are emptied together, as the next frame may choose either the list or the enclosing
  // block.
  changed_ = {};
  changedBlocks_.clear();
  clock_->WaitPast(deadline);
}

// The whole-canvas effects are the rectangle forms run from 0, 0 over the full screen size, so a
// change to a rectangle form changes both.
void TTrueCanvasCtrl::FadeIn(int i) { FadeInSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::LeftTo(int i) { LeftToSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::TopTo(int i) { TopToSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::RndPanel(int i) {
  RndPanelSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i));
}
void TTrueCanvasCtrl::Mosaic(int i) { MosaicSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::Wave(int i) { WaveSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::ZoomUp(int i) { ZoomUpSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::ZoomDown(int i) {
  ZoomDownSect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i));
}
void TTrueCanvasCtrl::Blind(int i) { BlindRect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }
void TTrueCanvasCtrl::Square(int i) { SquareRect(i, 0, 0, GetScreenWidth(i), GetScreenHeight(i)); }

// Eight frames with layer levels 31, 63, 95 and so on up to 255.
void TTrueCanvasCtrl::FadeInSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  ScreenToSource(i);
  const uint32_t t0 = clock_->Now();
  const TBltRect block{w, h, x, y, x, y};
  for (uint32_t k = 1; k <= 8; ++k) {
    // Each frame starts again from the before-image; mixing onto the previous frame would add the
    // levels up.
    backup_.Draw(screen_[i], block);
    LayerCopy(source_[i], screen_[i], block, static_cast<int32_t>(32 * k - 1));
    Changed(x, y, w, h);
    FrameEnd(i, t0 + kFadeStep * k);
  }
}

// A comb edge of ten phases sweeping across 2-pixel strips. The strip
// that ends the rectangle takes the odd pixel left over by the halving.
void TTrueCanvasCtrl::LeftToSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  const int32_t strips = w / 2;
  std::array<int32_t, kPhases> counter;
  counter.fill(-1);
  const uint32_t t0 = clock_->Now();
  // Frame k starts counter 9 - k at strip 9 - k, and each counter then moves on ten strips a
  // frame: frame 0 draws strip 9, frame 1 strips 8 and 19. Counter 0 starts last and is the last
  // to finish, so it alone ends the loop. A width of 640 has 320 strips and takes 41 frames.
  for (int32_t k = 0; counter[0] < strips; ++k) {
    if (k < kPhases) counter[kPhases - 1 - k] = kPhases - 1 - k;
    for (int32_t& b : counter) {
      if (b < 0 || b >= strips) continue;
      // With w = 641 the last strip is 319 and gets 3 pixels, offsets 638 to 640.
      const int32_t width = b == strips - 1 ? 2 + w % 2 : 2;
      CopyBlock(i, x + 2 * b, y, width, h);
      b += kPhases;
    }
    FrameEnd(i, t0 + kSweepStep * static_cast<uint32_t>(k + 1));
  }
}

// The same comb as LeftToSect turned to rows: the strips are 2 rows high, and the last one takes
// the odd row.
void TTrueCanvasCtrl::TopToSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  const int32_t strips = h / 2;
  std::array<int32_t, kPhases> counter;
  counter.fill(-1);
  const uint32_t t0 = clock_->Now();
  for (int32_t k = 0; counter[0] < strips; ++k) {
    if (k < kPhases) counter[kPhases - 1 - k] = kPhases - 1 - k;
    for (int32_t& b : counter) {
      if (b < 0 || b >= strips) continue;
      const int32_t height = b == strips - 1 ? 2 + h % 2 : 2;
      CopyBlock(i, x, y + 2 * b, w, height);
      b += kPhases;
    }
    FrameEnd(i, t0 + kSweepStep * static_cast<uint32_t>(k + 1));
  }
}

void TTrueCanvasCtrl::RndPanelSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  constexpr int kPanels = kPanelGrid * kPanelGrid;
  const int32_t pw = w / kPanelGrid, ph = h / kPanelGrid;
  std::array<int32_t, kPanels> col, row;
  for (int k = 0; k < kPanels; ++k) {
    col[k] = k / kPanelGrid;
    row[k] = k % kPanelGrid;
  }
  std::uniform_int_distribution<int> pick(0, kPanels - 2);
  for (int k = 0; k < kPanels; ++k) {
    // Column and row are swapped with the same index, so the pairs stay whole and each panel is
    // drawn exactly once.
    const int r = pick(random_);
    std::swap(col[k], col[r]);
    std::swap(row[k], row[r]);
  }
  const uint32_t t0 = clock_->Now();
  for (int k = 0; k < kPanels; ++k) {
    // The last column and row take the remainder: w = 640 gives panels 53 wide and a last column
    // of 57.
    const int32_t width = pw + (col[k] == kPanelGrid - 1 ? w % kPanelGrid : 0);
    const int32_t height = ph + (row[k] == kPanelGrid - 1 ? h % kPanelGrid : 0);
    CopyBlock(i, x + col[k] * pw, y + row[k] * ph, width, height);
    // One frame for every 12 panels, 12 frames in all, with deadlines 30, 60 and so on up to 360
    // after t0.
    if (k % kPanelGrid == kPanelGrid - 1)
      FrameEnd(i, t0 + kPanelStep * static_cast<uint32_t>(k + 1) / kPanelGrid);
  }
  source_[i].DrawAt(screen_[i], 0, 0);
}

// Cells of `cell` pixels from (x, y), each filled with the source pixel at
// its middle (black outside the source); the last row and column of cells
// may reach past the rectangle. Only cells on the canvas are visited; a
// band of cells is filled on its first row and copied to the others.
void TTrueCanvasCtrl::Pixelate(int i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cell) {
  const TTC& source = source_[i];
  TTC& screen = screen_[i];
  // The cells k = first .. end - 1 of `count` from `origin` that reach into
  // 0 .. size - 1.
  const auto onCanvas = [cell](int64_t origin, int64_t count, int64_t size) {
    // With origin -20 and cell 8 this gives (20 - 8) / 8 + 1 = 2: cell 1 ends at -5, while cell 2
    // covers -4 to 3 and is the first to reach the canvas.
    const int64_t first = origin + cell > 0 ? 0 : (-origin - cell) / cell + 1;
    const int64_t end = origin < size ? std::min(count, (size - 1 - origin) / cell + 1) : 0;
    // An empty range becomes first == end, so the loops over it do not run.
    return std::pair{first, std::max(first, end)};
  };
  // The extra cell covers the remainder of the division. When cell divides the size exactly, it
  // lies wholly past the rectangle.
  const int64_t columns = int64_t(w) / cell + 1, rows = int64_t(h) / cell + 1;
  const auto [c0, c1] = onCanvas(x, columns, screen.Width());
  const auto [r0, r1] = onCanvas(y, rows, screen.Height());
  const auto sourcePixel = [&](int64_t px, int64_t py) {
    if (px < 0 || py < 0 || px >= source.Width() || py >= source.Height()) return uint32_t{0};
    return source.Row(static_cast<int32_t>(py))[px];
  };
  const int64_t spanLeft = std::max<int64_t>(x + cell * c0, 0);
  const int64_t spanRight = std::min<int64_t>(x + cell * c1, screen.Width());
  // Without the c0 < c1 test, a block right of the canvas would have spanRight below spanLeft, and
  // the row copy would get a reversed range.
  for (int64_t r = r0; r < r1 && c0 < c1; ++r) {
    const int64_t top = y + cell * r;
    const int64_t first = std::max<int64_t>(top, 0);
    const int64_t end = std::min<int64_t>(top + cell, screen.Height());
    uint32_t* row = screen.Row(static_cast<int32_t>(first));
    for (int64_t c = c0; c < c1; ++c) {
      const int64_t left = x + cell * c;
      const int64_t from = std::max<int64_t>(left, 0);
      const int64_t to = std::min<int64_t>(left + cell, screen.Width());
      // The sample point uses the unclipped left and top, so a cell cut by the canvas edge keeps
      // the colour of its true middle.
      std::fill(row + from, row + to, sourcePixel(left + cell / 2, top + cell / 2));
    }
    for (int64_t line = first + 1; line < end; ++line)
      std::copy(row + spanLeft, row + spanRight, screen.Row(static_cast<int32_t>(line)) + spanLeft);
  }
  // The cells may reach past the rectangle, so the changed block is their full extent, computed in
  // 64 bits and held to INT32_MAX.
  const auto extent = [cell](int64_t count) {
    return static_cast<int32_t>(std::min<int64_t>(cell * count, INT32_MAX));
  };
  Changed(x, y, extent(columns), extent(rows));
}

// Three frames coarsen the before-image and three refine the after-image. Pixelate reads only
// source_, so that canvas holds the before-image first and the after-image later.
void TTrueCanvasCtrl::MosaicSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  TTC& screen = screen_[i];
  TTC& source = source_[i];
  // The after-image is set aside here because source_ is about to take the before-image and
  // Pixelate overwrites the screen canvas.
  TTC after(screen.Width(), screen.Height());
  screen.DrawAt(after, 0, 0);
  const uint32_t t0 = clock_->Now();
  source.SetSize(screen.Width(), screen.Height());
  backup_.DrawAt(source, 0, 0);
  uint32_t frame = 0;
  for (const int32_t cell : {2, 4, 8}) {
    Pixelate(i, x, y, w, h, cell);
    FrameEnd(i, t0 + kSlowStep * ++frame);
  }
  after.DrawAt(source, 0, 0);
  for (const int32_t cell : {16, 8, 4}) {
    Pixelate(i, x, y, w, h, cell);
    FrameEnd(i, t0 + kSlowStep * ++frame);
  }
  // Pixelate may have drawn past the rectangle, so the whole canvas is put back from the
  // after-image, not just the block.
  source.DrawAt(screen, 0, 0);
  ShowScreen(i, true);
}

// One 2-pixel strip at row y rotated sideways by d within x..x+w-1.
void TTrueCanvasCtrl::WaveStrip(int i, int32_t x, int32_t y, int32_t w, int32_t d) {
  const TTC& source = source_[i];
  TTC& screen = screen_[i];
  Changed(x, y, w, 2);
  // The columns pushed out at one side come back at the other: with w = 100 and d = 30, columns 0
  // to 69 go to 30 to 99, and 70 to 99 go to 0 to 29.
  if (d > 0) {
    source.Draw(screen, TBltRect{w - d, 2, x, y, x + d, y});
    source.Draw(screen, TBltRect{d, 2, x + w - d, y, x, y});
  } else if (d < 0) {
    source.Draw(screen, TBltRect{w + d, 2, x - d, y, x, y});
    source.Draw(screen, TBltRect{-d, 2, x, y, x + w + d, y});
  } else {
    CopyBlock(i, x, y, w, 2);
  }
}

// Only the after-image is used: it sways from the first frame and comes to rest over 20 frames as
// the amplitude falls from 38 to 0. In the last frame each shift is 0, so the strips are copied
// straight.
void TTrueCanvasCtrl::WaveSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  ScreenToSource(i);
  const uint32_t t0 = clock_->Now();
  for (int32_t s = 19; s >= 0; --s) {
    const int32_t amplitude = 2 * s;
    const int32_t phase = amplitude;
    for (int32_t j = 0; j <= h / 2; ++j) {
      // The sway repeats every 20 strips, or 40 rows. The phase drops by 2 a frame, which moves
      // the pattern 4 rows down.
      const double sway = amplitude * sinTable_[(phase + j) % 20];
      WaveStrip(i, x, y + 2 * j, w, static_cast<int32_t>(std::trunc(sway)));
    }
    FrameEnd(i, t0 + kSlowStep * static_cast<uint32_t>(20 - s));
  }
  ShowScreen(i, true);
}

void TTrueCanvasCtrl::ZoomUpSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  const uint32_t t0 = clock_->Now();
  // The whole after-image grows from the centre: for w = 640 it is 80 wide at offset 280, then 91
  // at 274, up to 320 at 160. Each frame covers the one before, so nothing needs erasing. Full
  // size is left to the plain copy after the loop.
  for (int32_t n = 8; n >= 2; --n) {
    TStretchRect r;
    r.SW = w;
    r.SH = h;
    r.SX = x;
    r.SY = y;
    r.DW = w / n;
    r.DH = h / n;
    r.DX = x + (w - w / n) / 2;
    r.DY = y + (h - h / n) / 2;
    StretchCopy(source_[i], screen_[i], r);
    Changed(r.DX, r.DY, r.DW, r.DH);
    FrameEnd(i, t0 + kSlowStep * static_cast<uint32_t>(9 - n));
  }
  CopyBlock(i, x, y, w, h);
  ShowScreen(i, true);
}

// Each frame's deadline counts from the end of the previous wait.
void TTrueCanvasCtrl::ZoomDownSect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  uint32_t waitEnd = clock_->Now();
  // The reverse of ZoomUpSect: the middle 1/n of the after-image is stretched over the whole
  // rectangle, so the before-image is covered from the first frame on.
  for (int32_t n = 8; n >= 2; --n) {
    TStretchRect r;
    r.SW = w / n;
    r.SH = h / n;
    r.SX = x + (w - w / n) / 2;
    r.SY = y + (h - h / n) / 2;
    r.DW = w;
    r.DH = h;
    r.DX = x;
    r.DY = y;
    StretchCopy(source_[i], screen_[i], r);
    Changed(r.DX, r.DY, r.DW, r.DH);
    FrameEnd(i, waitEnd + kSlowStep);
    waitEnd = clock_->Now();
  }
  CopyBlock(i, x, y, w, h);
  ShowScreen(i, true);
}

void TTrueCanvasCtrl::BlindRect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  const uint32_t t0 = clock_->Now();
  for (int32_t k = 0; k < 10; ++k) {
    // Frame k draws rows 2k and 2k + 1 of each 20-row band, so ten frames fill the bands. The <=
    // takes in the part band at the end, and its strips may pass the rectangle's lower edge.
    for (int32_t j = 0; j <= h / 20; ++j) CopyBlock(i, x, y + 2 * k + 20 * j, w, 2);
    FrameEnd(i, t0 + kSweepStep * static_cast<uint32_t>(k + 1));
  }
}

void TTrueCanvasCtrl::SquareRect(int i, int32_t x, int32_t y, int32_t w, int32_t h) {
  FirstFrame();
  Prepare(i);
  const uint32_t t0 = clock_->Now();
  for (int32_t k = 0; k < 10; ++k) {
    // Columns and rows are drawn in the same frame, so the before-image is left as squares that
    // shrink from 18 pixels a side after the first frame to none after the tenth.
    for (int32_t j = 0; j <= w / 20; ++j) CopyBlock(i, x + 2 * k + 20 * j, y, 2, h);
    for (int32_t j = 0; j <= h / 20; ++j) CopyBlock(i, x, y + 2 * k + 20 * j, w, 2);
    FrameEnd(i, t0 + kSweepStep * static_cast<uint32_t>(k + 1));
  }
}

// Effects 11 to 18 are the rectangle forms of 1 to 8; effects 1 to 10 ignore x, y, w and h. The
// call returns after the effect's last frame, and an unknown number draws nothing and gives false.
bool TTrueCanvasCtrl::RunEffect(int32_t effect, int i, int32_t x, int32_t y, int32_t w,
                                int32_t h) {
  switch (effect) {
    case 1: FadeIn(i); return true;
    case 2: LeftTo(i); return true;
    case 3: TopTo(i); return true;
    case 4: RndPanel(i); return true;
    case 5: Mosaic(i); return true;
    case 6: Wave(i); return true;
    case 7: ZoomUp(i); return true;
    case 8: ZoomDown(i); return true;
    case 9: Blind(i); return true;
    case 10: Square(i); return true;
    case 11: FadeInSect(i, x, y, w, h); return true;
    case 12: LeftToSect(i, x, y, w, h); return true;
    case 13: TopToSect(i, x, y, w, h); return true;
    case 14: RndPanelSect(i, x, y, w, h); return true;
    case 15: MosaicSect(i, x, y, w, h); return true;
    case 16: WaveSect(i, x, y, w, h); return true;
    case 17: ZoomUpSect(i, x, y, w, h); return true;
    case 18: ZoomDownSect(i, x, y, w, h); return true;
    default: return false;
  }
}

}  // namespace tavlo::player
