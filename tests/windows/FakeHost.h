// A recording engine for the display windows, and small helpers.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "player/script/Tvs_ctrl.h"
#include "player/windows/WindowHost.h"

namespace tavlo::test {

// Stands in for the engine behind the display windows and writes down what they ask of it. Most
// actions become one string in Calls, in the order they arrive, while the wait state and the held
// key are plain stored values that leave no entry. A jump or call loads nothing but puts the wait
// state back to ready. Called and Count compare whole strings, so a test has to spell an entry
// exactly as the override builds it.
class FakeHost : public player::IWindowHost {
 public:
  int32_t WaitState = player::wsReady;
  bool KeyHeld = false;
  player::TMenuState Menu;
  std::vector<std::string> Calls;
  // Called for MainWindowMoved, as the engine places the other windows.
  std::function<void(int, int)> OnMainMoved;

  int32_t GetWaitState() const override { return WaitState; }
  void SetWaitState(int32_t state) override { WaitState = state; }
  bool GetKeyHeld() const override { return KeyHeld; }
  void SetKeyHeld(bool held) override { KeyHeld = held; }
  void JumpTo(const std::string& book, const std::string& page) override {
    Calls.push_back("JumpTo " + book + "/" + page);
    WaitState = player::wsReady;
  }
  void CallTo(const std::string& book, const std::string& page) override {
    Calls.push_back("CallTo " + book + "/" + page);
    WaitState = player::wsReady;
  }
  void UpdateCursor() override { Calls.push_back("UpdateCursor"); }
  void SetCursorSlot(int slot) override { Calls.push_back("Cursor " + std::to_string(slot)); }
  void UserPress() override { Calls.push_back("UserPress"); }
  void UserRelease() override { Calls.push_back("UserRelease"); }
  void ShowScreen(int window, bool repaint) override {
    // A repaint gets a string of its own: window 2 gives "ShowScreen 2" or "ShowScreen 2 repaint",
    // and counting one does not count the other.
    Calls.push_back("ShowScreen " + std::to_string(window) + (repaint ? " repaint" : ""));
  }
  void MainWindowMoved(int left, int top) override {
    Calls.push_back("MainWindowMoved " + std::to_string(left) + "," + std::to_string(top));
    // Runs after the entry is recorded, so anything the callback causes follows it in Calls.
    // Calling an empty std::function would throw, hence the test.
    if (OnMainMoved) OnMainMoved(left, top);
  }
  void MainWindowClosed() override { Calls.push_back("MainWindowClosed"); }
  player::TMenuState MenuStateForPopup() const override { return Menu; }
  void MenuAction(player::TMenuItem item) override {
    Calls.push_back("MenuAction " + std::to_string(static_cast<int>(item)));
  }

  bool Called(const std::string& call) const {
    for (const auto& c : Calls)
      if (c == call) return true;
    return false;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : Calls) n += c == call;
    return n;
  }
};

// A script document from UTF-8 lines (head blocks only).
inline player::TTavloFileCtrl Document(const std::string& utf8) {
  player::TTavloFileCtrl document;
  document.LoadFromStream(platform::Utf8ToCp932(utf8));
  return document;
}

}  // namespace tavlo::test
