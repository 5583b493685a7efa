// The Qt application of a program: owns the QApplication and installs the
// Qt event pump and the Qt message boxes into the platform core for as long
// as it lives.
#pragma once
#include <memory>
#include <string>
#include <string_view>

class QApplication;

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
[[nodiscard]] std::unique_ptr<QtPlatform> InitPlatform(int& argc, char** argv,
                                                       const char* appName);

// The application's title (CP932): the caption of message boxes and input
// boxes that are given none. Starts as the appName of InitPlatform.
void SetApplicationTitle(std::string_view cp932Title);

// The window icon of every window and the desktop entry the windows belong
// to: the icon of that theme name, found in the desktop's icon theme or in
// share/icons/hicolor beside the program's folder.
void SetApplicationIcon(const std::string& themeName);
std::string ApplicationTitle();

}  // namespace tavlo::platform
