// Reader comforts reached by keys of their own and by the popup menu's reading
// section: quick save and load into a slot kept in a file beside the save
// file, and screenshots of the windows.
// They never touch the title's save file or trace a line of the title.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "player/engine/ReaderFiles.h"
#include "platform/EventPump.h"
#include "platform/Trace.h"
#include "platform/VirtualKeys.h"
#include "player/text/MsgView3.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

// The book name QuickSave writes its slot under and QuickLoad looks for. Both must use the same
// one: with a changed name, quick saves already on disk would be taken for missing.
constexpr const char* kQuickSlot = "QuickSave";

// The keys as the F1 list shows them (UTF-8 here, CP932 when shown).
constexpr const char* kHelpText =
    "Click / Space / Enter / ホイール下\t進む\n"
    "PageUp / ホイール上\tバックログ (Escape・右クリック・末尾でホイール下で閉じる)\n"
    "Ctrl (押している間) / Tab\tスキップ (既読のみ・選択肢で止まる)\n"
    "A\tオートモード (クリックかキーで止まる)\n"
    "↑ / ↓ / Tab, Enter\t選択肢を選ぶ\n"
    "F5 / F9\tクイックセーブ / クイックロード\n"
    "F12\tスクリーンショット\n"
    "F1\tこの一覧\n"
    "F2\tリーダー設定\n"
    "右クリック\tメニュー (リーダー機能: 上と同じ操作)";

// Points at one area by the index of its window in Windows and its number within that window.
// Highlight_ is a position in the list AreasOf builds from these, not an area number.
struct TAreaRef {
  int32_t Window;
  int32_t Index;
};

// The areas of the visible windows, in window order.
std::vector<TAreaRef> AreasOf(TfrmMain& main) {
  std::vector<TAreaRef> refs;
  for (int32_t w = 0; w < kWindowCount; ++w) {
    TDisplayWindow& window = *main.Windows[w];
    if (!window.Visible()) continue;
    TCmdClickAble area;
    // GetLastArea is inclusive, and numbers for which GetArea finds nothing are left out, so list
    // positions and area numbers can differ: a window 2 with areas 0 and 3 yields {2,0} and {2,3}.
    for (int32_t k = 0; k <= window.GetLastArea(); ++k)
      if (window.GetArea(k, area)) refs.push_back({w, k});
  }
  return refs;
}

// The reader's keys that stand for an action of the popup menu's reading
// section. Tab moves the highlight while a click is awaited.
std::optional<TReaderAction> ActionOfKey(int key, bool clickWait) {
  switch (key) {
    case platform::kKeyA: return TReaderAction::AutoMode;
    // With no action for Tab during a click wait, ReaderKey goes on to its second switch, which
    // moves the highlight.
    case platform::kKeyTab: return clickWait ? std::nullopt : std::optional(TReaderAction::SkipMode);
    case platform::kKeyPageUp: return TReaderAction::Backlog;
    case platform::kKeyF1: return TReaderAction::KeyList;
    case platform::kKeyF2: return TReaderAction::Settings;
    case platform::kKeyF5: return TReaderAction::QuickSave;
    case platform::kKeyF9: return TReaderAction::QuickLoad;
    case platform::kKeyF12: return TReaderAction::Screenshot;
    default: return std::nullopt;
  }
}

// A popup menu is open in one of the windows.
bool PopupMenuOpen(const TfrmMain& main) {
  for (const auto& window : main.Windows)
    if (window->PopupMenuVisible()) return true;
  return false;
}

}  // namespace

// Returns true when the key has been dealt with here, false to leave it to the caller. Keys that
// stand for a menu action are tried first, then the highlight keys. A key whose handling throws
// counts as dealt with, after the error is shown.
bool TfrmMain::ReaderKey(int key) {
  // Called from a window's event handler: nothing may escape from here.
  try {
    if (key == platform::kKeyControl) {
      // Only the press is noted here. The release is found by asking ControlKeyHeld, in
      // ReaderMessageStarts and ReaderDue, which then clear SkipHeld. Ctrl returns before the line
      // that ends auto mode, so it leaves that mode on.
      SkipHeld = true;
      if (WaitState == wsMessage && (ReaderSettings.SkipUnreadToo || !MessageUnread_)) UserPress();
      return false;
    }
    if (const std::optional<TReaderAction> action = ActionOfKey(key, WaitState == wsClickWait)) {
      ReaderAction(*action);
      return true;
    }
    // Runs before the switch, so even a key that ends up returning false stops auto mode.
    SetAutoMode(false);  // any other key ends auto mode
    switch (key) {
      case platform::kKeyUp: return MoveHighlight(-1);
      case platform::kKeyDown:
      case platform::kKeyTab: return MoveHighlight(1);
      case platform::kKeyReturn: return TakeHighlight();
      default: return false;
    }
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
  }
  return true;
}

void TfrmMain::ReaderAction(TReaderAction action) {
  // Called from a window's event handler: nothing may escape from here.
  try {
    // The auto mode action is exempt because its case toggles AutoMode: switched off beforehand,
    // the toggle could only ever switch it on.
    if (action != TReaderAction::AutoMode) SetAutoMode(false);  // as any other key or choice
    switch (action) {
      case TReaderAction::Backlog: Desktop().OpenBacklogView(Backlog); break;
      case TReaderAction::SkipMode: SetSkipMode(!SkipMode); break;
      case TReaderAction::AutoMode: SetAutoMode(!AutoMode); break;
      case TReaderAction::QuickSave: QuickSave(); break;
      case TReaderAction::QuickLoad: QuickLoad(); break;
      case TReaderAction::Screenshot: TakeScreenshot(); break;
      case TReaderAction::Settings: MenuReaderSettings(); break;
      case TReaderAction::KeyList: Desktop().ToggleReaderHelp(platform::Sj(kHelpText)); break;
    }
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
  }
}

void TfrmMain::InstallReaderInput() {
  // Both callbacks hold a bare this, so the desktop must not call them once this object is gone.
  Desktop().WatchMainWindowWheel([this](int steps) { ReaderWheel(steps); }, [this] { ReaderClick(); });
}

void TfrmMain::MenuReaderSettings() {
  // The dialog edits a copy. When it is dismissed without acceptance, the function returns before
  // anything is copied back and the settings stay as they were.
  TReaderSettingsView view;
  view.TextSpeedPercent = ReaderSettings.TextSpeedPercent;
  view.AutoBaseMs = ReaderSettings.AutoBaseMs;
  view.AutoPerCharMs = ReaderSettings.AutoPerCharMs;
  view.SkipUnreadToo = ReaderSettings.SkipUnreadToo;
  view.ReadAloud = ReaderSettings.ReadAloud;
  view.KeysText = platform::Sj(kHelpText);
  if (!Dialogs().ExecuteReaderSettings(view)) return;
  ReaderSettings.TextSpeedPercent = view.TextSpeedPercent;
  ReaderSettings.AutoBaseMs = view.AutoBaseMs;
  ReaderSettings.AutoPerCharMs = view.AutoPerCharMs;
  ReaderSettings.SkipUnreadToo = view.SkipUnreadToo;
  ReaderSettings.ReadAloud = view.ReadAloud;
  // Speech may still be running from before the setting was turned off, and no later step here
  // would end it.
  if (!ReaderSettings.ReadAloud) Desktop().StopSpeaking();
  const std::string path = ReaderConfigFolder() + "/reader.ini";
  // The new settings are already in force at this point; a failed save costs only their survival
  // to the next start, and the reader is told so.
  if (!ReaderSettings.Save(path))
    platform::ShowError(platform::Sj("リーダー設定を保存できませんでした\n") + platform::Utf8ToCp932(path));
}

// Scales MessageOut's waits in place by the reader's text speed. It must run once after each time
// the waits are set from the script, since a second run would scale the already scaled values.
void TfrmMain::ApplyTextSpeed(int32_t mode) {
  // Only the modes whose waits were just set from the script's own.
  if (mode != mmLineKeyWait && mode != mmLineScroll && mode != mmCharKeyWait && mode != mmCharScroll)
    return;
  const int32_t percent = ReaderSettings.TextSpeedPercent;
  // At 100 there is nothing to change, and a percentage of zero or less cannot serve as the
  // divisor below.
  if (percent == 100 || percent <= 0) return;
  // A higher percentage means shorter waits: a wait of 30 becomes 15 at 200 and 60 at 50. The
  // product is formed in 64 bits so that a long wait does not overflow, and fractions are dropped.
  auto scaled = [percent](int32_t wait) { return static_cast<int32_t>(int64_t{wait} * 100 / percent); };
  MessageOut->NormalWait = scaled(MessageOut->NormalWait);
  MessageOut->FastWait = scaled(MessageOut->FastWait);
  MessageOut->SlowWait = scaled(MessageOut->SlowWait);
  MessageOut->CurrentWait = scaled(MessageOut->CurrentWait);
  MessageOut->InitialWait = scaled(MessageOut->InitialWait);
}

// The settings file is the same for every title, while the read state's file is chosen from
// TitlePath, which therefore has to be set before this is called.
void TfrmMain::LoadReaderState() {
  ReaderSettings.Load(ReaderConfigFolder() + "/reader.ini");
  ReadState.Load(TReadState::FileFor(ReaderDataFolder(), TitlePath));
}

void TfrmMain::SaveReaderState() {
  if (!ReadState.Save())
    std::fprintf(stderr, "TavloRun: the read state was not saved\n");
}

namespace {

void ShowModes(TPlayerDesktop& desktop, bool skip, bool autoMode) {
  // Skip mode takes precedence: with both modes on, only SKIP is shown, and AUTO appears once skip
  // mode ends.
  if (skip) desktop.ShowReaderMark("SKIP");
  else if (autoMode) desktop.ShowReaderMark("AUTO");
  else desktop.ShowReaderMark("");
}

}  // namespace

void TfrmMain::SetSkipMode(bool on) {
  SkipMode = on;
  ShowModes(Desktop(), SkipMode, AutoMode);
}

void TfrmMain::SetAutoMode(bool on) {
  // Many keys, actions and clicks call this with false just in case; the early return keeps them
  // from setting the mark again each time.
  if (AutoMode == on) return;
  AutoMode = on;
  ShowModes(Desktop(), SkipMode, AutoMode);
}

// A click ends both modes. The highlight bar is taken away first, while the click wait it was
// drawn in may still be current, because RemoveHighlightMark puts the covered pixels back only
// during that wait.
void TfrmMain::ReaderClick() {
  RemoveHighlightMark();
  SetAutoMode(false);
  if (SkipMode) SetSkipMode(false);
}

// Prepares the state the rest of the reader code uses for this message: its position, whether it
// is unread and its length. Returns true when the message is to be skipped, in which case it is
// not read aloud. Has to come before ReaderMessageShown, which marks the position set here.
bool TfrmMain::ReaderMessageStarts(const std::string& text) {
  // The key under which the read state knows the message: book B, page P and a NextLine of 13 give
  // "B/P:12". A different format would make messages already read count as unread.
  MessagePosition_ = CurrentBook + "/" + CurrentPage + ":" + std::to_string(NextLine - 1);
  MessageUnread_ = !ReadState.IsRead(MessagePosition_);
  MessageChars_ = 0;
  // Counts characters, not bytes, since auto mode's delay is set per character: one ASCII letter
  // followed by a two-byte character is three bytes but counts as 2.
  for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) ++MessageChars_;
  if (SkipHeld && !Desktop().ControlKeyHeld()) SkipHeld = false;
  if (SkipActive() && (ReaderSettings.SkipUnreadToo || !MessageUnread_)) return true;
  if (SkipMode) SetSkipMode(false);  // skipping stops at what was never read
  if (ReaderSettings.ReadAloud) Desktop().Speak(text);
  return false;
}

void TfrmMain::ReaderChoicesShown(int32_t win, const std::vector<std::string>& textsAndTargets) {
  ChoiceWindow_ = win;
  Choices_.clear();
  std::string spoken;
  // Texts and targets alternate, hence the step of two: {"Yes", "p1", "No", "p2"} leaves Yes and
  // No in Choices_. MoveHighlight later looks a text up there by its area number.
  for (size_t i = 0; i < textsAndTargets.size(); i += 2) {
    Choices_.push_back(textsAndTargets[i]);
    spoken += textsAndTargets[i] + platform::Sj("。");
  }
  if (ReaderSettings.ReadAloud) Desktop().Speak(spoken);
}

// MessageUnread_ was settled when the message started and is not touched here, so a message on its
// first showing still counts as unread for skipping during the key wait that follows.
void TfrmMain::ReaderMessageShown() { ReadState.MarkRead(MessagePosition_); }

// Tells the loop when to look again: 0 when the wait has just been ended here, -1 when there is
// nothing to time, otherwise the number of milliseconds until the next call is due.
int32_t TfrmMain::ReaderDue() {
  if (WaitState == wsClickWait) {
    // The reader decides at choices and areas.
    if (SkipMode) SetSkipMode(false);
    return -1;
  }
  if (WaitState != wsKeyWait) return -1;
  // Skip and auto mode hold while the reader is in a popup menu; the input
  // that closes it wakes the loop.
  if (PopupMenuOpen(*this)) return -1;
  if (SkipHeld && !Desktop().ControlKeyHeld()) SkipHeld = false;
  if (SkipActive()) {
    if (ReaderSettings.SkipUnreadToo || !MessageUnread_) {
      WaitState = wsReady;
      LastWaitState_ = wsReady;
      return 0;
    }
    SetSkipMode(false);
  }
  // This also comes before the auto mode check, so holding Ctrl at an unread message keeps auto
  // mode from moving on.
  if (SkipHeld) return 50;  // look again for the key's release
  if (!AutoMode) return -1;
  // With a base of 1000 ms, 50 ms per character and 20 characters the delay is 2000 ms; called
  // after 1500 ms, this returns 500.
  const int64_t delay = static_cast<int64_t>(ReaderSettings.AutoBaseMs) +
                        static_cast<int64_t>(ReaderSettings.AutoPerCharMs) * MessageChars_;
  const auto waited = static_cast<int64_t>(platform::GetTickCount() - WaitEnteredTick_);
  // The cap of 600000 ms keeps the result within int32_t. A longer delay is not cut short: the
  // next call works out what remains.
  if (waited < delay) return static_cast<int32_t>(std::min<int64_t>(delay - waited, 600000));
  WaitState = wsReady;
  LastWaitState_ = wsReady;
  return 0;
}

void TfrmMain::ReaderWheel(int steps) {
  if (steps > 0) {
    Desktop().OpenBacklogView(Backlog);
    return;
  }
  // Down: as a left click away from any area.
  if (WaitState == wsMessage) {
    // Press and release go together, so that no press is left standing without its release.
    UserPress();
    UserRelease();
  } else if (WaitState == wsKeyWait) {
    WaitState = wsReady;
  }
  UpdateCursor();
}

// Moves the highlight by step through the areas of all visible windows, wrapping at both ends.
// Returns false when no click wait is on or there are no areas, which leaves the key to the
// caller.
bool TfrmMain::MoveHighlight(int step) {
  if (WaitState != wsClickWait) return false;
  const std::vector<TAreaRef> areas = AreasOf(*this);
  if (areas.empty()) return false;
  const auto count = static_cast<int32_t>(areas.size());
  // Highlight_ belongs to the click wait whose entry tick is in HighlightWait_. In a later wait,
  // or when the list has become shorter, the old position means nothing and the move starts
  // afresh.
  const bool fresh = HighlightWait_ != WaitEnteredTick_ || Highlight_ < 0 || Highlight_ >= count;
  // Must come before HighlightWait_ is updated below. Otherwise a bar left from an earlier wait
  // would pass for a current one, and its old pixels would be pasted over the newly drawn window.
  RemoveHighlightMark();
  if (!fresh) Windows[areas[Highlight_].Window]->DrawArea(areas[Highlight_].Index, 1, true);
  // Without a highlight the first area counts as the current one.
  Highlight_ = ((fresh ? 0 : Highlight_) + step + count) % count;
  HighlightWait_ = WaitEnteredTick_;
  const TAreaRef now = areas[Highlight_];
  Windows[now.Window]->DrawArea(now.Index, 2, true);
  TCmdClickAble shown;
  // An area without images of its own would look no different when highlighted, so it gets a bar
  // instead.
  if (Windows[now.Window]->GetArea(now.Index, shown) && shown.ImageCount == 0)
    DrawHighlightMark(now.Window, shown);
  // Choices_ holds texts only for the window of the last choices shown; areas of other windows, or
  // numbers beyond the list, are not spoken.
  if (ReaderSettings.ReadAloud && now.Window == ChoiceWindow_ &&
      static_cast<size_t>(now.Index) < Choices_.size())
    Desktop().Speak(Choices_[now.Index]);
  return true;
}

bool TfrmMain::TakeHighlight() {
  // A highlight counts only in the click wait it was made in, so Enter cannot take a position left
  // over from an earlier one.
  if (WaitState != wsClickWait || HighlightWait_ != WaitEnteredTick_ || Highlight_ < 0) return false;
  const std::vector<TAreaRef> areas = AreasOf(*this);
  if (Highlight_ >= static_cast<int32_t>(areas.size())) return false;
  const TAreaRef ref = areas[Highlight_];
  // The bar and the highlight are cleared before the click is passed on, as the click may end this
  // wait, after which the covered pixels would no longer be put back.
  RemoveHighlightMark();
  Highlight_ = -1;
  TCmdClickAble area;
  TDisplayWindow& window = *Windows[ref.Window];
  if (!window.GetArea(ref.Index, area)) return false;
  // Taken as a click at the area's centre.
  window.imgScreenMouseDown(1, (area.Options.PosLeft + area.Options.PosRight) / 2,
                            (area.Options.PosTop + area.Options.PosBottom) / 2);
  return true;
}

namespace {

// The pages of a slot that go into its fingerprint. Names and order are hashed too, so any change
// to this list makes the dates and pictures of existing slots disappear until they are saved
// again.
constexpr const char* kSlotPages[] = {"MainWindow",  "MessageWindow", "SelectWindow",  "UserWindow1",
                                      "UserWindow2", "UserWindow3",   "SettingList",   "ValueFlagList",
                                      "StringFlagList", "StackList",  "ClickAbleList"};

// Side files sit beside the save file: for save file "a.sav" and slot "S1" the base is "a.sav.S1",
// to which callers add ".png" or ".txt".
std::string SideFileBase(const std::string& saveFile, const std::string& slot) {
  return platform::ToNativePath(saveFile) + "." + platform::ToNativePath(slot);
}

}  // namespace

// Hashes the slot's entry in SaveList and the lines of its pages as SaveDocument now holds them,
// and returns 16 hex digits, or an empty string when the slot does not exist. Comparing two
// results shows whether the slot has been rewritten in between.
std::string TfrmMain::SlotFingerprint(const std::string& slot) {
  if (!SaveDocument.BookExists(slot)) return {};
  uint64_t hash = 1469598103934665603ull;
  auto add = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    // Closes each string with a byte of its own, so that "ab", "c" and "a", "bc" give different
    // hashes.
    hash ^= 0xFF;
    hash *= 1099511628211ull;
  };
  add(SaveDocument.ReadHeadValue("SaveList", slot, ""));
  for (const char* page : kSlotPages) {
    // The name goes in even when the page is missing, so the same lines under another page change
    // the result.
    add(page);
    if (!SaveDocument.PageExists(slot, page)) continue;
    const int32_t count = SaveDocument.GetPageLineCount(slot, page);
    for (int32_t i = 0; i < count; ++i) add(SaveDocument.GetPageLine(slot, page, i));
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Call this once SaveDocument holds the slot's new contents, because the fingerprint stored in the
// text file is taken from there.
void TfrmMain::WriteSlotSideFiles(const std::string& slot) {
  const std::string fingerprint = SlotFingerprint(slot);
  if (fingerprint.empty()) return;
  const std::string base = SideFileBase(AccessControl->GetSaveFileName(), slot);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string picture = base + ".png";
  // If either step fails the picture is removed, including one left from an earlier save, which
  // the new fingerprint would otherwise present as belonging to this slot.
  if (!Windows[0]->SaveSnapshot(picture) || !Desktop().ShrinkPng(picture, 160, 120))
    std::remove(picture.c_str());
  const std::string info = std::string("Saved=") + stamp + "\nSlot=" + fingerprint + "\n";
  if (!platform::WriteFileAtomically(platform::FromNativePath(base + ".txt"), info))
    std::fprintf(stderr, "TavloRun: the slot's date was not kept\n");
}

void TfrmMain::ReadSlotSideFiles(const std::vector<std::string>& slots, std::vector<std::string>& times,
                                 std::vector<std::string>& pictures) {
  // Both results run parallel to slots; an entry left empty means that there is no date or picture
  // to show.
  times.assign(slots.size(), {});
  pictures.assign(slots.size(), {});
  for (size_t i = 0; i < slots.size(); ++i) {
    const std::string base = SideFileBase(AccessControl->GetSaveFileName(), slots[i]);
    const std::optional<std::string> info = platform::ReadWholeFile(platform::FromNativePath(base + ".txt"));
    if (!info) continue;
    std::string saved, fingerprint;
    std::istringstream lines(*info);
    for (std::string line; std::getline(lines, line);) {
      // The prefixes and their lengths, 6 and 5, must match what WriteSlotSideFiles writes.
      if (line.rfind("Saved=", 0) == 0) saved = line.substr(6);
      else if (line.rfind("Slot=", 0) == 0) fingerprint = line.substr(5);
    }
    // A slot written since (by a program that keeps no side files) shows neither.
    if (fingerprint.empty() || fingerprint != SlotFingerprint(slots[i])) continue;
    times[i] = saved;
    std::error_code error;
    // The overload with an error code reports an unreadable path as false instead of throwing.
    if (std::filesystem::is_regular_file(base + ".png", error)) pictures[i] = base + ".png";
  }
}

void TfrmMain::DrawHighlightMark(int32_t window, const TCmdClickAble& area) {
  platform::Surface& image = Windows[window]->Image();
  constexpr int32_t kBar = 2;
  // The bar is cut to the image: an area from -10 to 50 gets a bar from 0 to 50. One lying wholly
  // outside leaves right <= x and is not marked.
  const int32_t x = std::max(0, area.Options.PosLeft);
  const int32_t right = std::min(image.Width(), area.Options.PosRight);
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires,
  // when the image is lower than the bar.
  const int32_t y = std::clamp(area.Options.PosBottom - kBar, 0, std::max(0, image.Height() - kBar));
  if (right <= x || image.Height() < kBar) return;
  MarkWindow_ = window;
  MarkX_ = x;
  MarkY_ = y;
  MarkW_ = right - x;
  MarkH_ = kBar;
  MarkCovered_.assign(static_cast<size_t>(MarkW_) * MarkH_, 0);
  std::vector<uint32_t*> rows;
  for (int32_t j = 0; j < MarkH_; ++j) rows.push_back(MarkCovered_.data() + static_cast<size_t>(j) * MarkW_);
  // The pixels have to be fetched before the fill, as RemoveHighlightMark restores the window from
  // this copy alone.
  image.GetPixels(MarkX_, MarkY_, MarkW_, MarkH_, rows.data());
  image.FillRect(MarkX_, MarkY_, MarkW_, MarkH_, 0x0080FF);
  image.Repaint();
}

void TfrmMain::RemoveHighlightMark() {
  if (MarkWindow_ < 0) return;
  const int32_t window = MarkWindow_;
  // Forgotten before the checks, so that whichever way this returns, a second call does nothing.
  MarkWindow_ = -1;
  // A wait since then has drawn the window anew.
  if (HighlightWait_ != WaitEnteredTick_ || WaitState != wsClickWait) return;
  platform::Surface& image = Windows[window]->Image();
  // The image may have become smaller since the bar was drawn, and the saved rectangle would then
  // reach past its edge.
  if (image.Width() < MarkX_ + MarkW_ || image.Height() < MarkY_ + MarkH_) return;
  std::vector<const uint32_t*> rows;
  for (int32_t j = 0; j < MarkH_; ++j) rows.push_back(MarkCovered_.data() + static_cast<size_t>(j) * MarkW_);
  image.PutPixels(MarkX_, MarkY_, MarkW_, MarkH_, rows.data());
  image.Repaint();
}

std::string TfrmMain::QuickSaveFileName() const {
  return QuickSaveFileFor(AccessControl->GetSaveFileName());
}

void TfrmMain::QuickSave() {
  if (!MenuStateForPopup().SaveEnabled) {
    Desktop().ShowReaderNotice(platform::Sj("今はクイックセーブできません"));
    return;
  }
  // A fresh document each time, so the file holds just this one slot and a new quick save replaces
  // the last.
  TTavloFileCtrl doc;
  doc.Clear();
  doc.WriteHeadValue("Tavlo", "FileType", "TVL21SAVE");
  // The slot is written from compacted histories, as a menu save does, but
  // the histories themselves stay as they are.
  const auto histories = WindowHistory;
  CompactHistory();
  FillSlot(doc, kQuickSlot);
  // Put back before the file is written, so a failed write cannot leave the game with compacted
  // histories.
  WindowHistory = histories;
  const std::string path = QuickSaveFileName();
  try {
    doc.SaveToFile(path);
  } catch (const std::exception&) {
    platform::ShowError(platform::Sj("クイックセーブのファイルに書き込めませんでした\n") + path);
    return;
  }
  Desktop().ShowReaderNotice(platform::Sj("クイックセーブしました"));
}

void TfrmMain::QuickLoad() {
  if (!MenuStateForPopup().LoadEnabled) {
    Desktop().ShowReaderNotice(platform::Sj("今はクイックロードできません"));
    return;
  }
  const std::string path = QuickSaveFileName();
  TTavloFileCtrl doc;
  try {
    // A missing file simply leaves doc empty; the BookExists check below then answers for both a
    // missing and an unreadable file.
    if (platform::FileExists(path)) doc.LoadFromFile(path);
  } catch (const std::exception&) {
    doc.Clear();  // an unreadable file is a missing quick slot
  }
  if (!doc.BookExists(kQuickSlot)) {
    Desktop().ShowReaderNotice(platform::Sj("クイックセーブがありません"));
    return;
  }
  if (platform::Trace::Enabled()) platform::Trace::Event({"LOAD", kQuickSlot});
  LoadSlot(doc, kQuickSlot);
  Desktop().ShowReaderNotice(platform::Sj("クイックロードしました"));
  UpdateCursor();
}

void TfrmMain::TakeScreenshot() {
  const std::string folder = ScreenshotFolder();
  if (!platform::MakeFolders(folder)) {
    platform::ShowError(platform::Sj("スクリーンショットのフォルダを作れませんでした\n") + platform::Utf8ToCp932(folder));
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string stem = TitleStem(TitlePath);
  std::string name = ScreenshotName(stem, local);
  std::error_code error;
  // Pictures taken within the same second would share a name, so numbers from 1 to 999 are tried
  // until one is free. An error while looking counts as not existing and ends the search.
  for (int extra = 1; std::filesystem::exists(folder + "/" + name, error) && extra < 1000; ++extra)
    name = ScreenshotName(stem, local, extra);
  const std::string path = folder + "/" + name;
  std::vector<const TDisplayWindow*> windows;
  // Plain pointers lent for the call below; Windows keeps ownership.
  for (const auto& window : Windows) windows.push_back(window.get());
  if (!Desktop().SaveWindowsPicture(windows, path)) {
    platform::ShowError(platform::Sj("スクリーンショットを書き込めませんでした\n") + platform::Utf8ToCp932(path));
    return;
  }
  Desktop().ShowReaderNotice(platform::Sj("スクリーンショット: ") + platform::Utf8ToCp932(name));
}

}  // namespace tavlo::player
