// A picture with a canvas that text can be drawn on: the display windows'
// image controls and the off-screen bitmaps of the message renderer. Pixels
// cross this interface as 0x00RRGGBB words; the fourth byte of pixels read
// back is 0. Texts are CP932 (converted at the implementation).
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"

namespace tavlo::platform {

struct TFontSpec {
  std::string Name;  // face name as titles write it (CP932), mapped by the platform
  int Size = 16;     // points, at 96 dots per inch
  bool Bold = false;
  bool Italic = false;
  TColor Color = clBlack;
};

// A block of pixels.
struct TBlock {
  int X = 0, Y = 0, W = 0, H = 0;
};

// The smallest block that holds both; an empty block (W or H not above 0)
// adds nothing.
inline TBlock Enclosing(const TBlock& a, const TBlock& b) {
  if (b.W <= 0 || b.H <= 0) return a;
  if (a.W <= 0 || a.H <= 0) return b;
  const int64_t left = std::min(a.X, b.X), top = std::min(a.Y, b.Y);
  const int64_t right = std::max(int64_t(a.X) + a.W, int64_t(b.X) + b.W);
  const int64_t bottom = std::max(int64_t(a.Y) + a.H, int64_t(b.Y) + b.H);
  return {static_cast<int>(left), static_cast<int>(top),
          static_cast<int>(std::min<int64_t>(right - left, INT32_MAX)),
          static_cast<int>(std::min<int64_t>(bottom - top, INT32_MAX))};
}

// The part of a block inside a width x height picture (W and H 0 when
// none of it is).
inline TBlock ClippedTo(const TBlock& b, int width, int height) {
  const int64_t left = std::max(b.X, 0), top = std::max(b.Y, 0);
  const int64_t right = std::min<int64_t>(int64_t(b.X) + std::max(b.W, 0), width);
  const int64_t bottom = std::min<int64_t>(int64_t(b.Y) + std::max(b.H, 0), height);
  if (left >= right || top >= bottom) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

class Surface {
 public:
  virtual ~Surface() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // New size; the previous pixels are lost (white after the change).
  virtual void SetSize(int width, int height) = 0;

  // Pixel transfer. `rows(y)` answers the first pixel of row y (0 = top) of
  // a w-wide block; the block lands at (x, y0). Parts outside are clipped.
  virtual void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) = 0;
  virtual void GetPixels(int x, int y0, int w, int h, uint32_t* const* rows) const = 0;

  // Drawing.
  virtual void FillRect(int x, int y, int w, int h, TColor color) = 0;
  virtual void CopyRect(const Surface& source, int sx, int sy, int w, int h, int dx, int dy) = 0;

  // Text: the font the next text calls use.
  virtual void SetFont(const TFontSpec& font) = 0;
  virtual const TFontSpec& Font() const = 0;
  // Characters advance by whole pixels: a text's width is the sum of the
  // widths of its characters.
  virtual int TextWidth(std::string_view text) const = 0;
  virtual int TextHeight(std::string_view text) const = 0;
  // Draws text with its top-left corner at (x, y) in the font colour;
  // antialiased, transparent background.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // The block that TextOut(x, y, text) may change, antialiased edges
  // included; the text's advance box unless the surface knows better.
  virtual TBlock TextInk(int x, int y, std::string_view text) const {
    return {x, y, TextWidth(text), TextHeight(text)};
  }

  // An image control shows its picture: Repaint paints now, Invalidate at
  // the next normal painting. Memory surfaces ignore them.
  virtual void Repaint() {}
  virtual void Invalidate() {}
  // Paints now only the given block of the picture.
  virtual void RepaintBlock(const TBlock&) { Repaint(); }
  // Paints now only the given blocks (a few, apart from each other); by
  // default the block that holds them all.
  virtual void RepaintBlocks(const std::vector<TBlock>& blocks) {
    TBlock all;
    for (const TBlock& b : blocks) all = Enclosing(all, b);
    if (all.W > 0 && all.H > 0) RepaintBlock(all);
  }
};

}  // namespace tavlo::platform
