// TfrmMain, the player's engine: owns every object of the running player, starts up
// from the title's header, interprets the script one line per idle call and
// shuts down. The executors of the commands, the menu actions and the save
// data are members too; each group lives in its own source file.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "player/script/Cmd_ctrl.h"
#include "player/script/Flag_ctrl.h"
#include "player/engine/OpeningPrefetch.h"
#include "player/engine/ReaderFiles.h"
#include "player/script/Tvs_ctrl.h"
#include "player/text/Backlog.h"
#include "player/windows/PlayerServices.h"

namespace tavlo::platform {
class TMediaPlayer;
}

namespace tavlo::player {

class TChangeDisplay;
class TMessageOut;
class TTavloAccessControl;
class TTrueCanvasCtrl;

inline constexpr int kWindowCount = 6;

// How the player was started.
struct TPlayerOptions {
  std::string TitlePath;    // CP932; empty: the ".tvp" named like the program
  int32_t AutoplayMs = -1;  // >= 0: key waits end by themselves after this long
  std::string SnapshotDir;  // UTF-8; non-empty: PNGs of the windows at every wait
  // The opening picture already on its way (TOpeningPrefetch::ForTitle);
  // null: the start-up fetches it while it sets up the windows.
  std::unique_ptr<TOpeningPrefetch> OpeningPrefetch;
};

// The title played when none is named: the ".tvp" named like the program.
std::string DefaultTitlePath();

// The display, windows and dialogs come from the program as `services`.
class TfrmMain final : public IWindowHost {
 public:
  TfrmMain(TPlayerServices services, TPlayerOptions options);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Start-up; false when the title did not open (the application has been
  // asked to end) or the start-up failed.
  bool FormCreate();
  void FormDestroy();

  // One step of the interpreter; answers how many milliseconds may pass
  // before the next call when no input comes (negative: none is due).
  int32_t IdleStep();
  void UpdateCursor() override;
  void JumpTo(const std::string& book, const std::string& page) override;
  void CallTo(const std::string& book, const std::string& page) override;

  // IWindowHost.
  int32_t GetWaitState() const override { return WaitState; }
  void SetWaitState(int32_t state) override { WaitState = state; }
  bool GetKeyHeld() const override { return KeyHeld; }
  void SetKeyHeld(bool held) override { KeyHeld = held; }
  void SetCursorSlot(int slot) override;
  void UserPress() override;
  void UserRelease() override;
  void ShowScreen(int window, bool repaint) override;
  void MainWindowMoved(int left, int top) override;
  void MainWindowClosed() override;
  TMenuState MenuStateForPopup() const override;
  void MenuAction(TMenuItem item) override;
  bool ReaderKey(int key) override;
  void ReaderAction(TReaderAction action) override;

  // Reader comforts (keys of their own; they never change what a title does).
  void QuickSave();
  void QuickLoad();
  void TakeScreenshot();
  // MainWindow's wheel: up opens the backlog, down continues like a click.
  void ReaderWheel(int steps);
  void InstallReaderInput();
  // Up/Down/Tab move a highlight over the clickable areas (the choices among
  // them) while a click is awaited; Enter takes it. False when not taken.
  bool MoveHighlight(int step);
  bool TakeHighlight();
  // Areas without pictures show the highlight as a bar under them.
  void DrawHighlightMark(int32_t window, const TCmdClickAble& area);
  void RemoveHighlightMark();
  // Skip (Control held, or the mode Tab toggles) and auto mode.
  bool SkipActive() const { return SkipHeld || SkipMode; }
  void SetSkipMode(bool on);
  void SetAutoMode(bool on);
  void ReaderClick();  // any click: auto and skip modes end
  // A message begins: answers whether it is written at once (skipped).
  bool ReaderMessageStarts(const std::string& text);
  void ReaderMessageShown();
  // Choices of window `win` as shown: text, target, text, target, ...
  void ReaderChoicesShown(int32_t win, const std::vector<std::string>& textsAndTargets);
  // While a key wait lasts: ends it for skip or auto mode; answers the
  // milliseconds until it must look again (negative: not before input).
  int32_t ReaderDue();
  // Side files of a menu slot beside the save file: when it was saved and a
  // small picture of MainWindow then, with a fingerprint of the slot so that
  // a slot written since without them shows neither.
  void WriteSlotSideFiles(const std::string& slot);
  void ReadSlotSideFiles(const std::vector<std::string>& slots, std::vector<std::string>& times,
                         std::vector<std::string>& pictures);
  std::string SlotFingerprint(const std::string& slot);
  // F2: the reader's settings dialog; stored at once.
  void MenuReaderSettings();
  // The text speed setting on the waits just set for a message.
  void ApplyTextSpeed(int32_t mode);
  void LoadReaderState();
  void SaveReaderState();
  bool SkipHeld = false;
  bool SkipMode = false;
  bool AutoMode = false;
  TReaderSettings ReaderSettings;
  TReadState ReadState;
  // The quick slot's file beside the save file (CP932).
  std::string QuickSaveFileName() const;

  // Executors: each takes the whole line text.
  void MsgDlg(const std::string& line);
  void SelectDlg(const std::string& line);
  void Graphic(const std::string& line);
  void Music(const std::string& line);
  void Sound(const std::string& line);
  void MusicStop(const std::string& line);
  // Stops a sound effect that plays on its own (before a new one, by a load).
  void SoundStop();
  // The settings switched UseMusic: sets it and starts or stops the music.
  void UseMusicChanged(bool on);
  // The settings changed a volume: applies both to the devices at once.
  void ApplyVolumes();
  void WaitTime(const std::string& line);
  void FlagCtrl(const std::string& line);
  void PageJump(const std::string& line);
  void MouseClick(const std::string& line);
  void ValueCtrl(const std::string& line);
  void StringCtrl(const std::string& line);
  void ClickAble(const std::string& line);
  void ClickAbleClear(const std::string& line);
  void StrInput(const std::string& line);
  void WindowShow(const std::string& line);
  void System(const std::string& line);

  // Menu actions (popup items and the System command's MenuCtrl).
  void RunMenuAction(const std::string& word);
  void MenuDataSave();
  void MenuDataLoad();
  void MenuDocument();
  void MenuConfig();
  void MenuHelp();
  void MenuVersion();
  void MenuExit();

  // Save data.
  void SaveState(const std::string& slot);
  void LoadState(const std::string& slot);
  bool SlotExists(const std::string& slot);  // a slot of any name, as SaveState stored it
  // A slot written into, or replayed from, any document of the save file's form.
  void FillSlot(TTavloFileCtrl& doc, const std::string& slot);
  void LoadSlot(TTavloFileCtrl& doc, const std::string& slot);
  void CompactHistory();
  // Writes SaveDocument to the save file; false (after an error box naming
  // the file) when it cannot be written.
  bool WriteSaveDocument();
  // A text as it is stored in a line of the save file, and back.
  static std::string EncodeSaveText(std::string_view text);
  static std::string DecodeSaveText(std::string_view stored);

  // Media notifications (UI thread).
  void MediaPlayer1Notify(int notifyValue);
  void MediaPlayer2Notify(int notifyValue);

  // State read by the windows, the menu and the tests.
  int32_t WaitState = wsReady;
  bool TimerActive = false;
  bool DocumentAvailable = false;
  bool HelpAvailable = false;
  bool KeyHeld = false;
  bool SelectChange = false;
  std::string CurrentBook;
  std::string CurrentPage;
  int32_t NextLine = 0;
  std::string TitlePath;
  std::string DefaultFont;
  std::string DocumentPath;
  std::string MusicName;
  bool MusicPlaying = false;
  bool SoundPlaying = false;
  int32_t MusicPlaysLeft = 0;
  std::string SaveName;
  int32_t MsgLineWaitNormal = 300;
  int32_t MsgLineWaitFast = 60;
  int32_t MsgLineWaitSlow = 500;
  int32_t MsgCharWaitNormal = 60;
  int32_t MsgCharWaitFast = 20;
  int32_t MsgCharWaitSlow = 120;

 private:
  TPlayerServices Services_;  // outlives the objects made with them

 public:
  // Owned objects.
  TCmdCtrl CmdCtrl;
  TTavloFileCtrl TavloFileCtrl;
  TFlagCtrl Variables;  // the variable store
  TTavloFileCtrl SaveDocument;
  std::unique_ptr<TTrueCanvasCtrl> CanvasCtrl;
  std::unique_ptr<TTavloAccessControl> AccessControl;
  std::unique_ptr<TChangeDisplay> ChangeDisplay;
  std::unique_ptr<TMessageOut> MessageOut;
  std::unique_ptr<TCountDownWindow> TimerWindow;
  std::array<std::unique_ptr<TDisplayWindow>, kWindowCount> Windows;
  std::array<std::vector<std::string>, kWindowCount> WindowHistory;
  std::vector<std::string> CallStack;
  TBacklog Backlog;  // the messages shown, for the reader to read back
  std::unique_ptr<platform::TMediaPlayer> MediaPlayer1;
  std::unique_ptr<platform::TMediaPlayer> MediaPlayer2;

  // The program's windows, desktop and dialogs.
  TPlayerDesktop& Desktop() const { return *Services_.Desktop; }
  TPlayerDialogs& Dialogs() const { return *Services_.Dialogs; }
  const TPlayerOptions& Options() const { return Options_; }
  // Why the player ended ("page-end", "exit", "closed", "open-failed").
  const std::string& EndReason() const { return EndReason_; }
  void EndPlayer(const std::string& reason);

 private:
  void CreateObjects();
  void ReadRegistry();
  void WriteRegistry() const;
  void SetupWindows();
  void PlaceWindows();
  void ReadMessageSettings();
  void LoadCursors();
  // The opening picture read and decoded on a helper thread while the
  // windows are set up, when it can be had that way.
  void PrefetchOpeningPicture();
  // Takes the helper's picture; one it did not load, or has not begun to
  // load, is loaded here, the usual way.
  void ShowOpeningPicture();
  void PrepareDocumentAndHelp();
  void PrepareSaveDocument();
  void RunLine(int32_t commandClass, const std::string& line);
  // One line of a saved state, run as a load replays it.
  void ReplayLine(const std::string& line);
  void ApplyTimeOptions(const std::string& line);
  void WatchCountDown();
  // Autoplay and snapshots at every wait.
  void OnWaitEntered();
  int32_t AutoplayDue();
  int32_t NextWakeWhileWaiting();

  TPlayerOptions Options_;
  // The helper loading the opening picture; joined when the engine goes.
  std::unique_ptr<TOpeningPrefetch> OpeningPrefetch_;
  std::string EndReason_;
  bool Created_ = false;
  bool TitleOpened_ = false;  // a title opened: its settings file is written at the end
  bool InStep_ = false;
  int32_t SnapshotCount_ = 0;
  uint32_t WaitEnteredTick_ = 0;
  int32_t LastWaitState_ = wsReady;
  int32_t AutoplayAreaCursor_ = 0;
  int32_t Highlight_ = -1;  // over all windows' areas, in window order
  uint32_t HighlightWait_ = 0;  // the wait it belongs to (its start tick)
  std::string MessagePosition_;  // of the message shown last
  bool MessageUnread_ = false;
  int32_t MessageChars_ = 0;
  int32_t ChoiceWindow_ = -1;
  std::vector<std::string> Choices_;  // as shown last, for reading aloud
  // The highlight's mark under an area without pictures, and what it covered.
  int32_t MarkWindow_ = -1;
  int32_t MarkX_ = 0, MarkY_ = 0, MarkW_ = 0, MarkH_ = 0;
  std::vector<uint32_t> MarkCovered_;
};

}  // namespace tavlo::player
