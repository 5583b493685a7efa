// TfrmWindow, a display window: a form with one image control (`imgScreen`) and a
// popup menu, configured from its header block, with up to 20 clickable
// areas. The form itself is built on the platform's widgets inside the
// implementation; this header stays free of them.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/windows/PlayerWindows.h"
#include "player/windows/WindowHost.h"

namespace tavlo::player {

// The form's border as the set-up chooses it.
enum class TBorderStyle { Single, None, ToolWindow };

// A popup item as the menu would show it.
struct TMenuItemView {
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
};

class TfrmWindow final : public TDisplayWindow {
 public:
  explicit TfrmWindow(IWindowHost& host);
  ~TfrmWindow() override;
  TfrmWindow(const TfrmWindow&) = delete;
  TfrmWindow& operator=(const TfrmWindow&) = delete;

  void SetupWindow(TTavloFileCtrl& document) override;
  void SetImageSize(int32_t width, int32_t height);
  void ClearImage() override;
  void FollowMain() override;

  // Clickable areas.
  void AddArea(const TCmdClickAble& area) override;
  void AddAreaWithImage(const TCmdClickAble& area, const platform::TBitmap& image) override;
  bool GetArea(int32_t k, TCmdClickAble& area) const override;
  int32_t GetLastArea() const override;
  void ClearAreas();
  void ClearAreasAndShow() override;
  void DrawAreas() override;
  bool DrawArea(int32_t k, int32_t state, bool repaint) override;
  // Index of the area under (x, y) of the image, or -1.
  int32_t HitTest(int32_t x, int32_t y) const;

  // The image control's picture with its text canvas.
  platform::Surface& Image() override;
  const platform::Surface& Image() const override;

  // The form.
  void Show() override;
  void Hide() override;
  bool Visible() const override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() const override;
  int32_t Left() const override;
  int32_t Top() const override;
  void MoveTo(int32_t left, int32_t top) override;
  int32_t ClientLeft() const override;
  int32_t ClientTop() const override;
  void SetFullScreen(bool on) override;
  bool SaveSnapshot(const std::string& utf8Path) const override;

  bool FullScreen() const;
  // Size of the client area on the screen (the image times its scale, or
  // the whole screen in screen mode).
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  TBorderStyle BorderStyle() const;
  bool StaysOnTop() const;
  bool HasBorderIcons() const;  // close button and system menu

  // Input, as the form's handlers receive it (also used by tests).
  void imgScreenMouseDown(int button, int32_t x, int32_t y) override;
  void imgScreenMouseMove(int32_t x, int32_t y);
  void HoverAtPointer() override;
  void imgScreenMouseUp(int button, int32_t x, int32_t y) override;
  void FormKeyDown(int key);  // 32 Space, 13 Enter
  void FormKeyUp(int key);
  // The window lost the keyboard: a key held now is released elsewhere.
  void FormDeactivated();
  void FormClose();
  // The platform reports that the form has moved.
  void FormMoved();

  // The popup menu.
  void PopupMenuPopup();  // applies the enabling rules before it shows
  TMenuItemView MenuItemView(TMenuItem item) const;
  bool SaveSeparatorVisible() const;  // poplineSaveMenu
  bool ExitSeparatorVisible() const;  // poplineExitMenu
  bool PopupMenuVisible() const override;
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
