/*
 * Holds the 32-bit canvas: its pixel memory, fills, plain copies, exchange with surfaces and
 * bitmaps, and the clipping used by the block and stretch routines. Rows lie bottom-up in one
 * array, and a table of byte offsets leads from a row number to its memory. Copies first clip
 * their rectangle to what exists, then work on row pointers without further checks. Pixels taken
 * from surfaces and bitmaps get a zero fourth byte, which matters because keyed copies compare
 * whole 32-bit words.
 */
#include "player/canvas/Truecnvs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "player/canvas/BlitLoops.h"
#include "player/canvas/PixelRules.h"

namespace tavlo::player {
namespace {

constexpr uint32_t kColorBits = 0x00FFFFFF;

// One axis of a block copy clipped to both canvases (64-bit so that
// extreme coordinates cannot overflow). Answers false when nothing is left.
bool ClipAxis(int64_t& s, int64_t& d, int64_t& n, int64_t srcSize, int64_t dstSize) {
  // Cutting n at one end moves source and target together, so pixels stay paired. With s = -2, d =
  // 0, n = 10, a source of 20 and a target of 6, this gives s = 0, d = 2, n = 8, and the minimum
  // below then leaves 4.
  if (s < 0) { d -= s; n += s; s = 0; }
  if (d < 0) { s -= d; n += d; d = 0; }
  n = std::min({n, srcSize - s, dstSize - d});
  return n > 0;
}

struct ClippedBlock {
  int32_t w, h, sx, sy, dx, dy;
};

// True means something is left to copy, the opposite of ClipBltRect's answer. The casts back to 32
// bits lose nothing, as the clipped values lie within the canvas sizes.
bool ClipToBoth(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, const TBltRect& r,
                ClippedBlock& out) {
  int64_t sx = r.SX, dx = r.DX, w = r.W, sy = r.SY, dy = r.DY, h = r.H;
  if (!ClipAxis(sx, dx, w, srcW, dstW) || !ClipAxis(sy, dy, h, srcH, dstH)) return false;
  out = {static_cast<int32_t>(w), static_cast<int32_t>(h), static_cast<int32_t>(sx),
         static_cast<int32_t>(sy), static_cast<int32_t>(dx), static_cast<int32_t>(dy)};
  return true;
}

// trunc toward zero into 32 bits, saturating (NaN gives 0).
int32_t TruncToInt32(double v) {
  // NaN is sorted out first because clamp would pass it on. The clamp must precede the cast, since
  // converting an out-of-range double to an integer is undefined in C++.
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TTC::TTC(int32_t width, int32_t height) { SetSize(width, height); }

void TTC::SetSize(int32_t width, int32_t height) {
  // An unchanged size keeps the pixels; any other call drops them, and the new ones start at 0.
  if (width == width_ && height == height_) return;
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int64_t bytes = int64_t(width) * height * 4;
  pixels_.clear();
  lineOffsets_.clear();
  width_ = height_ = 0;
  // Byte offsets are stored as int32_t, so a canvas needing more than 2147483647 bytes stays
  // empty.
  if (bytes > std::numeric_limits<int32_t>::max()) return;
  try {
    // Both arrays are built as locals and moved in together, so a failed allocation cannot leave a
    // size without its pixels.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    std::vector<int32_t> offsets(static_cast<size_t>(height));
    // Row 0 gets the highest offset: a canvas 10 wide and 3 high has offsets 80, 40 and 0.
    for (int32_t y = 0; y < height; ++y) offsets[y] = width * 4 * (height - 1 - y);
    pixels_ = std::move(pixels);
    lineOffsets_ = std::move(offsets);
    width_ = width;
    height_ = height;
  } catch (const std::bad_alloc&) {
    // stays an empty canvas
  }
}

uint32_t TTC::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

void TTC::Fill(int32_t r, int32_t g, int32_t b) {
  // The parts are not masked, so each must be within 0..255; 1, 2, 3 gives 0x010203.
  const uint32_t value = static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(g) * 256u +
                         static_cast<uint32_t>(b);
  std::fill(pixels_.begin(), pixels_.end(), value);
}

void TTC::FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
  TBltRect r;
  // The same rectangle is passed as source and target on the same canvas, which reduces the block
  // clip to a clip against this canvas.
  if (ClipBltRect(*this, *this, TBltRect{w, h, x, y, x, y}, r)) return;
  blit::RowsInMemoryOrder(*this, r.DY, r.H, [&](int32_t row) {
    uint32_t* p = Row(r.DY + row) + r.DX;
    std::fill(p, p + r.W, color);
  });
}

void TTC::Draw(TTC& dest, const TBltRect& rect) const {
  ClippedBlock b;
  if (!ClipToBoth(width_, height_, dest.width_, dest.height_, rect, b)) return;
  const TBltRect r{b.w, b.h, b.sx, b.sy, b.dx, b.dy};
  if (blit::OneRun(*this, dest, r)) {
    // One move covers all rows, so it has to start at the row lowest in memory, which in the
    // bottom-up layout is the block's last. memmove keeps this right when source and target
    // overlap.
    std::memmove(dest.Row(blit::LowestRow(dest, b.dy, b.h)), Row(blit::LowestRow(*this, b.sy, b.h)),
                 size_t(b.w) * size_t(b.h) * 4);
    return;
  }
  const size_t bytes = size_t(b.w) * 4;
  const auto copyRow = [&](int32_t row) {
    std::memmove(dest.Row(b.dy + row) + b.dx, Row(b.sy + row) + b.sx, bytes);
  };
  // Overlapping blocks of one canvas: rows whose target lies above their
  // source in memory are copied from the top of memory down.
  if (&dest == this && dest.Row(b.dy) + b.dx > Row(b.sy) + b.sx) {
    // In the bottom-up layout row 0 is the highest in memory, so counting upward goes down through
    // memory and reads each source row before it is overwritten.
    if (b.h > 1 && Row(b.sy + b.h - 1) < Row(b.sy)) {
      for (int32_t row = 0; row < b.h; ++row) copyRow(row);
    } else {
      for (int32_t row = b.h - 1; row >= 0; --row) copyRow(row);
    }
    return;
  }
  // Reached when the target is another canvas, or when it lies at or below its source in memory.
  blit::RowsInMemoryOrder(dest, b.dy, b.h, copyRow);
}

void TTC::DrawAt(TTC& dest, int32_t x, int32_t y) const {
  Draw(dest, TBltRect{width_, height_, 0, 0, x, y});
}

void TTC::CopyToDC(platform::Surface& target, int32_t x, int32_t y) const {
  if (width_ <= 0 || height_ <= 0) return;
  std::vector<const uint32_t*> rows(static_cast<size_t>(height_));
  // The table lists rows from the top of the picture down, which hides the bottom-up storage from
  // the surface.
  for (int32_t r = 0; r < height_; ++r) rows[r] = Row(r);
  target.PutPixels(x, y, width_, height_, rows.data());
}

void TTC::CopyFromDC(const platform::Surface& source, int32_t x, int32_t y) {
  if (width_ <= 0 || height_ <= 0) return;
  std::vector<uint32_t*> rows(static_cast<size_t>(height_));
  for (int32_t r = 0; r < height_; ++r) rows[r] = Row(r);
  source.GetPixels(x, y, width_, height_, rows.data());
  // Clears whatever the surface left in the fourth byte; otherwise a pixel of the key colour could
  // fail the whole-word comparison of the keyed copies.
  for (uint32_t& p : pixels_) p &= kColorBits;
}

// Answers true when nothing is left to draw, and then leaves out untouched. Callers must return at
// once in that case.
bool ClipBltRect(const TTC& src, const TTC& dst, const TBltRect& in, TBltRect& out) {
  const int64_t dstW = dst.Width(), dstH = dst.Height();
  if (int64_t(in.W) + in.DX <= 0 || int64_t(in.H) + in.DY <= 0 || in.DX >= dstW ||
      in.DY >= dstH)
    return true;
  int64_t sx = in.SX, w = in.W, dx = in.DX;
  // What is cut off on the target's left is skipped in the source as well: dx = -5 with w = 20 and
  // sx = 0 becomes dx = 0, w = 15, sx = 5.
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  int64_t sy = in.SY, h = in.H, dy = in.DY;
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (dx + w > dstW) w = dstW - dx;
  if (dy + h > dstH) h = dstH - dy;
  // The block also stays inside the source, so that a rectangle reaching
  // outside it reads nothing beyond the pixel memory.
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  // The target start moves by as much as the size shrinks, so the far edge stays where the earlier
  // clip to dst put it.
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min<int64_t>(w, src.Width() - sx);
  h = std::min<int64_t>(h, src.Height() - sy);
  if (w <= 0 || h <= 0) return true;
  out.W = Saturate(w);
  out.H = Saturate(h);
  out.SX = Saturate(sx);
  out.SY = Saturate(sy);
  out.DX = Saturate(dx);
  out.DY = Saturate(dy);
  return false;
}

bool ClipStretchRect(const TTC& /*src*/, const TTC& dst, const TStretchRect& in,
                     TStretchRect& out) {
  // The ratios come from the unclipped sizes, so cutting the target does not change the scale. A
  // target size of 0 gives infinity or NaN here, which TruncToInt32 turns into a limit or 0.
  const float fx = static_cast<float>(in.SW) / static_cast<float>(in.DW);
  const float fy = static_cast<float>(in.SH) / static_cast<float>(in.DH);
  const int64_t dstW = dst.Width(), dstH = dst.Height();
  if (int64_t(in.DW) + in.DX <= 0 || int64_t(in.DH) + in.DY <= 0 || in.DX >= dstW ||
      in.DY >= dstH)
    return true;
  out = in;
  if (in.DX < 0) {
    // Skips the source pixels that belong to the hidden target columns: DX = -10 at a ratio of 0.5
    // moves SX on by 5 and takes 10 off DW.
    out.SX = Saturate(int64_t(in.SX) - TruncToInt32(double(in.DX) * double(fx)));
    out.DW = Saturate(int64_t(in.DW) + in.DX);
    out.DX = 0;
  }
  if (in.DY < 0) {
    out.SY = Saturate(int64_t(in.SY) - TruncToInt32(double(in.DY) * double(fy)));
    out.DH = Saturate(int64_t(in.DH) + in.DY);
    out.DY = 0;
  }
  if (int64_t(out.DX) + out.DW > dstW) out.DW = Saturate(dstW - out.DX);
  if (int64_t(out.DY) + out.DH > dstH) out.DH = Saturate(dstH - out.DY);
  // Source pixels per target pixel in 16.16 form, scaled by 65535 and cut off: 100 source columns
  // on 200 target columns give 32767.
  out.XStep = TruncToInt32(double(fx) * 65535.0);
  out.YStep = TruncToInt32(double(fy) * 65535.0);
  return false;
}

TAVLO_PIXEL_ROUTINE void StretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect) {
  blit::StretchBlt<true>(src, dst, rect, rules::Copy{});
}

void CopyBitmapToCanvas(const platform::TBitmap& bitmap, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, TTC& canvas, int32_t dx, int32_t dy) {
  // The rows are read directly, so a bitmap with fewer pixels than its size claims is not copied
  // at all.
  if (bitmap.Empty() || bitmap.Pixels.size() < size_t(bitmap.Width) * size_t(bitmap.Height))
    return;
  ClippedBlock b;
  if (!ClipToBoth(bitmap.Width, bitmap.Height, canvas.Width(), canvas.Height(),
                  TBltRect{w, h, sx, sy, dx, dy}, b))
    return;
  for (int32_t row = 0; row < b.h; ++row) {
    const uint32_t* s = bitmap.Row(b.sy + row) + b.sx;
    uint32_t* t = canvas.Row(b.dy + row) + b.dx;
    for (int32_t c = 0; c < b.w; ++c) t[c] = s[c] & kColorBits;
  }
}

void LoadBitmapIntoCanvas(const platform::TBitmap& bitmap, TTC& canvas) {
  // Sizing comes first because the copy clips to the canvas. If the memory cannot be had, the
  // canvas is empty and the copy ends at its clip.
  canvas.SetSize(bitmap.Width, bitmap.Height);
  CopyBitmapToCanvas(bitmap, 0, 0, bitmap.Width, bitmap.Height, canvas, 0, 0);
}

}  // namespace tavlo::player
