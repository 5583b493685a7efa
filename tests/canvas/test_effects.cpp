/*
 * Runs the screen effects of TTrueCanvasCtrl from a before-image to an after-image under a clock
 * that moves only when an effect waits. Setup puts the before-image into the backup and the
 * after-image on the screen canvas; an effect then draws its frames, shows them on the fake window
 * image and calls WaitPast. The fake clock calls a test's onWait hook inside that wait, which is
 * where single frames are inspected. A table covers frame counts, deadlines and end results for
 * effects 1 to 18, and later tests follow individual effects pixel by pixel. The last test runs
 * the real clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "tests/canvas/CanvasTestUtil.h"
#include "tests/support/FakeSurface.h"
#include "player/canvas/Tclayer.h"
#include "player/canvas/TrueCanvasCtrl.h"

namespace tavlo::player {
namespace {

using test::FakeSurface;
using test::FillPattern;
using test::Pixels;

// Time stands still while drawing; a wait ends `overshoot` ticks after its
// deadline. Records every deadline.
class FakeClock final : public TFrameClock {
 public:
  uint32_t Now() override { return now; }
  // The deadline is logged before the hook runs, so a hook can tell the first frame by a list of
  // size 1. The signed difference keeps the comparison right when the counter wraps: deadline 5
  // against now 0xFFFFFFFE is 7 ahead. A deadline already past leaves the time as it is.
  void WaitPast(uint32_t deadline) override {
    deadlines.push_back(deadline);
    if (onWait) onWait();
    if (static_cast<int32_t>(deadline - now) >= 0) now = deadline + overshoot;
  }
  uint32_t now = 1000;
  uint32_t overshoot = 1;
  std::vector<uint32_t> deadlines;
  std::function<void()> onWait;
};

constexpr int kWin = 1;

class EffectTest : public ::testing::Test {
 protected:
  // Before-image in the backup, after-image composed on the screen.
  void Setup(int w, int h) {
    // A repeated Setup destroys the old image, so the pointer given to ctrl has to be renewed
    // right after.
    image = std::make_unique<FakeSurface>(w, h);
    ctrl.SetWindowImage(kWin, image.get());
    ctrl.SetFrameClock(&clock);
    ctrl.SetScreenSize(kWin, w, h);
    FillPattern(ctrl.GetScreenDC(kWin), 100);
    // The save has to come between the two fills: the backup keeps pattern 100 while the screen
    // moves on to 200.
    ctrl.SaveScreen(kWin);
    before = Pixels(ctrl.GetScreenDC(kWin));
    FillPattern(ctrl.GetScreenDC(kWin), 200);
    after = Pixels(ctrl.GetScreenDC(kWin));
  }
  uint32_t Shown(int x, int y) const { return image->At(x, y); }
  int W() const { return ctrl.GetScreenWidth(kWin); }

  TTrueCanvasCtrl ctrl;
  FakeClock clock;
  std::unique_ptr<FakeSurface> image;
  std::vector<uint32_t> before, after;
};

struct EffectCase {
  int effect;
  int x, y, w, h;  // rectangle of the Sect forms
  int shows;       // shown frames, each repainted whole or in blocks
  int waits;
  uint32_t step;   // deadline k = t0 + step * k (0: counted from the last wait)
};

// The level-255 blend FadeIn ends with.
uint32_t Level255(uint32_t s, uint32_t t) {
  // Level 255 does not reproduce the source exactly: white over black gives 0xFEFEFE. The fades
  // therefore need this value, and not the after-image itself, as their expected end.
  TTC src(1, 1), dst(1, 1);
  src.Row(0)[0] = s;
  dst.Row(0)[0] = t;
  LayerCopy(src, dst, TBltRect{1, 1, 0, 0, 0, 0}, 255);
  return dst.Pixel(0, 0);
}

// GoogleTest finds this overload by the argument's type and uses it to describe a failing case;
// without it the raw bytes of the struct would be printed.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << "effect " << c.effect; }

class EveryEffect : public EffectTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EveryEffect, RunsItsFramesToTheAfterImage) {
  const EffectCase c = GetParam();
  Setup(640, 480);
  // Effects up to 10 cover the window and have zeros for a rectangle in the table.
  const bool whole = c.effect <= 10;
  const int x = whole ? 0 : c.x, y = whole ? 0 : c.y;
  const int w = whole ? 640 : c.w, h = whole ? 480 : c.h;
  ASSERT_TRUE(ctrl.RunEffect(c.effect, kWin, c.x, c.y, c.w, c.h));

  EXPECT_GE(image->puts, image->repaints);  // a whole put before each whole repaint
  // A frame reaches the window as a whole repaint, a single block or one list of blocks, so the
  // three counts add up to the frames.
  EXPECT_EQ(image->repaints + static_cast<int>(image->repaintBlocks.size() + image->repaintBlockLists.size()),
            c.shows);
  ASSERT_EQ(static_cast<int>(clock.deadlines.size()), c.waits);
  if (c.step != 0) {
    // Waits end one tick late here, so exact multiples show that deadlines are counted from the
    // start and lateness does not add up. With step 40 the third deadline is 1120.
    for (int k = 0; k < c.waits; ++k) EXPECT_EQ(clock.deadlines[k], 1000 + c.step * (k + 1)) << k;
  }

  const TTC& screen = ctrl.GetScreenDC(kWin);
  const TTC& source = ctrl.GetSourceDC(kWin);
  const bool fade = c.effect == 1 || c.effect == 11;
  // The part of a rectangle beyond the window is cut: 620 + 37 = 657 stops at 640, and 450 + 77 =
  // 527 at 480.
  for (int py = y; py < std::min(y + h, 480); ++py)
    for (int px = x; px < std::min(x + w, 640); ++px) {
      const uint32_t a = after[py * 640 + px];
      const uint32_t expected = fade ? Level255(a, before[py * 640 + px]) : a;
      ASSERT_EQ(screen.Pixel(px, py), expected) << px << "," << py;
      // The source must hold the unblended after-image, also for the fades.
      ASSERT_EQ(source.Pixel(px, py), a);
      if (c.effect != 4 && c.effect != 14) {
        ASSERT_EQ(Shown(px, py), expected);
      }
    }
  // The before-image in the backup has to survive the run.
  EXPECT_EQ(Pixels(ctrl.BackupCanvas()), before);
}

// Where waits are one fewer than frames, the final picture is shown without a wait after it. The
// counts of effects 2 and 3 follow the size: 640 columns make 320 two-pixel strips in ten phases,
// so 32 + 9 = 41 frames, and 480 rows make 24 + 9 = 33.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryEffect,
    ::testing::Values(EffectCase{1, 0, 0, 0, 0, 8, 8, 150}, EffectCase{2, 0, 0, 0, 0, 41, 41, 40},
                      EffectCase{3, 0, 0, 0, 0, 33, 33, 40}, EffectCase{4, 0, 0, 0, 0, 12, 12, 30},
                      EffectCase{5, 0, 0, 0, 0, 7, 6, 100}, EffectCase{6, 0, 0, 0, 0, 21, 20, 100},
                      EffectCase{7, 0, 0, 0, 0, 8, 7, 100}, EffectCase{8, 0, 0, 0, 0, 8, 7, 0},
                      EffectCase{9, 0, 0, 0, 0, 10, 10, 40}, EffectCase{10, 0, 0, 0, 0, 10, 10, 40},
                      EffectCase{11, 40, 30, 320, 240, 8, 8, 150},
                      EffectCase{12, 40, 30, 320, 240, 25, 25, 40},
                      EffectCase{13, 40, 30, 320, 240, 21, 21, 40},
                      EffectCase{14, 40, 30, 320, 240, 12, 12, 30},
                      EffectCase{15, 40, 30, 320, 240, 7, 6, 100},
                      EffectCase{16, 40, 30, 320, 240, 21, 20, 100},
                      EffectCase{17, 40, 30, 320, 240, 8, 7, 100},
                      EffectCase{18, 40, 30, 320, 240, 8, 7, 0},
                      // odd sizes and a rectangle reaching past the window
                      EffectCase{12, 3, 5, 7, 9, 10, 10, 40}, EffectCase{13, 3, 5, 7, 9, 10, 10, 40},
                      EffectCase{14, 620, 450, 37, 77, 12, 12, 30},
                      EffectCase{16, 601, 3, 41, 11, 21, 20, 100}));

// Whatever the picture and the window showed before, at every wait both
// show the screen canvas exactly; the frames after the first repaint only
// blocks that changed, which for the rectangle forms stay near the
// rectangle.
TEST(EffectFrames, EveryWaitShowsTheScreenCanvasAndLaterFramesOnlyTheirBlocks) {
  // The spill allowance equals the largest mosaic cell. Rectangle and spill end at 13 + 50 + 16 =
  // 79 and 9 + 40 + 16 = 65, inside the window, so a later repaint of the whole window as a block
  // would break the bounds below.
  constexpr int kW = 96, kH = 72;
  constexpr int kX = 13, kY = 9, kRectW = 50, kRectH = 40, kSpill = 16;
  for (int effect = 1; effect <= 18; ++effect) {
    TTrueCanvasCtrl ctrl;
    FakeClock clock;
    FakeSurface image(kW, kH);
    // Window and picture start with different colours, so a first frame that repaints less than
    // the whole window leaves a mismatch.
    std::vector<uint32_t> window(kW * kH, 0x654321);  // what the window shows
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) image.SetPixelsRaw(x, y, 0x123456);
    ctrl.SetWindowImage(kWin, &image);
    ctrl.SetFrameClock(&clock);
    ctrl.SetScreenSize(kWin, kW, kH);
    FillPattern(ctrl.GetScreenDC(kWin), 100);
    ctrl.SaveScreen(kWin);
    FillPattern(ctrl.GetScreenDC(kWin), 200);
    // Models a repaint: the block is clipped to the window and copied from the picture as it is at
    // that moment.
    const auto repaint = [&](const platform::TBlock& b) {
      for (int y = std::max(b.Y, 0); y < std::min(b.Y + b.H, kH); ++y)
        for (int x = std::max(b.X, 0); x < std::min(b.X + b.W, kW); ++x) window[y * kW + x] = image.Pixel(x, y);
    };
    int waits = 0, wrongPicture = 0, wrongWindow = 0, repaints = 0;
    size_t blocks = 0, lists = 0;
    std::vector<platform::TBlock> later;
    // The three counters remember what was already replayed, so a wait handles just the repaints
    // since the previous one. A frame shown after the last wait does not pass through this hook.
    clock.onWait = [&] {
      // Nothing draws on the picture between a repaint and the wait.
      for (; repaints < image.repaints; ++repaints) repaint({0, 0, kW, kH});
      for (; blocks < image.repaintBlocks.size(); ++blocks) {
        repaint(image.repaintBlocks[blocks]);
        later.push_back(image.repaintBlocks[blocks]);
      }
      for (; lists < image.repaintBlockLists.size(); ++lists)
        for (const platform::TBlock& b : image.repaintBlockLists[lists]) {
          repaint(b);
          later.push_back(b);
        }
      ++waits;
      const TTC& screen = ctrl.GetScreenDC(kWin);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // Mismatches are summed rather than asserted per pixel, so a broken effect gives one
          // failure instead of thousands.
          wrongPicture += image.Pixel(x, y) != screen.Pixel(x, y);
          wrongWindow += window[y * kW + x] != screen.Pixel(x, y);
        }
    };
    ASSERT_TRUE(ctrl.RunEffect(effect, kWin, kX, kY, kRectW, kRectH));
    EXPECT_GT(waits, 1) << effect;
    EXPECT_EQ(wrongPicture, 0) << effect;
    EXPECT_EQ(wrongWindow, 0) << effect;
    EXPECT_GE(image.repaints, 1) << effect;
    EXPECT_FALSE(later.empty()) << effect;
    if (effect <= 10) continue;
    for (const platform::TBlock& b : later) {
      EXPECT_GE(b.X, kX) << effect;
      EXPECT_GE(b.Y, kY) << effect;
      EXPECT_LE(b.X + b.W, kX + kRectW + kSpill) << effect;
      EXPECT_LE(b.Y + b.H, kY + kRectH + kSpill) << effect;
    }
  }
}

TEST(RunEffect, UnknownNumbersRunNothing) {
  TTrueCanvasCtrl ctrl;
  // 0 and 19 lie just outside the valid range of 1 to 18.
  for (int effect : {0, 19, -1}) EXPECT_FALSE(ctrl.RunEffect(effect, 0, 0, 0, 1, 1));
}

TEST_F(EffectTest, FadeInFromBlackToWhiteStepsThroughTheLevels) {
  Setup(16, 8);
  // Black and white replace the patterns from Setup in the same order: before-image, save,
  // after-image.
  ctrl.GetScreenDC(kWin).Fill(0, 0, 0);
  ctrl.SaveScreen(kWin);
  ctrl.GetScreenDC(kWin).Fill(255, 255, 255);
  std::vector<uint32_t> frames;
  clock.onWait = [&] { frames.push_back(Shown(3, 3)); };
  ctrl.FadeIn(kWin);
  std::vector<uint32_t> expected;
  // Eight levels, with integer division cutting the result: level 31 gives 62 * 127 / 255 = 30 and
  // level 255 gives 254.
  for (int level = 31; level <= 255; level += 32) expected.push_back((level * 2 * 127 / 255) * 0x010101u);
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(frames.back(), 0xFEFEFEu);
}

TEST_F(EffectTest, LeftToOnAOnePixelWideRectangleEndsAfterTenFrames) {
  Setup(20, 10);
  ctrl.LeftToSect(kWin, 4, 0, 1, 10);
  EXPECT_EQ(clock.deadlines.size(), 10u);
  // The single column keeps its before-image, although the sweep still takes its ten waits.
  EXPECT_EQ(ctrl.GetScreenDC(kWin).Pixel(4, 5), before[5 * 20 + 4]);
}

TEST_F(EffectTest, LeftToSweepsTenPhasesFromTheLeft) {
  Setup(64, 4);
  std::vector<std::vector<bool>> frames;
  clock.onWait = [&] {
    std::vector<bool> done;
    // Strips are two pixels wide, so one sample at each even x stands for a strip.
    for (int x = 0; x < 64; x += 2) done.push_back(Shown(x, 0) == after[x]);
    frames.push_back(done);
  };
  ctrl.LeftTo(kWin);
  // Phase p starts in frame 9 - p and takes the strip ten further on in each following frame.
  // Phase 0 starts last and needs frames 9 to 12 for strips 0, 10, 20 and 30, which makes 13.
  // Strip 21 belongs to phase 1, starts from frame 8 and is reached in frame 10, so it is still
  // missing in frame 9.
  ASSERT_EQ(frames.size(), 9u + 4u);
  // frame 0: phase 9 copies strip 9
  for (int b = 0; b < 32; ++b) EXPECT_EQ(frames[0][b], b == 9) << b;
  // phase p has copied p, p + 10, ... p + 10p by frame 9
  for (int b = 0; b < 32; ++b) EXPECT_EQ(frames[9][b], b % 10 >= b / 10) << b;
}

TEST_F(EffectTest, RndPanelShowsTwelvePanelsPerFrameInAnOrderThatDiffersBetweenRuns) {
  Setup(640, 480);
  std::vector<int> shownPerFrame;
  std::set<int> firstFrame;
  auto panelDone = [&](int col, int row) {
    // The sample is a panel's bottom-right pixel. Twelve panels of 53 columns leave 4 over, which
    // go to the last column: 11 * 53 + 52 + 4 = 639.
    const int px = col * 53 + 52 + (col == 11 ? 4 : 0), py = row * 40 + 39;
    return Shown(px, py) == after[py * 640 + px];
  };
  clock.onWait = [&] {
    int count = 0;
    for (int col = 0; col < 12; ++col)
      for (int row = 0; row < 12; ++row)
        if (panelDone(col, row)) {
          ++count;
          if (shownPerFrame.empty()) firstFrame.insert(col * 12 + row);
        }
    // The push comes last, because an empty list is what marks the first frame in the loop above.
    shownPerFrame.push_back(count);
  };
  ctrl.RndPanel(kWin);
  for (int g = 0; g < 12; ++g) EXPECT_EQ(shownPerFrame[g], 12 * (g + 1));
  EXPECT_EQ(ctrl.GetScreenDC(kWin).Pixel(639, 479), after.back());

  const std::set<int> run1 = firstFrame;
  TTrueCanvasCtrl other;
  other.SetWindowImage(kWin, image.get());
  other.SetFrameClock(&clock);
  other.SetScreenSize(kWin, 640, 480);
  // The second controller gets the same before- and after-images, so the hook's comparison with
  // after still holds and just the panel order can differ.
  test::CopyPixels(ctrl.BackupCanvas(), other.GetScreenDC(kWin));
  other.SaveScreen(kWin);
  FillPattern(other.GetScreenDC(kWin), 200);
  image->SetSize(640, 480);
  shownPerFrame.clear();
  firstFrame.clear();
  other.RndPanel(kWin);
  EXPECT_NE(firstFrame, run1);
}

TEST_F(EffectTest, MosaicSectSpillsUpToOneCellAndTheEndRestoresEverything) {
  Setup(64, 64);
  std::vector<uint32_t> spill;
  // The rectangle ends at column 34, so column 40 is outside it but inside the cell from 26 to 41.
  clock.onWait = [&] { spill.push_back(Shown(40, 12)); };
  ctrl.MosaicSect(kWin, 10, 10, 25, 25);  // cells of 16 reach x 41
  ASSERT_EQ(spill.size(), 6u);
  // frame 4 pixelates the after-image with 16-pixel cells; the cell at
  // (26, 10) takes its colour from (34, 18).
  EXPECT_EQ(spill[3], after[18 * 64 + 34]);
  EXPECT_EQ(Shown(40, 12), after[12 * 64 + 40]);
  EXPECT_EQ(Pixels(ctrl.GetScreenDC(kWin)), after);
}

// Every mosaic frame against cells filled one by one, also for rectangles
// that reach past the window or have sizes the cells do not divide.
TEST_F(EffectTest, MosaicFramesMatchCellsFilledOneByOne) {
  // The list includes rectangles wholly off the window and one of negative size. For that one -1 /
  // cell truncates to 0, so the loops below still visit one cell, which ends at column -2 even at
  // 16 pixels.
  struct Rect {
    int x, y, w, h;
  } rects[] = {{10, 10, 25, 25}, {0, 0, 64, 48}, {-7, 30, 40, 30}, {3, 5, 7, 9},
               {50, -3, 1, 60}, {-100, -90, 20, 20}, {70, 50, 9, 9}, {-17, -9, -1, -1}};
  for (const Rect& rect : rects) {
    Setup(64, 48);
    TTC beforeCanvas(64, 48), afterCanvas(64, 48), expected(64, 48);
    test::CopyPixels(ctrl.BackupCanvas(), beforeCanvas);
    test::CopyPixels(ctrl.GetScreenDC(kWin), afterCanvas);
    // The effect draws over the screen canvas, which holds the after-image, so that is the
    // starting point. It is not reset between frames: what an earlier frame spilled stays until a
    // later cell covers it.
    test::CopyPixels(ctrl.GetScreenDC(kWin), expected);
    const struct {
      const TTC* from;
      int cell;
    } frames[] = {{&beforeCanvas, 2}, {&beforeCanvas, 4}, {&beforeCanvas, 8},
                  {&afterCanvas, 16}, {&afterCanvas, 8},  {&afterCanvas, 4}};
    size_t frame = 0;
    clock.onWait = [&] {
      // Guards the index into frames. A failed ASSERT leaves just this lambda, so the effect runs
      // on and the count after the run is checked separately.
      ASSERT_LT(frame, std::size(frames));
      const int cell = frames[frame].cell;
      // The bound is inclusive, so a size that divides evenly gets one more cell: 48 / 16 = 3
      // gives four rows.
      for (int r = 0; r <= rect.h / cell; ++r)
        for (int c = 0; c <= rect.w / cell; ++c) {
          const int left = rect.x + cell * c, top = rect.y + cell * r;
          // The centre can lie off the window while part of the cell is on it: at x -7 with cell 8
          // the centre is -3, yet column 0 is covered. The effect must then draw the value Pixel
          // returns there.
          expected.FillRect(left, top, cell, cell, frames[frame].from->Pixel(left + cell / 2, top + cell / 2));
        }
      EXPECT_EQ(Pixels(ctrl.GetScreenDC(kWin)), Pixels(expected)) << rect.x << "," << rect.y << " frame " << frame;
      ++frame;
    };
    ctrl.MosaicSect(kWin, rect.x, rect.y, rect.w, rect.h);
    EXPECT_EQ(frame, std::size(frames));
    // The hook refers to locals of this loop pass, so it is dropped before they go out of scope.
    clock.onWait = nullptr;
  }
}

TEST_F(EffectTest, MosaicOnAHugeRectangleVisitsOnlyTheCellsOnTheWindow) {
  Setup(64, 48);
  int frames = 0;
  clock.onWait = [&] { ++frames; };
  // The right edge is 147483647, so the rectangle covers the window and its edges still fit an
  // int. With cells of 2 a plain loop would visit over a billion columns for each row.
  ctrl.MosaicSect(kWin, -2000000000, -2000000000, 2147483647, 2147483647);
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(Pixels(ctrl.GetScreenDC(kWin)), after);
}

TEST_F(EffectTest, WaveStartsSwayedAndEndsUndistorted) {
  Setup(100, 20);
  std::vector<uint32_t> firstRow;
  clock.onWait = [&] {
    if (firstRow.empty())
      for (int x = 0; x < 100; ++x) firstRow.push_back(Shown(x, 0));
  };
  // The shift wraps around: column 90 of row 0 shows column 112 % 100 = 12.
  ctrl.Wave(kWin);
  // s = 19: a = 38, sin(18 pi / 10) < 0: d = trunc(38 * -0.5878) = -22.
  for (int x = 0; x < 100; ++x) EXPECT_EQ(firstRow[x], after[(x + 22) % 100]) << x;
  EXPECT_EQ(Pixels(ctrl.GetScreenDC(kWin)), after);
}

TEST_F(EffectTest, ZoomUpFirstFrameShowsAnEighthInTheMiddle) {
  Setup(80, 40);
  std::vector<uint32_t> frame;
  clock.onWait = [&] {
    // The first and last pixel of the small picture, each paired with a neighbour just outside it
    // that must still show the before-image.
    if (frame.empty()) frame = {Shown(35, 17), Shown(34, 17), Shown(44, 21), Shown(45, 22)};
  };
  ctrl.ZoomUp(kWin);
  // 10 x 5 at (35, 17), sampling every eighth pixel: its last pixel takes
  // column trunc(9 * 524280 / 65536) = 71 and row 31.
  EXPECT_EQ(frame[0], after[0]);
  EXPECT_EQ(frame[1], before[17 * 80 + 34]);
  // The step 524280 is slightly less than 8 * 65536, so the last column is 71 and not 72.
  EXPECT_EQ(frame[2], after[31 * 80 + 71]);
  EXPECT_EQ(frame[3], before[22 * 80 + 45]);
}

TEST_F(EffectTest, ZoomDownMagnifiesTheMiddleAndCountsFromTheEndOfEachWait) {
  Setup(80, 40);
  clock.overshoot = 7;
  uint32_t firstCorner = 0;
  clock.onWait = [&] {
    if (clock.deadlines.size() == 1) firstCorner = Shown(0, 0);
  };
  ctrl.ZoomDown(kWin);
  // The first frame enlarges the middle eighth, whose top-left pixel is at (35, 17), to the whole
  // window.
  EXPECT_EQ(firstCorner, after[17 * 80 + 35]);
  ASSERT_EQ(clock.deadlines.size(), 7u);
  // The next deadline is the end of the last wait plus 100, so lateness adds up: 1100 ends at
  // 1107, and the second deadline is 1207.
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(clock.deadlines[k], 1000 + 100 * (k + 1) + 7 * k) << k;
}

TEST_F(EffectTest, ZoomUpKeepsItsScheduleWhenWaitsEndLate) {
  Setup(80, 40);
  clock.overshoot = 7;
  ctrl.ZoomUp(kWin);
  // Unlike ZoomDown, the 7 late ticks do not shift later deadlines, which stay at 1100, 1200 and
  // so on.
  ASSERT_EQ(clock.deadlines.size(), 7u);
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(clock.deadlines[k], 1000 + 100 * (k + 1));
}

TEST_F(EffectTest, BlindOn470RowsCopies24SlatsPerFrame) {
  Setup(30, 470);
  // -1 means that no frame was counted yet; later waits return at once.
  int rows = -1;
  clock.onWait = [&] {
    if (rows >= 0) return;
    rows = 0;
    for (int y = 0; y < 470; ++y) rows += Shown(5, y) == after[y * 30 + 5];
  };
  ctrl.Blind(kWin);
  // Two rows from each of the 24 slats.
  EXPECT_EQ(rows, 48);
}

TEST_F(EffectTest, SquareFillsEachSquareFromItsTopAndLeftEdges) {
  Setup(40, 40);
  std::vector<bool> firstFrame;
  clock.onWait = [&] {
    if (firstFrame.empty())
      for (int p : {0, 1, 2, 21, 22}) firstFrame.push_back(Shown(p, 5) == after[5 * 40 + p]);
  };
  ctrl.Square(kWin);
  // Row 5 lies below the top edge of its square, so just the two-pixel left edges show there:
  // columns 0 and 1, and column 21 for the square that starts at 20.
  EXPECT_EQ(firstFrame, (std::vector<bool>{true, true, false, true, false}));
}

}  // namespace
}  // namespace tavlo::player

namespace tavlo::player {
namespace {

TEST(TPumpFrameClock, ReturnsOnlyOnceTheTickCounterIsPastTheDeadline) {
  TPumpFrameClock clock;
  const uint32_t deadline = clock.Now() + 2;
  clock.WaitPast(deadline);
  // Past means strictly later than the deadline. The signed difference also holds if the tick
  // counter wraps during the wait.
  EXPECT_GT(static_cast<int32_t>(clock.Now() - deadline), 0);
}

}  // namespace
}  // namespace tavlo::player
