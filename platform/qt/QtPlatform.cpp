#include "QtPlatform.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

#include "Cp932.h"
#include "FileSystem.h"
#include "QtEventPump.h"
#include "QtMessageBox.h"

namespace tavlo::platform {
namespace {

std::string& TitleStore() {
  static std::string title;
  return title;
}

bool HasValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

void ChooseQpaPlatform() {
  if (!HasValue("DISPLAY") && !HasValue("WAYLAND_DISPLAY") && !HasValue("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Qt's own texts (dialog buttons) in the user's language when available.
void InstallQtTranslation(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
  else
    delete translator;
}

}  // namespace

QtPlatform::QtPlatform(int& argc, char** argv, const char* appName) {
  ChooseQpaPlatform();
  app_ = std::make_unique<QApplication>(argc, argv);
  const std::string name = appName ? appName : "";
  QApplication::setApplicationName(QString::fromStdString(Cp932ToUtf8(name)));
  TitleStore() = name;
  InstallQtTranslation(*app_);
  pump_ = std::make_unique<QtEventPump>();
  boxes_ = std::make_unique<QtMessageBoxBackend>();
  SetEventPumpBackend(pump_.get());
  SetMessageBoxBackend(boxes_.get());
}

QtPlatform::~QtPlatform() {
  SetMessageBoxBackend(nullptr);
  SetEventPumpBackend(nullptr);
  boxes_.reset();
  pump_.reset();
  app_.reset();
}

std::unique_ptr<QtPlatform> InitPlatform(int& argc, char** argv, const char* appName) {
  return std::make_unique<QtPlatform>(argc, argv, appName);
}

void SetApplicationTitle(std::string_view cp932Title) { TitleStore() = std::string(cp932Title); }

std::string ApplicationTitle() { return TitleStore(); }

void SetApplicationIcon(const std::string& themeName) {
  const QString name = QString::fromStdString(themeName);
  QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull()) {
    const QString hicolor = QString::fromStdString(ProgramDirectory()) + "/../share/icons/hicolor/";
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      const QString file = hicolor + QString("%1x%1/apps/").arg(size) + name + ".png";
      if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
  }
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(name);
}

}  // namespace tavlo::platform
