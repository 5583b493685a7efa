// TTC: off-screen true-colour canvases and the rectangles the copy routines take.
// A canvas holds 32-bit 0x00RRGGBB pixels bottom-up in memory; picture row y
// starts at Bits() + LineOffsets()[y].
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Surface.h"

namespace tavlo::player {

struct TBltRect {
  int32_t W = 0, H = 0;    // block size
  int32_t SX = 0, SY = 0;  // top-left corner in the source
  int32_t DX = 0, DY = 0;  // top-left corner in the destination
};

struct TStretchRect {
  int32_t SW = 0, SH = 0;  // source block size
  int32_t SX = 0, SY = 0;  // its top-left corner
  int32_t DW = 0, DH = 0;  // destination block size
  int32_t DX = 0, DY = 0;  // its top-left corner
  int32_t XStep = 0, YStep = 0;  // 16.16 source advance, set by ClipStretchRect
};

class TTC {
 public:
  TTC(int32_t width, int32_t height);
  TTC(const TTC&) = delete;
  TTC& operator=(const TTC&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
  const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
  const std::vector<int32_t>& LineOffsets() const { return lineOffsets_; }

  // Picture row y (0 = top); y must lie inside the canvas.
  uint32_t* Row(int32_t y) { return reinterpret_cast<uint32_t*>(Bits() + lineOffsets_[y]); }
  const uint32_t* Row(int32_t y) const {
    return reinterpret_cast<const uint32_t*>(Bits() + lineOffsets_[y]);
  }

  // A new size discards the pixels (the new memory is black); the same size
  // keeps them. A size that cannot be held gives an empty 0 x 0 canvas.
  void SetSize(int32_t width, int32_t height);

  uint32_t Pixel(int32_t x, int32_t y) const;  // 0 outside the canvas
  void Fill(int32_t r, int32_t g, int32_t b);
  void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);

  // Plain block copies, clipped to both canvases.
  void Draw(TTC& dest, const TBltRect& rect) const;
  void DrawAt(TTC& dest, int32_t x, int32_t y) const;

  // The whole canvas to (x, y) of an image control or bitmap.
  void CopyToDC(platform::Surface& target, int32_t x, int32_t y) const;
  // The reverse: this canvas's size worth of pixels from (x, y) of the
  // surface; the fourth byte of every pixel becomes 0.
  void CopyFromDC(const platform::Surface& source, int32_t x, int32_t y);

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
  std::vector<int32_t> lineOffsets_;
};

// Clips against the destination (and keeps the block inside the source);
// true when nothing is to be drawn.
bool ClipBltRect(const TTC& src, const TTC& dst, const TBltRect& in, TBltRect& out);
// Clips against the destination and fills XStep/YStep; true when nothing
// is to be drawn.
bool ClipStretchRect(const TTC& src, const TTC& dst, const TStretchRect& in, TStretchRect& out);

// Nearest-neighbour stretched copy.
void StretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect);

// Pictures into canvases: the w x h block at (sx, sy) of the bitmap to
// (dx, dy) of the canvas, clipped to both.
void CopyBitmapToCanvas(const platform::TBitmap& bitmap, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, TTC& canvas, int32_t dx, int32_t dy);
// The canvas takes the bitmap's size and pixels.
void LoadBitmapIntoCanvas(const platform::TBitmap& bitmap, TTC& canvas);

}  // namespace tavlo::player
