// Fonts as titles name them. Windows Japanese faces map to the
// metric-compatible IPA fonts; other names go to fontconfig unchanged.
// Sizes are points at 96 dots per inch whatever the screen says, so text
// measures the same on every display.
#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <string_view>

#include "Surface.h"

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

// The font for a spec: mapped face, pixel size, bold, italic, antialiased.
QFont MakeFont(const TFontSpec& spec);

// Family names as a user knows them: without the foundry Qt appends to a
// family several foundries make ("C059 [urw]"), each once, in the given
// order.
QStringList UserFamilyNames(const QStringList& families);
// The installed families so named, without Qt's private ones.
QStringList InstalledFamilyNames();

}  // namespace tavlo::platform
