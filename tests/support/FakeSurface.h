// An in-memory surface for the canvas, message and window tests: it keeps
// its pixels as they were put (Pixel and GetPixels answer 0x00RRGGBB, At the
// stored word), copies blocks, records texts and counts transfers, copies,
// measurements and repaints. Simple metrics: a one-byte character is
// Size / 2 pixels wide, a double-byte one Size (one more each in bold);
// every text is Size + 2 high. Header-only, so that the fuzz targets can use
// it too.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Colors.h"
#include "platform/Cp932.h"
#include "platform/Surface.h"

namespace tavlo::test {

// Drawing ends in pixels_, one row after another. The loops that write or read blocks test each
// position with Inside, so parts beyond the edges are dropped, while At and Pixel index directly.
// Text is not drawn into the pixels but appended to calls with its font.
class FakeSurface final : public platform::Surface {
 public:
  struct Call {
    int x, y;
    std::string text;
    platform::TFontSpec font;
  };

  FakeSurface(int w, int h) { SetSize(w, h); }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Resizing discards the picture and makes it all white; the recorded calls and the counters stay
  // as they are.
  void SetSize(int w, int h) override {
    width_ = w;
    height_ = h;
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    pixels_.assign(static_cast<size_t>(w) * h, 0xFFFFFF);
  }

  // Keeps the whole 32-bit word, so a test can see the top byte through At even though Pixel masks
  // it off.
  void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) override {
    ++puts;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(x + i, y0 + j)) At(x + i, y0 + j) = rows[j][i];
  }
  // Entries for positions outside the surface are left untouched, so a caller that reads over the
  // edge must fill its rows beforehand, as CopyRect does with zeros.
  void GetPixels(int x, int y0, int w, int h, uint32_t* const* rows) const override {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(x + i, y0 + j)) rows[j][i] = Pixel(x + i, y0 + j);
  }
  void FillRect(int x, int y, int w, int h, platform::TColor color) override {
    const uint32_t pixel = platform::ColorToPixel(platform::ColorToRGB(color));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(x + i, y + j)) At(x + i, y + j) = pixel;
  }
  // Reads the whole block into a buffer before writing, so the source may be this same surface and
  // the two rectangles may overlap. Positions that the source does not fill arrive as 0, which is
  // black. The result is written directly and not through PutPixels, so a copy raises copies but
  // not puts.
  void CopyRect(const Surface& source, int sx, int sy, int w, int h, int dx, int dy) override {
    // An empty block is not counted, and a negative size must not reach the size_t conversions
    // below, where it would become huge.
    if (w <= 0 || h <= 0) return;
    ++copies;
    std::vector<uint32_t> block(static_cast<size_t>(w) * h, 0);
    std::vector<uint32_t*> rows(h);
    for (int j = 0; j < h; ++j) rows[j] = block.data() + static_cast<size_t>(j) * w;
    source.GetPixels(sx, sy, w, h, rows.data());
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (Inside(dx + i, dy + j)) At(dx + i, dy + j) = rows[j][i];
  }

  void SetFont(const platform::TFontSpec& font) override { font_ = font; }
  const platform::TFontSpec& Font() const override { return font_; }
  int TextWidth(std::string_view text) const override {
    ++measures;
    int width = 0;
    // Steps by whole characters. At Size 16, a one-byte and a double-byte character give 8 + 16 =
    // 24, or 26 in bold. Odd sizes round down: a one-byte character at Size 15 is 7 wide.
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i))
      width += (platform::CharLength(text, i) == 2 ? font_.Size : font_.Size / 2) + (font_.Bold ? 1 : 0);
    return width;
  }
  int TextHeight(std::string_view) const override { return font_.Size + 2; }
  void TextOut(int x, int y, std::string_view text) override {
    // The font is stored by value, so a later SetFont does not change the calls already recorded.
    calls.push_back({x, y, std::string(text), font_});
    // The callback gets a reference into calls; it goes stale if the callback itself draws text
    // here and the vector grows.
    if (onTextOut) onTextOut(calls.back());
  }
  void Repaint() override { ++repaints; }
  void Invalidate() override { ++invalidates; }
  void RepaintBlock(const platform::TBlock& block) override { repaintBlocks.push_back(block); }
  void RepaintBlocks(const std::vector<platform::TBlock>& blocks) override {
    repaintBlockLists.push_back(blocks);
  }

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // No range check: the caller must keep x and y inside, as the loops above do with Inside.
  uint32_t& At(int x, int y) { return pixels_[Index(x, y)]; }
  uint32_t At(int x, int y) const { return pixels_[Index(x, y)]; }
  uint32_t Pixel(int x, int y) const { return At(x, y) & 0xFFFFFF; }
  void SetPixelsRaw(int x, int y, uint32_t value) { At(x, y) = value; }

  std::vector<Call> calls;
  std::function<void(const Call&)> onTextOut;
  std::vector<platform::TBlock> repaintBlocks;
  std::vector<std::vector<platform::TBlock>> repaintBlockLists;
  int puts = 0;
  int copies = 0;
  // Mutable because TextWidth is const but still counts its calls.
  mutable int measures = 0;
  int repaints = 0;
  int invalidates = 0;

 private:
  // Row by row: on a surface 300 wide, (5, 2) is entry 2 * 300 + 5 = 605.
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  platform::TFontSpec font_;
};

inline bool SameFont(const platform::TFontSpec& a, const platform::TFontSpec& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Bold == b.Bold && a.Italic == b.Italic &&
         a.Color == b.Color;
}

// A surface maker for the message renderer.
inline std::unique_ptr<platform::Surface> MakeFake(int w, int h) {
  return std::make_unique<FakeSurface>(w, h);
}

}  // namespace tavlo::test
