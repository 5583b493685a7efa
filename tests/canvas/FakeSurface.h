// An in-memory image control for the canvas tests and benchmarks: keeps
// its pixels and counts transfers and repaints.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Surface.h"

namespace tavlo::testing {

class FakeSurface final : public platform::Surface {
 public:
  FakeSurface(int w, int h) { SetSize(w, h); }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Resets the pixels to white even when the size stays the same; the counters keep their values.
  void SetSize(int w, int h) override {
    width_ = w;
    height_ = h;
    pixels_.assign(size_t(w) * size_t(h), 0xFFFFFF);
  }
  // Counts one transfer per call, even if the whole block lies outside. Rows are indexed from the
  // block's own corner, so clipping at the left skips their first entries.
  void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) override {
    ++puts;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (Inside(x + c, y0 + r)) At(x + c, y0 + r) = rows[r][c];
  }
  // Entries for pixels outside are left as the caller had them, and the fourth byte is dropped; At
  // still shows it.
  void GetPixels(int x, int y0, int w, int h, uint32_t* const* rows) const override {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        if (Inside(x + c, y0 + r)) rows[r][c] = At(x + c, y0 + r) & 0xFFFFFF;
  }
  void FillRect(int x, int y, int w, int h, platform::TColor color) override {
    for (int r = y; r < y + h; ++r)
      for (int c = x; c < x + w; ++c)
        if (Inside(c, r)) At(c, r) = platform::ColorToPixel(platform::ColorToRGB(color));
  }
  // Does nothing, as does TextOut: neither leaves a trace in the pixels or the counters.
  void CopyRect(const Surface&, int, int, int, int, int, int) override {}
  void SetFont(const platform::TFontSpec& font) override { font_ = font; }
  const platform::TFontSpec& Font() const override { return font_; }
  // Eight pixels per byte whatever the font, so "abc" is 24 wide.
  int TextWidth(std::string_view text) const override { return int(text.size()) * 8; }
  int TextHeight(std::string_view) const override { return 16; }
  void TextOut(int, int, std::string_view) override {}
  void Repaint() override { ++repaints; }
  void Invalidate() override { ++invalidates; }

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // No bounds check: test Inside first or pass coordinates known to be inside.
  uint32_t& At(int x, int y) { return pixels_[size_t(y) * width_ + x]; }
  uint32_t At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  void SetPixelsRaw(int x, int y, uint32_t value) { At(x, y) = value; }

  int puts = 0;
  int repaints = 0;
  int invalidates = 0;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  platform::TFontSpec font_;
};

}  // namespace tavlo::testing
