// The player's windows as the engine drives them: a display window and the
// count-down window. The state the engine and a window share lives here;
// the windowing layer implements the rest (TfrmWindow, TfrmTimer).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Colors.h"
#include "platform/Surface.h"
#include "player/script/Cmd_ctrl.h"

namespace tavlo::player {

class TTavloAccessControl;
class TTavloFileCtrl;

// Cursor slots 1..4: normal, key wait, count-down, clickable area.
enum TCursorSlot { crNormal = 1, crKeyWait = 2, crTimeCount = 3, crClickAble = 4 };

class TDisplayWindow {
 public:
  static constexpr int kMaxAreas = 20;

  virtual ~TDisplayWindow() = default;

  // Set by the engine before SetupWindow.
  TTavloAccessControl* AccessControl = nullptr;
  std::string BlockName = "Tavlo";
  std::string DefaultFont;
  bool IsMainWindow = false;
  int32_t WindowIndex = 0;
  int32_t DefaultImageWidth = 640;
  int32_t DefaultImageHeight = 480;
  int32_t DefaultRelativeToMainX = 0;
  int32_t DefaultRelativeToMainY = 0;

  // State read and written by the engine.
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  bool DrawPending = false;
  bool FontTypeShadow = false;
  platform::TColor FontTypeShadowColor = platform::clSilver;
  int32_t RelativeToMainX = 0;
  int32_t RelativeToMainY = 0;
  int32_t MainLeft = 0;
  int32_t MainTop = 0;
  bool SelectionActive = false;
  bool Positioning = false;
  int32_t TitleBar = 1;

  // Reads the header keys (may raise EConvertError for a flag that is not
  // a whole number) and sizes, styles and places the window.
  virtual void SetupWindow(TTavloFileCtrl& document) = 0;
  virtual void ClearImage() = 0;
  virtual void FollowMain() = 0;

  // Clickable areas.
  virtual void AddArea(const TCmdClickAble& area) = 0;
  virtual void AddAreaWithImage(const TCmdClickAble& area, const platform::TBitmap& image) = 0;
  virtual bool GetArea(int32_t k, TCmdClickAble& area) const = 0;
  virtual int32_t GetLastArea() const = 0;
  virtual void ClearAreasAndShow() = 0;
  virtual void DrawAreas() = 0;
  virtual bool DrawArea(int32_t k, int32_t state, bool repaint) = 0;

  // The image control's picture with its text canvas.
  virtual platform::Surface& Image() = 0;
  virtual const platform::Surface& Image() const = 0;

  // The form.
  virtual void Show() = 0;
  // Whether the window's popup menu is open now.
  virtual bool PopupMenuVisible() const = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() const = 0;
  virtual int32_t Left() const = 0;  // outer top-left corner on the screen
  virtual int32_t Top() const = 0;
  virtual void MoveTo(int32_t left, int32_t top) = 0;
  // Top-left corner of the client area on the screen.
  virtual int32_t ClientLeft() const = 0;
  virtual int32_t ClientTop() const = 0;
  // Screen mode: MainWindow covers the screen, its picture scaled to fit.
  virtual void SetFullScreen(bool on) = 0;
  // Writes the image as PNG (UTF-8 path); false when it cannot.
  virtual bool SaveSnapshot(const std::string& utf8Path) const = 0;

  // Input, as the form's handlers receive it (autoplay and the reader's
  // keys use it too).
  virtual void imgScreenMouseDown(int button, int32_t x, int32_t y) = 0;  // 1 left, 2 right, 3 middle
  virtual void imgScreenMouseUp(int button, int32_t x, int32_t y) = 0;
  // The hover state for where the mouse pointer is now, moved or not (a
  // wait for the user has just begun under a still pointer).
  virtual void HoverAtPointer() = 0;
};

// The count-down window: shows how much of a "/TIME" option's time is left.
class TCountDownWindow {
 public:
  virtual ~TCountDownWindow() = default;

  uint32_t StartTime = 0;
  int32_t Duration = 1;  // seconds
  bool Running = false;
  bool Expired = false;
  int32_t RelativeToMainX = 0;
  int32_t RelativeToMainY = 0;
  int32_t MainLeft = 0;
  int32_t MainTop = 0;
  bool Positioning = false;

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Test() = 0;
  virtual void UpdateDisplay() = 0;
  // Milliseconds until UpdateDisplay would draw a different disc or Test
  // would find the time over, whichever comes first; 0 when the disc shown
  // is not the current one; -1 when no count-down runs.
  virtual int32_t NextRedrawIn() const = 0;
  virtual void FollowMain() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  virtual bool SaveSnapshot(const std::string& utf8Path) const = 0;
};

}  // namespace tavlo::player
