// The Qt application of a program: owns the QApplication and installs the
// Qt event pump and the Qt message boxes into the platform core for as long
// as it lives.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QApplication;
class QWidget;

namespace tavlo::platform {

class QtEventPump;
class QtMessageBoxBackend;

class QtPlatform {
 public:
  // `argc` must outlive the object (QApplication keeps a reference to it).
  QtPlatform(int& argc, char** argv, const char* appName);
  ~QtPlatform();
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  QApplication& App() { return *app_; }
  QtEventPump& Pump() { return *pump_; }

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QtEventPump> pump_;
  std::unique_ptr<QtMessageBoxBackend> boxes_;
};

// Creates the application. Without a display (neither DISPLAY nor
// WAYLAND_DISPLAY set) and without QT_QPA_PLATFORM, Qt runs "offscreen".
// Closing a window never ends the application by itself: the program ends
// it when its main window closes. Qt's own texts are Japanese.
[[nodiscard]] std::unique_ptr<QtPlatform> InitPlatform(int& argc, char** argv,
                                                       const char* appName);

// A program with windows and no display to show them on: when neither
// DISPLAY, WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set and the program is not
// unattended, writes one line saying so (and how to run unattended) to
// stderr and answers true; the program then ends with a failure status.
bool ReportMissingDisplay(const char* program);

// The program's main window: the parent of boxes and dialogs when none of
// the program's windows is active. Null when it goes away.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();
// The window a box or dialog opened now belongs to: the active window of
// the program, else its main window while it is shown, else none.
QWidget* DialogParent();
// Places a dialog (not yet shown) at the centre of the screen it belongs to.
void CentreOnScreen(QWidget& dialog);
// A window whose title bar lies on no screen (a position stored on a
// screen that is gone) is moved onto the nearest screen, whole where it fits.
void BringOntoScreen(QWidget& window);

// The application's title (CP932): the caption of message boxes and input
// boxes that are given none. Starts as the appName of InitPlatform.
void SetApplicationTitle(std::string_view cp932Title);

// The window icon of every window and the desktop entry the windows belong
// to: the icon of that theme name, found in the desktop's icon theme or in
// share/icons/hicolor beside the program's folder.
void SetApplicationIcon(const std::string& themeName);
// The same, with the icon loaded (and sent to the windows) only after the
// first window has been painted: the program's first picture does not wait
// for the icon files and their image readers.
void SetApplicationIconAfterFirstPaint(const std::string& themeName);
std::string ApplicationTitle();

// Work for the event loop, run once after the first paint of any window has
// been delivered and sent to the screen, or `latestMs` after construction
// when no window has painted by then (never when negative). Destroying the
// object first cancels the work. Needs the application.
class FirstPaintWait {
 public:
  explicit FirstPaintWait(std::function<void()> work, int latestMs = -1);
  ~FirstPaintWait();
  FirstPaintWait(const FirstPaintWait&) = delete;
  FirstPaintWait& operator=(const FirstPaintWait&) = delete;

 private:
  std::shared_ptr<std::function<void()>> work_;
};

}  // namespace tavlo::platform
