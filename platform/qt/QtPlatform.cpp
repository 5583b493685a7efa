/*
 * Brings up the QApplication with the event pump and message boxes that the platform core calls,
 * and takes them down in reverse. The title and the main window live in function-local statics, so
 * they belong to the process and not to a QtPlatform; message boxes reach them through
 * ApplicationTitle and DialogParent. Other helpers place windows on a screen and find the
 * program's icon. FirstPaintWatch puts work off until something is painted, and both the delayed
 * icon and FirstPaintWait are built on it.
 */
#include "platform/qt/QtPlatform.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"
#include "platform/MessageBox.h"
#include "platform/FileSystem.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtMessageBox.h"

namespace tavlo::platform {
namespace {

// The QtPlatform constructor overwrites this with its appName, so a title set before that is lost.
std::string& TitleStore() {
  static std::string title;
  return title;
}

// A variable that is set but empty counts as not set.
bool HasValue(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Has to run before the QApplication is constructed, which is when Qt reads QT_QPA_PLATFORM.
void ChooseQpaPlatform() {
  if (!HasValue("DISPLAY") && !HasValue("WAYLAND_DISPLAY") && !HasValue("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Qt's own texts (dialog buttons, the file dialog) in Japanese, whatever
// the locale: every other text of the programs is Japanese.
void InstallQtTranslation(QApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  // The first catalogue that loads ends the search, so at most one translator is installed. For
  // "qtbase" the file can be qtbase_ja.qm.
  for (const char* catalogue : {"qtbase", "qt"}) {
    auto* translator = new QTranslator(&app);
    if (translator->load(japanese, catalogue, "_", folder)) {
      QApplication::installTranslator(translator);
      return;
    }
    delete translator;
  }
  std::fprintf(stderr, "[warning] Qt's Japanese translations are missing (qt6-translations-l10n)\n");
}

// The QPointer turns null when the widget is destroyed, so MainWindow() never hands out a dangling
// pointer.
QPointer<QWidget>& MainWindowStore() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

QtPlatform::QtPlatform(int& argc, char** argv, const char* appName) {
  ChooseQpaPlatform();
  app_ = std::make_unique<QApplication>(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const std::string name = appName ? appName : "";
  QApplication::setApplicationName(ToQString(name));
  TitleStore() = name;
  InstallQtTranslation(*app_);
  // The pump installs its event filter on the application in its constructor, so the application
  // must exist by now.
  pump_ = std::make_unique<QtEventPump>();
  boxes_ = std::make_unique<QtMessageBoxBackend>();
  SetEventPumpBackend(pump_.get());
  SetMessageBoxBackend(boxes_.get());
}

QtPlatform::~QtPlatform() {
  // The core lets go of both backends before they are destroyed. The pump goes before the
  // application, from which its destructor removes the event filter.
  SetMessageBoxBackend(nullptr);
  SetEventPumpBackend(nullptr);
  boxes_.reset();
  pump_.reset();
  app_.reset();
}

std::unique_ptr<QtPlatform> InitPlatform(int& argc, char** argv, const char* appName) {
  return std::make_unique<QtPlatform>(argc, argv, appName);
}

bool ReportMissingDisplay(const char* program) {
  // Call this before a QtPlatform is made: ChooseQpaPlatform sets QT_QPA_PLATFORM to "offscreen"
  // when no display is found, and from then on this test finds a value and answers false.
  if (HasValue("DISPLAY") || HasValue("WAYLAND_DISPLAY") || HasValue("QT_QPA_PLATFORM") ||
      Unattended())
    return false;
  std::fprintf(stderr,
               "%s: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a "
               "desktop session, or add --unattended to run without windows\n",
               program);
  return true;
}

void SetMainWindow(QWidget* window) { MainWindowStore() = window; }

QWidget* MainWindow() { return MainWindowStore().data(); }

QWidget* DialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  QWidget* main = MainWindow();
  return main && main->isVisible() ? main : nullptr;
}

void CentreOnScreen(QWidget& dialog) {
  const QScreen* screen = dialog.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Before its first showing a window's size may still be its hint.
  const QSize size = dialog.testAttribute(Qt::WA_Resized) ? dialog.frameSize() : dialog.sizeHint();
  const QRect area = screen->availableGeometry();
  // For a free area of 1920 x 1040 at (0, 0) the centre is (959, 519), so a 400 x 300 dialog goes
  // to (759, 369).
  dialog.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void BringOntoScreen(QWidget& window) {
  // A window never shown has no frame yet: room is kept for a usual one.
  QSize size = window.frameSize();
  if (size == window.size()) size += QSize(16, 40);
  const QRect frame(window.pos(), size);
  // Enough of the title bar to take hold of.
  const QRect grip(frame.topLeft(), QSize(std::min(size.width(), 48), 12));
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* nearest = nullptr;
  long best = -1;
  for (const QScreen* screen : screens) {
    const QRect area = screen->availableGeometry();
    // One screen that holds the whole grip is enough: the window stays where it is, even if the
    // rest of it hangs over an edge.
    if (area.contains(grip)) return;
    const QPoint centre = frame.center();
    // Distance from the window's centre to the area along each axis, 0 where the centre is within
    // its span. Squares are enough for comparing.
    const long dx = centre.x() < area.left() ? area.left() - centre.x()
                    : centre.x() > area.right() ? centre.x() - area.right() : 0;
    const long dy = centre.y() < area.top() ? area.top() - centre.y()
                    : centre.y() > area.bottom() ? centre.y() - area.bottom() : 0;
    const long distance = dx * dx + dy * dy;
    if (best < 0 || distance < best) {
      best = distance;
      nearest = screen;
    }
  }
  if (!nearest) return;
  const QRect area = nearest->availableGeometry();
  // right() is the last column inside, hence the + 1. On an area 1920 wide starting at 0, a window
  // 816 wide at 2500 moves to 1104. One 2000 wide would get -80, and the outer max makes that 0:
  // where the window does not fit, its top left corner stays visible.
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - size.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - size.height()));
  window.move(x, y);
}

void SetApplicationTitle(std::string_view cp932Title) { TitleStore() = std::string(cp932Title); }

std::string ApplicationTitle() { return TitleStore(); }

namespace {

QIcon ProgramIcon(const QString& name) {
  QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull()) {
    const QString hicolor = QString::fromStdString(ProgramDirectory()) + "/../share/icons/hicolor/";
    // Only sizes that exist as files are added, for example 48x48/apps/<name>.png; arg() fills
    // both %1 marks. With no file at all the icon stays null.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      const QString file = hicolor + QString("%1x%1/apps/").arg(size) + name + ".png";
      if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
  }
  return icon;
}

// Hands `work` to the event loop once the first paint event of any widget
// has been delivered, or when `latestMs` pass first (never when negative),
// then goes. The window system is brought up to date before `work` runs, so
// that the painted picture is on the screen and not held in a buffer while
// `work` keeps the program busy.
class FirstPaintWatch final : public QObject {
 public:
  // As a child of qApp the watch goes with the application if it never fires. The timer is bound
  // to the watch and lapses when the watch is deleted first.
  FirstPaintWatch(std::function<void()> work, int latestMs) : QObject(qApp), work_(std::move(work)) {
    qApp->installEventFilter(this);
    if (latestMs >= 0) QTimer::singleShot(latestMs, this, [this] { Hand(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter sees the paint event before the widget does, which is why Hand queues the work
    // instead of calling it here.
    if (event->type() == QEvent::Paint) Hand();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Hand() {
    // Paint and timer can both get here; an empty work_ means the work has already been handed
    // over.
    if (!work_) return;
    qApp->removeEventFilter(this);
    // Posted to qApp and not to this object, since a queued call is dropped when its receiver is
    // deleted.
    QMetaObject::invokeMethod(
        qApp,
        [work = std::move(work_)] {
          QGuiApplication::sync();
          work();
        },
        Qt::QueuedConnection);
    work_ = nullptr;
    // Hand may be running inside this object's own eventFilter, so it cannot be deleted on the
    // spot.
    deleteLater();
  }

  std::function<void()> work_;
};

}  // namespace

void SetApplicationIcon(const std::string& themeName) {
  const QString name = QString::fromStdString(themeName);
  QApplication::setWindowIcon(ProgramIcon(name));
  QGuiApplication::setDesktopFileName(name);
}

void SetApplicationIconAfterFirstPaint(const std::string& themeName) {
  const QString name = QString::fromStdString(themeName);
  QGuiApplication::setDesktopFileName(name);
  if (qApp) new FirstPaintWatch([name] { QApplication::setWindowIcon(ProgramIcon(name)); }, -1);
}

FirstPaintWait::FirstPaintWait(std::function<void()> work, int latestMs)
    : work_(std::make_shared<std::function<void()>>(std::move(work))) {
  if (!qApp || !*work_) return;
  new FirstPaintWatch(
      [pending = std::weak_ptr<std::function<void()>>(work_)] {
        // The watch holds only a weak pointer, so once the FirstPaintWait is destroyed lock()
        // gives null and nothing runs, even if the call is already queued. During the call the
        // locked pointer keeps the function alive, should the work destroy its FirstPaintWait.
        if (const auto work = pending.lock()) (*work)();
      },
      latestMs);
}

FirstPaintWait::~FirstPaintWait() = default;

}  // namespace tavlo::platform
