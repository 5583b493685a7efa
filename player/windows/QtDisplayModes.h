// TQtDisplayModes: the display modes the screen-mode switch chooses from. A change leaves
// the real resolution alone: it records that the main window is to cover
// the screen, its picture scaled to fit, and the screen then reports the
// mode's size.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "player/canvas/DisplayModes.h"

class QPoint;
class QWidget;

namespace tavlo::platform {
class ImageControl;
}

namespace tavlo::player {

// How MainWindow shows its picture: the picture's corner inside its client
// area and the screen pixels per picture pixel beyond the whole scale. The
// other windows take the same corner and zoom, so in screen mode the title
// looks as in its window, enlarged.
struct TMainPicture {
  int32_t OffsetX = 0;
  int32_t OffsetY = 0;
  double Zoom = 1.0;
  bool FullScreen = false;
};

class TQtDisplayModes final : public TDisplayModes {
 public:
  // Lists the real screen first, then the usual title sizes and the offered
  // ones, each at 16 bits and at the screen's depth.
  bool EnumMode(int32_t index, TDisplayMode& mode) const override;
  bool TestMode(const TDisplayMode& mode) const override;
  bool SetMode(const TDisplayMode& mode) override;
  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  bool BitsPerPixelSetting(std::string& text) const override;

  void OfferSize(int32_t width, int32_t height) override;
  // A mode other than the real screen's is in force.
  bool CoversScreen() const { return changed_; }
  const TDisplayMode& CurrentMode() const { return current_; }

  // Set by MainWindow whenever it sizes its picture.
  void SetMainPicture(const TMainPicture& picture) { mainPicture_ = picture; }
  const TMainPicture& MainPicture() const { return mainPicture_; }

 private:
  std::vector<TDisplayMode> Modes() const;

  std::vector<std::pair<int32_t, int32_t>> offered_;
  TDisplayMode current_;
  bool changed_ = false;
  TMainPicture mainPicture_;
};

// The program's one display.
TQtDisplayModes& DisplayModes();

// The real screen, whatever mode is in force.
int32_t RealScreenWidth();
int32_t RealScreenHeight();
int32_t ScreenDepth();

// Used only inside this library.
namespace detail {

// The screen point of an offset from MainWindow's client corner (mainLeft,
// mainTop), measured in picture pixels; and back.
QPoint PointFromMain(int32_t relativeX, int32_t relativeY, int32_t mainLeft, int32_t mainTop);
QPoint OffsetFromMain(const QPoint& at, int32_t mainLeft, int32_t mainTop);
// Gives a window that follows MainWindow the main picture's zoom.
void FollowMainZoom(QWidget& form, platform::ImageControl& image);

// Windows kept above MainWindow: transient for it, and raised while it
// covers the screen.
void AddOverMain(QWidget* form);
void RemoveOverMain(QWidget* form);
// Before one of them shows: ties it to MainWindow and, in screen mode,
// raises it. `retie` ties it again after MainWindow was made anew.
void KeepOverMain(QWidget* form, bool retie = false);
// The same for every visible one (the window system does not keep them
// above by itself without a window manager).
void RaiseOverMain(bool retie = false);

// MainWindow's switch between its window and the whole screen.
struct TScreenModeSwitch {
  QWidget* Form = nullptr;
  std::function<bool()> FullScreen;
  std::function<void(bool)> SetFullScreen;
};
void SetScreenModeSwitch(const void* owner, TScreenModeSwitch modeSwitch);
void RemoveScreenModeSwitch(const void* owner);
// The keys that work the switch in a display window: Alt+Enter and F11
// toggle, Escape leaves the whole screen.
void AddScreenModeKeys(QWidget& form);
void ToggleFullScreen();
void LeaveFullScreen();
// MainWindow went to or left the whole screen (Escape works only there).
void ScreenModeChanged();

}  // namespace detail

}  // namespace tavlo::player
