// What the program hands the engine: the display, the windows with the
// desktop's services, and the modal dialogs, each behind an interface, so
// that the engine needs no widget toolkit. The windowing layer implements
// them (QtPlayerServices.h); texts are CP932 unless named otherwise.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Surface.h"
#include "player/canvas/DisplayModes.h"
#include "player/text/Backlog.h"
#include "player/windows/PlayerDialogs.h"
#include "player/windows/PlayerWindows.h"
#include "player/windows/WindowHost.h"

namespace tavlo::player {

// Windows, pictures, cursors, the notices over MainWindow and the rest of
// the desktop.
class TPlayerDesktop {
 public:
  virtual ~TPlayerDesktop() = default;

  virtual std::unique_ptr<TDisplayWindow> CreateDisplayWindow(IWindowHost& host) = 0;
  virtual std::unique_ptr<TCountDownWindow> CreateCountDownWindow() = 0;
  // A white memory picture of the given size with a text canvas.
  virtual std::unique_ptr<platform::Surface> CreateSurface(int width, int height) = 0;
  // Shrinks a PNG file in place to fit width x height; false when it cannot.
  virtual bool ShrinkPng(const std::string& utf8Path, int width, int height) = 0;
  // Writes MainWindow (windows[0]) with the other visible windows over it at
  // their places as PNG (UTF-8 path); false when it cannot be written.
  virtual bool SaveWindowsPicture(const std::vector<const TDisplayWindow*>& windows,
                                  const std::string& utf8Path) = 0;

  // Built-in cursors by resource name ("DEFCUR", "KEYCUR", "TIMECUR", "SELCUR").
  virtual void LoadBuiltinCursor(int slot, const std::string& resourceName) = 0;
  // A cursor file (.cur/.ani/.ico or a picture); false when it cannot be read.
  virtual bool LoadCursorFile(int slot, const std::string& path) = 0;
  // Shows the slot's cursor over every display window.
  virtual void SetScreenCursor(int slot) = 0;

  // The caption of boxes and dialogs that are given none.
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // Opens a file with the desktop's program for it; with a failure text, a
  // warning box says when that does not work. False when it cannot start.
  virtual bool OpenWithDesktop(const std::string& path, const std::string& workDir,
                               const std::string& failureText) = 0;
  // Whether a Control key is down now.
  virtual bool ControlKeyHeld() = 0;

  // Over MainWindow: a short notice, the mark of the reader's mode ("" removes
  // it), the list of the reader's keys (shown or hidden) and the backlog.
  virtual void ShowReaderNotice(const std::string& text) = 0;
  virtual void ShowReaderMark(const std::string& text) = 0;
  virtual void ToggleReaderHelp(const std::string& text) = 0;
  virtual void OpenBacklogView(const TBacklog& backlog) = 0;
  // MainWindow's wheel (`steps` > 0 turned up, < 0 down) and any mouse
  // button pressed in one of the program's windows.
  virtual void WatchMainWindowWheel(std::function<void(int steps)> onWheel,
                                    std::function<void()> onClick) = 0;

  // Reading aloud; a desktop without a speech engine does nothing.
  virtual void Speak(const std::string& text) = 0;
  virtual void StopSpeaking() = 0;
};

// Built once by the program and handed to the engine, which keeps it.
struct TPlayerServices {
  TDisplayModes* Display = nullptr;  // the process's one display, not owned
  std::unique_ptr<TPlayerDesktop> Desktop;
  std::unique_ptr<TPlayerDialogs> Dialogs;
};

}  // namespace tavlo::player
