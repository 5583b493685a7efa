// What the display windows need from the engine. The engine implements it;
// windows call it from their event handlers and never run a script line.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::player {

// Engine wait states.
enum TWaitState : int32_t {
  wsReady = 0,
  wsKeyWait = 1,
  wsClickWait = 2,
  wsBusy = 3,
  wsMessage = 4,
  wsEnded = 7,
};

// The popup menu's items, in menu order.
enum class TMenuItem { Save, Load, Document, Config, Help, Version, Setup, Exit };

// Enabling of the popup items as the engine decides it when the menu opens.
struct TMenuState {
  bool SaveEnabled = false;
  bool LoadEnabled = false;
  bool SetupEnabled = false;
  bool DocumentVisible = false;
  bool HelpVisible = false;
  // The reading section's modes, shown checked.
  bool SkipMode = false;
  bool AutoMode = false;
};

// The reader's own actions: each has its key, and an item in the reading
// section of the popup menu that does the same.
enum class TReaderAction { Backlog, SkipMode, AutoMode, QuickSave, QuickLoad, Screenshot, Settings, KeyList };
inline constexpr int kReaderActionCount = 8;

class IWindowHost {
 public:
  virtual ~IWindowHost() = default;

  virtual int32_t GetWaitState() const = 0;
  virtual void SetWaitState(int32_t state) = 0;
  virtual bool GetKeyHeld() const = 0;
  virtual void SetKeyHeld(bool held) = 0;

  virtual void JumpTo(const std::string& book, const std::string& page) = 0;
  virtual void CallTo(const std::string& book, const std::string& page) = 0;
  // Cursor slot 1..4 by the engine's rule; SetCursorSlot forces one.
  virtual void UpdateCursor() = 0;
  virtual void SetCursorSlot(int slot) = 0;

  // The message renderer's input.
  virtual void UserPress() = 0;
  virtual void UserRelease() = 0;

  // Copies window i's screen canvas into its image (with repaint).
  virtual void ShowScreen(int window, bool repaint) = 0;

  // MainWindow moved: the top-left corner of its client area on the screen.
  virtual void MainWindowMoved(int left, int top) = 0;
  // MainWindow closed by the user (or Exit chosen).
  virtual void MainWindowClosed() = 0;

  // The popup menu: its enabling when it opens, and a chosen item.
  virtual TMenuState MenuStateForPopup() const = 0;
  virtual void MenuAction(TMenuItem item) = 0;

  // A key of the reader's own (quick save, screenshot, ...); true when it
  // was taken and the window must not use it further.
  virtual bool ReaderKey(int /*key*/) { return false; }
  // A reader action chosen in the popup menu, done as its key does it.
  virtual void ReaderAction(TReaderAction /*action*/) {}
};

}  // namespace tavlo::player
