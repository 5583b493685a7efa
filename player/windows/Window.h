// A display window: a form with one image control (`imgScreen`) and a
// popup menu, configured from its header block, with up to 20 clickable
// areas. The form itself is built on the platform's widgets inside the
// implementation; this header stays free of them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "player/script/Cmd_ctrl.h"
#include "platform/Colors.h"
#include "platform/Surface.h"
#include "player/windows/WindowHost.h"

namespace tavlo::player {

class TTavloAccessControl;
class TTavloFileCtrl;

// The form's border as the set-up chooses it.
enum class TBorderStyle { Single, None, ToolWindow };

// A popup item as the menu would show it.
struct TMenuItemView {
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
};

class TfrmWindow {
 public:
  static constexpr int kMaxAreas = 20;

  explicit TfrmWindow(IWindowHost& host);
  ~TfrmWindow();
  TfrmWindow(const TfrmWindow&) = delete;
  TfrmWindow& operator=(const TfrmWindow&) = delete;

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
  void SetupWindow(TTavloFileCtrl& document);
  void SetImageSize(int32_t width, int32_t height);
  void ClearImage();
  void FollowMain();

  // Clickable areas.
  void AddArea(const TCmdClickAble& area);
  void AddAreaWithImage(const TCmdClickAble& area, const platform::TBitmap& image);
  bool GetArea(int32_t k, TCmdClickAble& area) const;
  int32_t GetLastArea() const;
  void ClearAreas();
  void ClearAreasAndShow();
  void DrawAreas();
  bool DrawArea(int32_t k, int32_t state, bool repaint);
  // Index of the area under (x, y) of the image, or -1.
  int32_t HitTest(int32_t x, int32_t y) const;

  // The image control's picture with its text canvas.
  platform::Surface& Image();
  const platform::Surface& Image() const;

  // The form.
  void Show();
  void Hide();
  bool Visible() const;
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  int32_t Left() const;  // outer top-left corner on the screen
  int32_t Top() const;
  void MoveTo(int32_t left, int32_t top);
  // Top-left corner of the client area on the screen.
  int32_t ClientLeft() const;
  int32_t ClientTop() const;
  // Screen mode: MainWindow covers the screen, its picture scaled to fit.
  void SetFullScreen(bool on);
  // Writes the image as PNG (UTF-8 path); false when it cannot.
  bool SaveSnapshot(const std::string& utf8Path) const;

  bool FullScreen() const;
  // Size of the client area on the screen (the image times its scale, or
  // the whole screen in screen mode).
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  TBorderStyle BorderStyle() const;
  bool StaysOnTop() const;
  bool HasBorderIcons() const;  // close button and system menu

  // Input, as the form's handlers receive it (also used by tests).
  void imgScreenMouseDown(int button, int32_t x, int32_t y);  // 1 left, 2 right, 3 middle
  void imgScreenMouseMove(int32_t x, int32_t y);
  // The hover state for where the mouse pointer is now, moved or not (a
  // wait for the user has just begun under a still pointer).
  void HoverAtPointer();
  void imgScreenMouseUp(int button, int32_t x, int32_t y);
  void FormKeyDown(int key);  // 32 Space, 13 Enter
  void FormKeyUp(int key);
  void FormClose();
  // The platform reports that the form has moved.
  void FormMoved();

  // The popup menu.
  void PopupMenuPopup();  // applies the enabling rules before it shows
  TMenuItemView MenuItemView(TMenuItem item) const;
  bool SaveSeparatorVisible() const;  // poplineSaveMenu
  bool ExitSeparatorVisible() const;  // poplineExitMenu
  bool PopupMenuVisible() const;
  void ClosePopupMenu();
  void popSaveClick();
  void popLoadClick();
  void popDocumentClick();
  void popConfigClick();
  void popHelpClick();
  void popVersionClick();
  void popSetupClick();
  void popExitClick();
  // The reading section: the reader's own actions, as their keys do them.
  TMenuItemView ReaderItemView(TReaderAction action) const;
  void popReaderClick(TReaderAction action);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::player
