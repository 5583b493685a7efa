#include "Fonts.h"

#include <QFontDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Cp932.h"

namespace tavlo::platform {
namespace {

constexpr long kMaxPixelSize = 32767;  // beyond what font engines rasterise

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
  return QString::fromStdString(Cp932ToUtf8(cp932Name));
}

bool IsMappedFace(std::string_view cp932Name) { return FindFace(cp932Name) != nullptr; }

int PointsToPixels(int points) {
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
  return font;
}

QStringList UserFamilyNames(const QStringList& families) {
  static const QRegularExpression foundry(QStringLiteral("^(.*\\S)\\s+\\[[^\\]]*\\]$"));
  QStringList names;
  for (const QString& family : families) {
    const QRegularExpressionMatch match = foundry.match(family);
    const QString name = match.hasMatch() ? match.captured(1) : family;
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
