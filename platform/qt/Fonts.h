// Fonts as titles name them. Windows Japanese faces map to the
// metric-compatible IPA fonts; other names go to fontconfig unchanged.
// Sizes are points at 96 dots per inch whatever the screen says, so text
// measures the same on every display.
#pragma once
#include <QFont>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <memory>
#include <QStringList>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Surface.h"

namespace tavlo::platform {

// "ＭＳ Ｐゴシック" / "MS PGothic" -> "IPAPGothic", "ＭＳ ゴシック" / "MS Gothic"
// -> "IPAGothic", "ＭＳ Ｐ明朝" / "MS PMincho" -> "IPAPMincho", "ＭＳ 明朝" /
// "MS Mincho" -> "IPAMincho" (ASCII letters without case); anything else is
// the name itself in UTF-8.
QString MapFaceName(std::string_view cp932Name);
// Whether the name is one of the mapped Windows faces.
bool IsMappedFace(std::string_view cp932Name);

// Pixel size of the em for a point size: round(points * 96 / 72). Zero
// means the default size of 12 points. A negative size is, as on Windows, a
// cell height (em plus internal leading) of |size| points; since the mapped
// IPA faces have no internal leading it is used as the em size. At most
// 32767 pixels.
int PointsToPixels(int points);
constexpr int kDefaultPointSize = 12;

// The font for a spec: mapped face, pixel size, bold, italic, antialiased,
// no kerning, hinted vertically only.
QFont MakeFont(const TFontSpec& spec);

// A font's glyphs with whole-pixel metrics, as Windows measures text: each
// glyph advances by its design advance rounded at the pixel size, with no
// kerning. The mapped Japanese faces are one em high with the baseline at
// their ascender (rounded), without leading; other faces keep their own
// ascent and descent. Characters the font lacks come from the fallback
// font Qt picks for them.
class TextFace {
 public:
  struct Glyph {
    int font = 0;        // index into the face's fonts
    quint32 index = 0;   // glyph in that font
    int advance = 0;     // pixels
  };

  TextFace(const QFont& font, bool emHigh);

  const Glyph& GlyphFor(char32_t c);
  const QRawFont& RawFont(int font) const { return fonts_[font].raw; }
  // The pixels the glyph's ink covers when drawn with the pen at (0, 0) on
  // the baseline, antialiased edges included; empty for blank glyphs.
  QRect InkOf(const Glyph& glyph);

  int Ascent() const { return ascent_; }
  int Height() const { return height_; }

 private:
  struct Font {
    QRawFont raw;
    std::vector<quint16> advances;  // design units, from the font's hmtx table
    int unitsPerEm = 0;
  };
  int AddFont(const QRawFont& raw);
  int Advance(const Font& font, quint32 index) const;

  QFont font_;
  int ascent_ = 0, height_ = 0;
  std::vector<Font> fonts_;  // the face's own font first
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::unordered_map<quint64, QRect> inks_;  // by font and glyph index
};

// The face for a spec's name, size and style, shared by the surfaces that
// use it. The process keeps the last faces used (a few dozen) for the next
// surfaces; faces belong to the user-interface thread.
std::shared_ptr<TextFace> FaceFor(const TFontSpec& spec);

// Family names as a user knows them: without the foundry Qt appends to a
// family several foundries make ("C059 [urw]"), each once, in the given
// order.
QStringList UserFamilyNames(const QStringList& families);
// The installed families so named, without Qt's private ones.
QStringList InstalledFamilyNames();

}  // namespace tavlo::platform
