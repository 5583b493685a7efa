/*
 * Turns a font spec into a Qt font and into glyph metrics in whole pixels. FaceFor looks a spec up
 * in a process-wide cache and, on a miss, builds a TextFace from MakeFont's result. The face fills
 * itself on demand: GlyphFor picks a font and glyph index and stores the advance, and InkOf finds
 * the pixels such a glyph covers. The caches take no lock. Fonts are appended to a face and not
 * removed, so a glyph's font index stays valid.
 */
#include "platform/qt/Fonts.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtEndian>
#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"

namespace tavlo::platform {
namespace {

constexpr long kMaxPixelSize = 32767;  // beyond what font engines rasterise
constexpr int kLargestDrawnInk = 160;  // em in pixels up to which ink is found by drawing

struct FaceMapping {
  const char* windowsName;  // UTF-8
  const char* installedName;
};

constexpr FaceMapping kFaces[] = {
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"ＭＳ 明朝", "IPAMincho"},
    {"MS PGothic", "IPAPGothic"},       {"MS Gothic", "IPAGothic"},
    {"MS PMincho", "IPAPMincho"},       {"MS Mincho", "IPAMincho"},
};

// Folding touches ASCII capitals alone. Bytes of multi-byte UTF-8 characters are 0x80 or higher,
// so Japanese names compare byte for byte.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const FaceMapping* FindFace(std::string_view cp932Name) {
  const std::string utf8 = Cp932ToUtf8(cp932Name);
  for (const auto& face : kFaces)
    if (SameIgnoringAsciiCase(utf8, face.windowsName)) return &face;
  return nullptr;
}

}  // namespace

QString MapFaceName(std::string_view cp932Name) {
  if (const FaceMapping* face = FindFace(cp932Name)) return QString::fromLatin1(face->installedName);
  return ToQString(cp932Name);
}

bool IsMappedFace(std::string_view cp932Name) { return FindFace(cp932Name) != nullptr; }

int PointsToPixels(int points) {
  // 9 points give 12 pixels, 10 give 13 (13.33 rounded), and -12 gives 16 just as 12 and 0 do.
  const long magnitude = points == 0 ? kDefaultPointSize : std::labs(static_cast<long>(points));
  const long pixels = std::lround(static_cast<double>(magnitude) * 96.0 / 72.0);
  return static_cast<int>(std::clamp(pixels, 1L, kMaxPixelSize));
}

QFont MakeFont(const TFontSpec& spec) {
  QFont font(MapFaceName(spec.Name));
  font.setPixelSize(PointsToPixels(spec.Size));
  font.setBold(spec.Bold);
  font.setItalic(spec.Italic);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setKerning(false);
  // Outlines fitted to the pixel grid vertically only, whatever the desktop's
  // settings, so glyphs look the same on every machine; advances are the
  // face's own (TextFace).
  font.setHintingPreference(QFont::PreferVerticalHinting);
  return font;
}

namespace {

// Big-endian fields of a font table; 0 beyond its end.
quint16 TableU16(const QByteArray& table, int offset) {
  // A missing table arrives as an empty array and reads as 0, which is how a face without usable
  // tables ends up with unitsPerEm 0.
  if (offset < 0 || offset + 2 > table.size()) return 0;
  return qFromBigEndian<quint16>(table.constData() + offset);
}

// units * pixels / unitsPerEm, rounded half up.
int ScaleRounded(long units, long pixels, long unitsPerEm) {
  // unitsPerEm must not be 0. 500 units of 1000 at 13 pixels: (13000 + 1000) / 2000 = 7, from 6.5.
  return static_cast<int>((2 * units * pixels + unitsPerEm) / (2 * unitsPerEm));
}

}  // namespace

TextFace::TextFace(const QFont& font, bool emHigh) : font_(font) {
  // The face's own font goes in first, so index 0, the default in Glyph, means this font.
  AddFont(QRawFont::fromFont(font_));
  const QFontMetrics metrics(font_);
  ascent_ = metrics.ascent();
  height_ = metrics.height();
  const Font& own = fonts_.front();
  if (!emHigh || own.unitsPerEm <= 0) return;
  const int em = font_.pixelSize();
  // Offset 4 of hhea holds the ascender as a signed 16-bit value, hence the cast. 880 units of
  // 1000 at 16 pixels put the baseline at 14.
  const auto ascender = static_cast<qint16>(TableU16(own.raw.fontTable("hhea"), 4));
  height_ = em;
  ascent_ = std::clamp(ScaleRounded(ascender, em, own.unitsPerEm), 0, em);
}

int TextFace::AddFont(const QRawFont& raw) {
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].raw == raw) return static_cast<int>(i);
  Font font;
  font.raw = raw;
  font.unitsPerEm = TableU16(raw.fontTable("head"), 18);
  const QByteArray hmtx = raw.fontTable("hmtx");
  const int count = TableU16(raw.fontTable("hhea"), 34);
  // Each hmtx record is 4 bytes, the advance first, and the size test stops at a table cut short
  // of its count.
  for (int i = 0; i < count && 4 * i + 2 <= hmtx.size(); ++i) font.advances.push_back(TableU16(hmtx, 4 * i));
  fonts_.push_back(std::move(font));
  return static_cast<int>(fonts_.size() - 1);
}

int TextFace::Advance(const Font& font, quint32 index) const {
  if (font.unitsPerEm > 0 && !font.advances.empty()) {
    // Glyphs past the last full metric share its advance.
    const quint16 units = font.advances[std::min<size_t>(index, font.advances.size() - 1)];
    return ScaleRounded(units, std::lround(font.raw.pixelSize()), font.unitsPerEm);
  }
  // Without usable tables the design advance comes from Qt, already in pixels.
  const QList<QPointF> advances = font.raw.advancesForGlyphIndexes(
      QList<quint32>{index}, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
  return advances.isEmpty() ? 0 : static_cast<int>(std::lround(advances.front().x()));
}

// The reference points into a node-based map, so it outlives later insertions.
const TextFace::Glyph& TextFace::GlyphFor(char32_t c) {
  if (const auto found = glyphs_.find(c); found != glyphs_.end()) return found->second;
  const QString text = QString::fromUcs4(&c, 1);
  Glyph glyph;
  const QRawFont& own = fonts_.front().raw;
  if (own.supportsCharacter(c)) {
    const QList<quint32> indexes = own.glyphIndexesForString(text);
    if (!indexes.isEmpty()) glyph.index = indexes.front();
  } else {
    // The fallback font Qt would draw the character with.
    QTextLayout layout(text, font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // If no run comes back the glyph stays font 0, index 0, the font's missing-glyph shape, and is
    // cached as such.
    if (!runs.isEmpty() && !runs.front().glyphIndexes().isEmpty()) {
      // AddFont may move the font list in memory, so `own` must not be read after this.
      glyph.font = AddFont(runs.front().rawFont());
      glyph.index = runs.front().glyphIndexes().front();
    }
  }
  glyph.advance = Advance(fonts_[glyph.font], glyph.index);
  return glyphs_.emplace(c, glyph).first->second;
}

QRect TextFace::InkOf(const Glyph& glyph) {
  // Font in the high half, glyph in the low half: the same index in two fonts gets two entries.
  const quint64 key = static_cast<quint64>(glyph.font) << 32 | glyph.index;
  if (const auto found = inks_.find(key); found != inks_.end()) return found->second;
  const QRawFont& raw = RawFont(glyph.font);
  const int em = std::max(1, static_cast<int>(std::ceil(raw.pixelSize())));
  if (em > kLargestDrawnInk) {
    // Too large to draw aside: the outline's box, with room for the
    // emboldening and the antialiased edge.
    const QRect outline = raw.pathForGlyph(glyph.index).boundingRect().toAlignedRect() |
                          raw.boundingRect(glyph.index).toAlignedRect();
    const int margin = em / 16 + 2;
    const QRect ink = outline.isEmpty() ? QRect() : outline.adjusted(-margin, -margin, margin, margin);
    return inks_.emplace(key, ink).first->second;
  }
  // Draw the glyph alone with room on every side and see what it covers.
  const QPoint pen(2 * em, 2 * em);
  // With an em and advance of 16 the image is 80 by 48 and the pen at (32, 32), which leaves two
  // em left and above and one em below.
  QImage scratch(glyph.advance + 4 * em, 3 * em, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&scratch);
    painter.setPen(Qt::white);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({glyph.index});
    run.setPositions({QPointF(pen)});
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  // The bounds start inside out, so the first covered pixel sets all four; right still at -1 means
  // a blank glyph.
  int left = scratch.width(), right = -1, top = scratch.height(), bottom = -1;
  for (int y = 0; y < scratch.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
    for (int x = 0; x < scratch.width(); ++x) {
      if (qAlpha(line[x]) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // Moving by minus the pen makes the box relative to the pen, so parts left of or above it are
  // negative.
  const QRect ink = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)).translated(-pen);
  return inks_.emplace(key, ink).first->second;
}

std::shared_ptr<TextFace> FaceFor(const TFontSpec& spec) {
  using Key = std::tuple<std::string, int, bool, bool>;
  constexpr size_t kKept = 48;
  static std::map<Key, std::shared_ptr<TextFace>> faces;  // the process's faces
  const Key key{spec.Name, spec.Size, spec.Bold, spec.Italic};
  if (const auto found = faces.find(key); found != faces.end()) return found->second;
  // Sizes from text tags are many: faces no surface holds go at times.
  if (faces.size() >= kKept) std::erase_if(faces, [](const auto& entry) { return entry.second.use_count() == 1; });
  auto face = std::make_shared<TextFace>(MakeFont(spec), IsMappedFace(spec.Name));
  faces.emplace(key, face);
  return face;
}

QStringList UserFamilyNames(const QStringList& families) {
  // The last bracket goes, and a name that is nothing but a bracket stays whole, as a non-space
  // character must come before it.
  static const QRegularExpression foundry(QStringLiteral("^(.*\\S)\\s+\\[[^\\]]*\\]$"));
  QStringList names;
  for (const QString& family : families) {
    const QRegularExpressionMatch match = foundry.match(family);
    const QString name = match.hasMatch() ? match.captured(1) : family;
    // Stripping can make two families equal; the first keeps its place.
    if (!names.contains(name)) names.push_back(name);
  }
  return names;
}

QStringList InstalledFamilyNames() {
  QStringList families = QFontDatabase::families();
  families.removeIf([](const QString& family) { return QFontDatabase::isPrivateFamily(family); });
  return UserFamilyNames(families);
}

}  // namespace tavlo::platform
