/*
 * Binds the engine's service interfaces to the Qt forms and functions of this library. The desktop
 * class forwards its calls and keeps no fields, so the state behind them lives in the forms and
 * functions it calls. Most dialogs go through RunDialog, which copies the caller's values into a
 * form and copies them back on confirmation. MakeQtPlayerServices puts both objects and the shared
 * display into one structure, which it hands over by value.
 */
#include "player/windows/QtPlayerServices.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/qt/Dialogs.h"
#include "platform/qt/QtPlatform.h"
#include "player/windows/BacklogView.h"
#include "player/windows/Config.h"
#include "player/windows/QtDisplayModes.h"
#include "player/windows/ReaderNotice.h"
#include "player/windows/ReaderSettings.h"
#include "player/windows/SaveSelect.h"
#include "player/windows/Screen.h"
#include "player/windows/Speech.h"
#include "player/windows/SurfaceFactory.h"
#include "player/windows/Timer.h"
#include "player/windows/Version.h"
#include "player/windows/Window.h"
#include "player/windows/WindowsPicture.h"

namespace tavlo::player {
namespace {

class TQtPlayerDesktop final : public TPlayerDesktop {
 public:
  std::unique_ptr<TDisplayWindow> CreateDisplayWindow(IWindowHost& host) override {
    return std::make_unique<TfrmWindow>(host);
  }
  std::unique_ptr<TCountDownWindow> CreateCountDownWindow() override { return std::make_unique<TfrmTimer>(); }
  std::unique_ptr<platform::Surface> CreateSurface(int width, int height) override {
    return CreateOffscreenSurface(width, height);
  }
  bool ShrinkPng(const std::string& utf8Path, int width, int height) override {
    return TfrmSaveSelect::ShrinkPng(utf8Path, width, height);
  }

  bool SaveWindowsPicture(const std::vector<const TDisplayWindow*>& windows,
                          const std::string& utf8Path) override {
    // Every display window this desktop makes is a TfrmWindow.
    std::vector<const TfrmWindow*> forms;
    // The cast is unchecked: a window of another TDisplayWindow class in the list would be
    // undefined behaviour.
    for (const TDisplayWindow* window : windows) forms.push_back(static_cast<const TfrmWindow*>(window));
    return player::SaveWindowsPicture(forms, utf8Path);
  }

  void LoadBuiltinCursor(int slot, const std::string& resourceName) override {
    // The player:: prefix matters here and in the forwards below: inside the class the bare name
    // finds the member itself, which would then call itself without end.
    player::LoadBuiltinCursor(slot, resourceName);
  }
  bool LoadCursorFile(int slot, const std::string& path) override { return player::LoadCursorFile(slot, path); }
  void SetScreenCursor(int slot) override { player::SetScreenCursor(slot); }

  void SetApplicationTitle(const std::string& title) override { platform::SetApplicationTitle(title); }
  bool OpenWithDesktop(const std::string& path, const std::string& workDir,
                       const std::string& failureText) override {
    return platform::OpenWithDesktop(path, workDir, failureText);
  }
  bool ControlKeyHeld() override { return player::ControlKeyHeld(); }

  void ShowReaderNotice(const std::string& text) override { player::ShowReaderNotice(text); }
  void ShowReaderMark(const std::string& text) override { player::ShowReaderMark(text); }
  void ToggleReaderHelp(const std::string& text) override { player::ToggleReaderHelp(text); }
  void OpenBacklogView(const TBacklog& backlog) override { player::OpenBacklogView(backlog); }
  void WatchMainWindowWheel(std::function<void(int steps)> onWheel, std::function<void()> onClick) override {
    // The callbacks are taken by value and moved on, so they are not copied a second time.
    player::WatchMainWindowWheel(std::move(onWheel), std::move(onClick));
  }

  void Speak(const std::string& text) override { player::Speak(text); }
  void StopSpeaking() override { player::StopSpeaking(); }
};

// Runs a dialog on a copy of the values; they take what was entered only
// when it is confirmed.
template <typename Dialog, typename View>
bool RunDialog(View& values) {
  Dialog dialog;
  // Dialog must derive from View. The casts here and below restrict the assignment to that base
  // part, so the form's own widgets are not touched.
  static_cast<View&>(dialog) = values;
  // On cancel the function leaves before the copy back, and the caller's values stay as they were.
  if (!dialog.Execute()) return false;
  values = static_cast<const View&>(dialog);
  return true;
}

class TQtPlayerDialogs final : public TPlayerDialogs {
 public:
  bool ExecuteConfig(TConfigView& values) override { return RunDialog<TfrmConfig>(values); }
  bool ExecuteVersion(const TVersionView& texts) override {
    // RunDialog writes back into its argument, which the const texts do not allow; the local copy
    // takes that write and is dropped.
    TVersionView shown = texts;
    return RunDialog<TfrmVersion>(shown);
  }
  bool ExecuteSaveSelect(TSaveSelectView& list) override { return RunDialog<TfrmSaveSelect>(list); }
  // Does not use RunDialog, since ExecuteReaderSettings builds its own form and writes the values
  // itself on OK.
  bool ExecuteReaderSettings(TReaderSettingsView& values) override { return player::ExecuteReaderSettings(values); }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return platform::InputQuery(caption, prompt, value);
  }
};

}  // namespace

TPlayerServices MakeQtPlayerServices() {
  TPlayerServices services;
  // Points at the function-local static in DisplayModes, so the receiver must not delete it, while
  // the two objects below pass into its ownership.
  services.Display = &DisplayModes();
  services.Desktop = std::make_unique<TQtPlayerDesktop>();
  services.Dialogs = std::make_unique<TQtPlayerDialogs>();
  return services;
}

}  // namespace tavlo::player
