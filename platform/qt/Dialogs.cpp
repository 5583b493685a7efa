#include "Dialogs.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputDialog>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Cp932.h"
#include "FileSystem.h"
#include "Fonts.h"
#include "MessageBox.h"
#include "QtPlatform.h"

namespace tavlo::platform {
namespace {

QString ToQString(std::string_view cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }
std::string ToCp932(const QString& text) { return Utf8ToCp932(text.toStdString()); }

QString NativePath(const std::string& cp932Path) { return QString::fromStdString(ToNativePath(cp932Path)); }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const std::vector<std::string>& WindowsFaceNames() {
  static const std::vector<std::string> names = {
      Sj("ＭＳ Ｐゴシック"), Sj("ＭＳ ゴシック"), Sj("ＭＳ Ｐ明朝"), Sj("ＭＳ 明朝"),
      "MS PGothic",          "MS Gothic",       "MS PMincho",     "MS Mincho"};
  return names;
}

std::vector<std::string> ReadFontNames() {
  std::vector<std::string> names;
  const QStringList families = InstalledFamilyNames();
  for (const QString& family : families) names.push_back(ToCp932(family));
  for (const std::string& face : WindowsFaceNames())
    if (families.contains(MapFaceName(face), Qt::CaseInsensitive)) names.push_back(face);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Read once: Qt reads the font database once per process, so each later
// lookup would only repeat the conversion of every family name. Without a
// GUI application there is no font database to read.
const std::vector<std::string>& FontNames() {
  static const std::vector<std::string> none;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return none;
  static const std::vector<std::string> names = ReadFontNames();
  return names;
}

}  // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  if (Unattended()) {
    std::fprintf(stderr, "[input] %s -> %s\n", Cp932ToUtf8(prompt).c_str(),
                 Cp932ToUtf8(value).c_str());
    std::fflush(stderr);
    return true;
  }
  const std::string title = caption.empty() ? ApplicationTitle() : caption;
  bool accepted = false;
  const QString answer =
      QInputDialog::getText(QApplication::activeWindow(), ToQString(title), ToQString(prompt),
                            QLineEdit::Normal, ToQString(value), &accepted);
  if (accepted) value = ToCp932(answer);
  return accepted;
}

bool OpenWithDesktop(const std::string& cp932Path, const std::string& cp932WorkDir) {
  const char* opener = std::getenv("TAVLO_OPENER");
  const bool hasOpener = opener && *opener;
  if (!hasOpener && Unattended()) {
    std::fprintf(stderr, "[open] %s\n", Cp932ToUtf8(cp932Path).c_str());
    std::fflush(stderr);
    return true;
  }
  const QString program = hasOpener ? QString::fromLocal8Bit(opener) : QStringLiteral("xdg-open");
  return QProcess::startDetached(program, QStringList{NativePath(cp932Path)},
                                 NativePath(cp932WorkDir));
}

std::vector<std::string> InstalledFontNames() { return FontNames(); }

bool FontInstalled(const std::string& cp932Name) {
  const auto& names = FontNames();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return SameIgnoringAsciiCase(name, cp932Name); });
}

}  // namespace tavlo::platform
