// Surfaces on a QImage (Format_RGB32). Pixels are 0x00RRGGBB at the
// interface; inside, the alpha byte is always 0xFF.
#pragma once
#include <QImage>
#include <memory>
#include <string>

#include "platform/qt/Fonts.h"
#include "platform/Surface.h"

namespace tavlo::platform {

class QImageSurface : public Surface {
 public:
  // A white picture of the given size (0 x 0 allowed).
  explicit QImageSurface(int width = 0, int height = 0);

  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  void SetSize(int width, int height) override;

  void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) override;
  void GetPixels(int x, int y0, int w, int h, uint32_t* const* rows) const override;

  void FillRect(int x, int y, int w, int h, TColor color) override;
  void CopyRect(const Surface& source, int sx, int sy, int w, int h, int dx, int dy) override;

  void SetFont(const TFontSpec& font) override;
  const TFontSpec& Font() const override { return spec_; }
  // The sum of the characters' whole-pixel advances.
  int TextWidth(std::string_view text) const override;
  // The font's cell height, whatever the text, as Windows measures text
  // extents: the em for the mapped Japanese faces.
  int TextHeight(std::string_view text) const override;
  // Glyph by glyph at whole-pixel positions, the baseline at the ascent.
  void TextOut(int x, int y, std::string_view text) override;
  TBlock TextInk(int x, int y, std::string_view text) const override;

  const QImage& Image() const { return image_; }
  QImage& Image() { return image_; }

 protected:
  // Takes `image` (Format_RGB32) as the picture, e.g. one on memory shared
  // with the window system.
  void AdoptImage(QImage image) { image_ = std::move(image); }

 private:
  TextFace& Face() const;

  QImage image_;
  TFontSpec spec_;
  mutable std::shared_ptr<TextFace> face_;  // FaceFor(spec_), once asked for
};

// A memory surface of the given size, white.
std::unique_ptr<Surface> CreateSurface(int width, int height);

// Writes the surface as a PNG file. Answers false when it cannot.
bool SaveSurfacePng(const Surface& surface, const std::string& utf8Path);
// Writes a picture as a PNG file whole or not at all (through a temporary
// file), so a reader never finds half a picture.
bool SavePngWhole(const QImage& image, const std::string& utf8Path);

}  // namespace tavlo::platform
