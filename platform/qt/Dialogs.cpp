/*
 * Bridges CP932 text and paths to Qt for a text prompt, opening files with a desktop program, and
 * font name lookup. In unattended mode the prompt, and the opener unless one is named in the
 * environment, are replaced by a line on stderr and a positive answer. A watched opener outlives
 * the call that started it and reports failure through a signal handler. Font names are gathered
 * on first use with a GUI application present and then shared by both font queries.
 */
#include "platform/qt/Dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QInputDialog>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/qt/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtText.h"

namespace tavlo::platform {
namespace {

QString NativePath(const std::string& cp932Path) { return QString::fromStdString(ToNativePath(cp932Path)); }

// The same four faces in Japanese and in Latin spelling, since a name may be looked up in either.
const std::vector<std::string>& WindowsFaceNames() {
  static const std::vector<std::string> names = {
      Sj("ＭＳ Ｐゴシック"), Sj("ＭＳ ゴシック"), Sj("ＭＳ Ｐ明朝"), Sj("ＭＳ 明朝"),
      "MS PGothic",          "MS Gothic",       "MS PMincho",     "MS Mincho"};
  return names;
}

std::vector<std::string> ReadFontNames() {
  std::vector<std::string> names;
  const QStringList families = InstalledFamilyNames();
  for (const QString& family : families) names.push_back(FromQString(family));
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
  // Reached only once a GUI application exists, so an earlier call that answered with the empty
  // list does not fix that answer for good.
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
  QInputDialog box(DialogParent());
  box.setWindowTitle(ToQString(title));
  box.setLabelText(ToQString(prompt));
  box.setTextValue(ToQString(value));
  box.setOkButtonText(QStringLiteral("OK"));
  box.setCancelButtonText(QString::fromUtf8("キャンセル"));
  // exec blocks until the box is closed; value is written only past this point, so cancelling
  // leaves it alone.
  if (box.exec() != QDialog::Accepted) return false;
  value = FromQString(box.textValue());
  return true;
}

bool OpenWithDesktop(const std::string& cp932Path, const std::string& cp932WorkDir,
                     const std::string& cp932FailureText) {
  const char* opener = std::getenv("TAVLO_OPENER");
  // An empty variable counts as unset. A named opener is started even in unattended mode.
  const bool hasOpener = opener && *opener;
  if (!hasOpener && Unattended()) {
    std::fprintf(stderr, "[open] %s\n", Cp932ToUtf8(cp932Path).c_str());
    std::fflush(stderr);
    return true;
  }
  const QString program = hasOpener ? QString::fromLocal8Bit(opener) : QStringLiteral("xdg-open");
  // The opener runs in another folder: a relative path would name another file.
  const QString path = QFileInfo(NativePath(cp932Path)).absoluteFilePath();
  const QString workDir = QFileInfo(NativePath(cp932WorkDir)).absoluteFilePath();
  // Without a failure text nobody waits for the opener, so the answer tells only whether it
  // started.
  if (cp932FailureText.empty()) return QProcess::startDetached(program, QStringList{path}, workDir);
  // Watched to its end, which a failure to open shows; one still running
  // when the program ends is left running.
  auto* process = new QProcess;
  process->setProgram(program);
  process->setArguments(QStringList{path});
  process->setWorkingDirectory(workDir);
  process->setStandardInputFile(QProcess::nullDevice());
  const std::string failure = cp932FailureText + "\n" + FromQString(path);
  // The text is captured by value, as the handler runs after the locals are gone. deleteLater is
  // used because the process object is still emitting the signal at that moment.
  QObject::connect(process, &QProcess::finished, [process, failure](int status, QProcess::ExitStatus how) {
    process->deleteLater();
    if (status != 0 || how != QProcess::NormalExit) ShowWarning(failure);
  });
  process->start();
  if (process->waitForStarted(5000)) return true;
  // QProcess does not emit finished for a program that failed to start, so the object is freed and
  // the warning shown here.
  delete process;
  ShowWarning(failure);
  return false;
}

std::vector<std::string> InstalledFontNames() { return FontNames(); }

bool FontInstalled(const std::string& cp932Name) {
  const auto& names = FontNames();
  // The list is sorted with case taken into account, so a match that ignores case has to look
  // through it linearly.
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return SameIgnoringAsciiCase(name, cp932Name); });
}

}  // namespace tavlo::platform
