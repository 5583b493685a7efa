// A surface with simple metrics for layout and output tests: a one-byte
// character is Size / 2 pixels wide (one more in bold), a double-byte one
// Size (+1 in bold); every text is Size + 2 high. Text calls are recorded;
// pixels are kept so that block copies can be checked.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Surface.h"

namespace tavlo::test {

// Pixels are masked to 24 bits on PutPixels, so Pixel and GetPixels return the stored words
// without masking. The block methods clip each position with Inside. Text goes into calls,
// together with the font set at that moment, and leaves the pixels alone.
class FakeSurface : public platform::Surface {
 public:
  struct Call {
    int x, y;
    std::string text;
    platform::TFontSpec font;
  };

  FakeSurface(int w, int h) { SetSize(w, h); }

  int Width() const override { return w_; }
  int Height() const override { return h_; }
  // Starts again with an all-white picture; recorded calls and counters are kept.
  void SetSize(int w, int h) override {
    w_ = w, h_ = h;
    pixels_.assign(static_cast<size_t>(w) * h, 0xFFFFFF);
  }

  void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) override {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(x + i, y0 + j)) At(x + i, y0 + j) = rows[j][i] & 0xFFFFFF;
  }
  // Leaves the entries for positions outside the surface as the caller set them.
  void GetPixels(int x, int y0, int w, int h, uint32_t* const* rows) const override {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(x + i, y0 + j)) rows[j][i] = pixels_[Index(x + i, y0 + j)];
  }
  void FillRect(int x, int y, int w, int h, platform::TColor color) override {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(x + i, y + j)) At(x + i, y + j) = platform::ColorToPixel(color);
  }
  // Takes the block through a buffer, so copying within one surface works even when the rectangles
  // overlap. What the source leaves unfilled becomes 0, black. PutPixels then clips and masks the
  // result.
  void CopyRect(const Surface& source, int sx, int sy, int w, int h, int dx, int dy) override {
    // Returns before counting, and before a negative size could turn into a huge size_t.
    if (w <= 0 || h <= 0) return;
    ++copies;
    std::vector<uint32_t> block(static_cast<size_t>(w) * h, 0);
    std::vector<uint32_t*> rows(h);
    for (int j = 0; j < h; ++j) rows[j] = block.data() + static_cast<size_t>(j) * w;
    source.GetPixels(sx, sy, w, h, rows.data());
    PutPixels(dx, dy, w, h, rows.data());
  }

  void SetFont(const platform::TFontSpec& font) override { font_ = font; }
  const platform::TFontSpec& Font() const override { return font_; }
  // Adds up whole characters, so a double-byte one counts once with its full width. At Size 16,
  // two one-byte characters and one double-byte one give 8 + 8 + 16 = 32, or 35 in bold. Each call
  // raises measures once, whatever the length of the text.
  int TextWidth(std::string_view text) const override {
    ++measures;
    int width = 0;
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i))
      width += (platform::CharLength(text, i) == 2 ? font_.Size : font_.Size / 2) + (font_.Bold ? 1 : 0);
    return width;
  }
  int TextHeight(std::string_view) const override { return font_.Size + 2; }
  void TextOut(int x, int y, std::string_view text) override {
    // Copies both text and font, so the record survives the caller's buffer and later font
    // changes.
    calls.push_back({x, y, std::string(text), font_});
    // Runs after the call is recorded, so the callback already finds it at the end of calls. The
    // reference lasts until calls next reallocates.
    if (onTextOut) onTextOut(calls.back());
  }
  void Repaint() override { ++repaints; }
  void RepaintBlock(const platform::TBlock& block) override { repaintBlocks.push_back(block); }

  // Unchecked: x and y must lie on the surface.
  uint32_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }

  std::vector<Call> calls;
  std::function<void(const Call&)> onTextOut;
  int repaints = 0;
  std::vector<platform::TBlock> repaintBlocks;
  int copies = 0;
  mutable int measures = 0;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
  // The row offset is computed in size_t; at width 200, (3, 1) is entry 203.
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
  uint32_t& At(int x, int y) { return pixels_[Index(x, y)]; }

  int w_ = 0, h_ = 0;
  std::vector<uint32_t> pixels_;
  platform::TFontSpec font_;
};

// Compares name, size, bold, italic and colour; a difference in any of them makes the fonts
// unequal.
inline bool SameFont(const platform::TFontSpec& a, const platform::TFontSpec& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
         a.Color == b.Color;
}

inline std::unique_ptr<platform::Surface> MakeFake(int w, int h) {
  return std::make_unique<FakeSurface>(w, h);
}

}  // namespace tavlo::test
