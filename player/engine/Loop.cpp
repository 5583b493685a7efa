// The interpreter loop: one line per idle call, the wait states, the
// "/TIME" and "/TIMEHIDE" count-down, the cursor rule and the jumps that
// clickable areas make.
#include <exception>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/IntConv.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "platform/Trace.h"

namespace tavlo::player {

using platform::Trace;

namespace {

// The line position as the trace writes it: book/page:index.
std::string Position(const std::string& book, const std::string& page, int32_t index) {
  return book + "/" + page + ":" + platform::IntToStr(index);
}

}  // namespace

void TfrmMain::WatchCountDown() {
  if (!TimerWindow->Test()) return;
  TimerWindow->UpdateDisplay();
  if (!TimerWindow->Expired) return;
  WaitState = wsReady;
  TimerWindow->Hide();
  for (int i = 0; i < kWindowCount; ++i) {
    if (!Windows[i]->SelectionActive) continue;
    Windows[i]->ClearAreasAndShow();
  }
}

int32_t TfrmMain::IdleStep() {
  // Message pumping inside an executor must not run another line.
  if (InStep_ || !Created_) return -1;
  if (platform::Terminated()) return -1;

  WatchCountDown();
  if (WaitState != wsReady) {
    OnWaitEntered();
    return NextWakeWhileWaiting();
  }

  InStep_ = true;
  TimerWindow->Stop();
  TimerActive = false;
  WaitState = wsBusy;
  LastWaitState_ = wsBusy;

  const int32_t count = TavloFileCtrl.GetPageLineCount(CurrentBook, CurrentPage);
  if (NextLine >= count) {
    EndPlayer("page-end");
    InStep_ = false;
    return -1;
  }

  const int32_t index = NextLine;
  const std::string line = TavloFileCtrl.GetPageLine(CurrentBook, CurrentPage, index);
  const int32_t commandClass = TCmdCtrl::Classify(line);
  NextLine = NextLine + 1;
  TimerWindow->Hide();
  TimerWindow->Stop();

  bool held = false;
  try {
    held = Variables.EvaluateCondition(line);
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
  }
  if (Trace::Enabled())
    Trace::Event({"LINE", Position(CurrentBook, CurrentPage, index), held ? "held" : "skipped", line});

  bool completed = true;
  try {
    if (held) RunLine(commandClass, line);
    ApplyTimeOptions(line);
  } catch (const std::exception& e) {
    // A field that does not convert cuts the step short; the script goes on.
    platform::ShowError(e.what());
    completed = false;
  }
  if (!completed && WaitState == wsBusy) WaitState = wsReady;
  if (WaitState == wsBusy && !platform::Terminated()) WaitState = wsReady;
  UpdateCursor();
  InStep_ = false;
  if (WaitState == wsReady) return 0;
  OnWaitEntered();
  return NextWakeWhileWaiting();
}

// While a wait lasts the loop sleeps until input, the next change of a
// running count-down's disc, or the moment autoplay acts. A wait guarded by
// a count-down ends by itself, so autoplay leaves it to run its course.
int32_t TfrmMain::NextWakeWhileWaiting() {
  if (TimerWindow->Running) return TimerWindow->NextRedrawIn();
  const int32_t reader = ReaderDue();
  if (reader >= 0) return reader;
  return AutoplayDue();
}

void TfrmMain::RunLine(int32_t commandClass, const std::string& line) {
  switch (commandClass) {
    case ccMsgDlg: MsgDlg(line); break;
    case ccGraphic: Graphic(line); break;
    case ccMusic: Music(line); break;
    case ccSound: Sound(line); break;
    case ccMusicStop: MusicStop(line); break;
    case ccWaitTime: WaitTime(line); break;
    case ccFlagCtrl: FlagCtrl(line); break;
    case ccSelectDlg: SelectDlg(line); break;
    case ccPageJump: PageJump(line); break;
    case ccMouseClick: MouseClick(line); break;
    case ccValueCtrl: ValueCtrl(line); break;
    case ccStringCtrl: StringCtrl(line); break;
    case ccClickAble: ClickAble(line); break;
    case ccClickAbleClear: ClickAbleClear(line); break;
    case ccStrInput: StrInput(line); break;
    case ccWindowShow: WindowShow(line); break;
    case ccSystem: System(line); break;
    default: break;  // comments and unknown words run nothing
  }
}

void TfrmMain::ApplyTimeOptions(const std::string& line) {
  const TOptParam options = TCmdCtrl::ParseOptions(line);
  if (options.Time > 0) {
    TimerWindow->Duration = options.Time;
    TimerWindow->Start();
    TimerWindow->Show();
    TimerActive = true;
  } else if (options.TimeHide > 0) {
    TimerWindow->Duration = options.TimeHide;
    TimerWindow->Start();
    TimerActive = true;
  }
}

void TfrmMain::UpdateCursor() {
  if (TimerActive) Desktop().SetScreenCursor(crTimeCount);
  else if (WaitState == wsKeyWait || WaitState == wsMessage) Desktop().SetScreenCursor(crKeyWait);
  else Desktop().SetScreenCursor(crNormal);
}

void TfrmMain::SetCursorSlot(int slot) { Desktop().SetScreenCursor(slot); }

void TfrmMain::JumpTo(const std::string& book, const std::string& page) {
  CurrentBook = book;
  CurrentPage = page;
  NextLine = 0;
  WaitState = wsReady;
}

void TfrmMain::CallTo(const std::string& book, const std::string& page) {
  TCmdPageJump back;
  back.Book = CurrentBook;
  back.Page = CurrentPage;
  back.Line = NextLine;
  CallStack.push_back(TCmdCtrl::BuildPageJump(back));
  JumpTo(book, page);
}

void TfrmMain::EndPlayer(const std::string& reason) {
  if (EndReason_.empty()) {
    EndReason_ = reason;
    if (Trace::Enabled()) Trace::Event({"END", reason});
  }
  platform::Terminate();
}

void TfrmMain::MainWindowClosed() {
  WaitState = wsEnded;
  EndPlayer("closed");
}

void TfrmMain::MainWindowMoved(int left, int top) {
  for (int i = 1; i < kWindowCount; ++i) {
    Windows[i]->MainLeft = left;
    Windows[i]->MainTop = top;
    Windows[i]->FollowMain();
  }
  TimerWindow->MainLeft = left;
  TimerWindow->MainTop = top;
  TimerWindow->FollowMain();
}

}  // namespace tavlo::player
