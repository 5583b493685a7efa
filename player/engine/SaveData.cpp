// Save data: slots of the save file hold the command lines that rebuild the
// windows, the engine settings, the variables, the call stack and the
// clickable areas; a load replays them through the ordinary executors.
#include <array>
#include <exception>

#include "platform/Cp932.h"
#include "platform/IntConv.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "player/text/MsgView3.h"
#include "platform/Trace.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

constexpr std::array<const char*, kWindowCount> kWindowPages = {
    "MainWindow", "MessageWindow", "SelectWindow", "UserWindow1", "UserWindow2", "UserWindow3"};
constexpr const char* kSettingList = "SettingList";
constexpr const char* kValueFlagList = "ValueFlagList";
constexpr const char* kStringFlagList = "StringFlagList";
constexpr const char* kStackList = "StackList";
constexpr const char* kClickAbleList = "ClickAbleList";
constexpr const char* kSaveList = "SaveList";
constexpr int kMenuSlots = 10;

// DEL is neither a lead nor a trail byte of CP932, so it never occurs
// inside a double-byte character.
constexpr char kEscape = '\x7F';

std::string MenuSlot(int n) { return "SaveData" + platform::IntToStr(n); }

// A slot name as the save file holds it: the name of the slot's book and its
// key in "SaveList". The bytes that would cut a book name or a key short or
// break its line are escaped with DEL, as texts are: "/" DEL "s", a double
// quote DEL "q", "=" DEL "e", CR DEL "r", LF DEL "n", DEL DEL DEL; the empty
// name is DEL "0". None of them occurs inside a double-byte character, and
// any other name (the menu slots among them) is stored as it is.
std::string StoredSlotName(std::string_view slot) {
  if (slot.empty()) return std::string{kEscape, '0'};
  std::string stored;
  stored.reserve(slot.size());
  for (const char c : slot) {
    char code = 0;
    switch (c) {
      case '/': code = 's'; break;
      case '"': code = 'q'; break;
      case '=': code = 'e'; break;
      case '\r': code = 'r'; break;
      case '\n': code = 'n'; break;
      case kEscape: code = kEscape; break;
      default: break;
    }
    if (code != 0) {
      stored += kEscape;
      stored += code;
    } else {
      stored += c;
    }
  }
  return stored;
}

// Adds an empty page (without the placeholder line every new page gets).
void AddEmptyPage(TTavloFileCtrl& doc, const std::string& book, const std::string& page) {
  doc.AddPage(book, page);
  doc.DeletePageLine(book, page, 0);
}

void AppendLine(TTavloFileCtrl& doc, const std::string& book, const std::string& page,
                const std::string& text) {
  doc.AppendPageLine(book, page);
  doc.SetPageLine(book, page, doc.GetPageLineCount(book, page) - 1,
                  TfrmMain::EncodeSaveText(text));
}

void AppendLines(TTavloFileCtrl& doc, const std::string& book, const std::string& page,
                 const std::vector<std::string>& lines) {
  for (const std::string& line : lines) AppendLine(doc, book, page, line);
}

// The lines of a page as they were before they were stored; none for a
// page the slot does not have.
std::vector<std::string> PageLines(TTavloFileCtrl& doc, const std::string& book,
                                   const std::string& page) {
  std::vector<std::string> lines;
  if (!doc.PageExists(book, page)) return lines;
  const int32_t count = doc.GetPageLineCount(book, page);
  for (int32_t i = 0; i < count; ++i)
    lines.push_back(TfrmMain::DecodeSaveText(doc.GetPageLine(book, page, i)));
  return lines;
}

// A history line that can hide earlier lines: an opaque, full-strength
// picture. Answers its rectangle.
bool CoveringPicture(const std::string& line, TPosRect& rect) {
  if (TCmdCtrl::Classify(line) != ccGraphic) return false;
  try {
    const TCmdGraphic record = TCmdCtrl::ParseGraphic(line);
    if (record.Transparent || record.HalfTone) return false;
    rect = TCmdCtrl::PosRect(record.Options);
    return true;
  } catch (const std::exception&) {
    return false;  // a line that does not parse hides nothing
  }
}

std::vector<std::string> CompactLines(const std::vector<std::string>& history) {
  const size_t n = history.size();
  std::vector<bool> covering(n, false);
  std::vector<TPosRect> covers(n);
  for (size_t k = 0; k < n; ++k) covering[k] = CoveringPicture(history[k], covers[k]);
  std::vector<std::string> kept;
  for (size_t j = 0; j < n; ++j) {
    bool dropped = false;
    if (j + 1 < n) {
      const TPosRect own = TCmdCtrl::PosRect(TCmdCtrl::ParseOptions(history[j]));
      for (size_t k = j + 1; k < n && !dropped; ++k)
        dropped = covering[k] && TCmdCtrl::Covers(covers[k], own);
    }
    if (!dropped) kept.push_back(history[j]);
  }
  return kept;
}

// Splits "name=value" at its first "=".
bool SplitAssignment(const std::string& line, std::string& name, std::string& value) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  name = line.substr(0, equals);
  value = line.substr(equals + 1);
  return true;
}

// The ten menu slots' labels, "未使用" for a slot never saved.
std::vector<std::string> MenuSlotLabels(TTavloFileCtrl& doc) {
  std::vector<std::string> labels;
  const std::string unused = platform::Sj("未使用");
  for (int n = 0; n < kMenuSlots; ++n)
    labels.push_back(TfrmMain::DecodeSaveText(doc.ReadHeadValue(kSaveList, MenuSlot(n), unused)));
  return labels;
}

// The date and picture of each menu slot, from the side files.
void AddSlotPreviews(TfrmMain& main, TSaveSelectView& dialog) {
  std::vector<std::string> slots;
  for (int n = 0; n < kMenuSlots; ++n) slots.push_back(MenuSlot(n));
  main.ReadSlotSideFiles(slots, dialog.SlotTimes, dialog.SlotPictures);
}

// Resets the renderer's waits however the replay ends.
class TWaitsOff {
 public:
  explicit TWaitsOff(TMessageOut& out) : out_(out) { out_.WaitsActive = false; }
  ~TWaitsOff() { out_.WaitsActive = true; }
  TWaitsOff(const TWaitsOff&) = delete;
  TWaitsOff& operator=(const TWaitsOff&) = delete;

 private:
  TMessageOut& out_;
};

}  // namespace

// Text in the save file stays on one line: a carriage return is stored as
// DEL "r", a line feed as DEL "n" and DEL itself as DEL DEL. Every other
// byte is stored as it is, so a text without these bytes is written exactly
// as before and a reader that does not know the escape still sees a single
// line. A DEL followed by any other byte reads back unchanged.
std::string TfrmMain::EncodeSaveText(std::string_view text) {
  std::string stored;
  stored.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\r': stored += kEscape; stored += 'r'; break;
      case '\n': stored += kEscape; stored += 'n'; break;
      case kEscape: stored += kEscape; stored += kEscape; break;
      default: stored += c; break;
    }
  }
  return stored;
}

std::string TfrmMain::DecodeSaveText(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (c != kEscape || i + 1 >= stored.size()) {
      text += c;
      continue;
    }
    const char next = stored[i + 1];
    if (next == 'r') text += '\r';
    else if (next == 'n') text += '\n';
    else if (next == kEscape) text += kEscape;
    else {
      text += c;
      continue;
    }
    ++i;
  }
  return text;
}

bool TfrmMain::WriteSaveDocument() {
  const std::string& path = AccessControl->GetSaveFileName();
  try {
    SaveDocument.SaveToFile(path);
    return true;
  } catch (const std::exception&) {
    platform::ShowError(platform::Sj("セーブファイルに書き込めませんでした\n") + path);
    return false;
  }
}

void TfrmMain::CompactHistory() {
  for (auto& history : WindowHistory) history = CompactLines(history);
}

bool TfrmMain::SlotExists(const std::string& slot) {
  return SaveDocument.BookExists(StoredSlotName(slot));
}

void TfrmMain::SaveState(const std::string& slotName) {
  CompactHistory();
  FillSlot(SaveDocument, slotName);
  if (WriteSaveDocument() && platform::Trace::Enabled()) platform::Trace::Event({"SAVE", slotName});
}

void TfrmMain::FillSlot(TTavloFileCtrl& doc, const std::string& slotName) {
  const std::string slot = StoredSlotName(slotName);
  // A damaged file may hold the slot more than once; every copy goes.
  while (doc.BookExists(slot) && doc.DeleteBook(slot)) {
  }
  doc.AddBook(slot);

  for (int i = 0; i < kWindowCount; ++i) {
    AddEmptyPage(doc, slot, kWindowPages[i]);
    AppendLines(doc, slot, kWindowPages[i], WindowHistory[i]);
  }

  AddEmptyPage(doc, slot, kSettingList);
  for (int i = kWindowCount - 1; i >= 1; --i) {
    TCmdWindowShow show;
    show.Visible = Windows[i]->Visible();
    show.Options.Win = i;
    AppendLine(doc, slot, kSettingList, TCmdCtrl::BuildWindowShow(show));
  }
  if (MusicPlaying) {
    TCmdMusic music;
    music.FileName = MusicName;
    music.PlayCount = MusicPlaysLeft;
    AppendLine(doc, slot, kSettingList, TCmdCtrl::BuildMusic(music));
  }
  if (!SaveName.empty()) {
    TCmdSystem label;
    label.Kind = 10;
    label.Param1 = SaveName;
    AppendLine(doc, slot, kSettingList, TCmdCtrl::BuildSystem(label));
  }
  TCmdPageJump position;
  position.Book = CurrentBook;
  position.Page = CurrentPage;
  // A message being written runs again after the load.
  position.Line = WaitState == wsMessage ? NextLine - 1 : NextLine;
  AppendLine(doc, slot, kSettingList, TCmdCtrl::BuildPageJump(position));

  AddEmptyPage(doc, slot, kValueFlagList);
  std::vector<std::string> names;
  Variables.ListValueNames(names);
  for (const std::string& name : names)
    AppendLine(doc, slot, kValueFlagList, name + "=" + platform::IntToStr(Variables.GetValue(name)));

  AddEmptyPage(doc, slot, kStringFlagList);
  Variables.ListStringNames(names);
  for (const std::string& name : names)
    AppendLine(doc, slot, kStringFlagList, name + "=" + Variables.GetString(name));

  AddEmptyPage(doc, slot, kStackList);
  AppendLines(doc, slot, kStackList, CallStack);

  AddEmptyPage(doc, slot, kClickAbleList);
  for (const auto& window : Windows) {
    for (int32_t k = 0; k <= window->GetLastArea(); ++k) {
      TCmdClickAble area;
      if (window->GetArea(k, area)) AppendLine(doc, slot, kClickAbleList, TCmdCtrl::BuildClickAble(area));
    }
  }

  doc.WriteHeadValue(kSaveList, slot, EncodeSaveText(SaveName.empty() ? CurrentPage : SaveName));
}

void TfrmMain::LoadState(const std::string& slotName) {
  if (platform::Trace::Enabled()) platform::Trace::Event({"LOAD", slotName});
  LoadSlot(SaveDocument, slotName);
}

void TfrmMain::LoadSlot(TTavloFileCtrl& doc, const std::string& slotName) {
  WaitState = wsBusy;
  const std::string slot = StoredSlotName(slotName);

  std::string name, value;
  for (const std::string& line : PageLines(doc, slot, kValueFlagList))
    if (SplitAssignment(line, name, value)) Variables.SetValue(name, platform::StrToIntDef(value, 0));
  for (const std::string& line : PageLines(doc, slot, kStringFlagList))
    if (SplitAssignment(line, name, value)) Variables.SetString(name, value);

  // The stack holds the PageJump lines of Call; anything else in the page
  // (a damaged file) is left out, so that it is never saved again.
  CallStack.clear();
  for (std::string& line : PageLines(doc, slot, kStackList))
    if (TCmdCtrl::Classify(line) == ccPageJump) CallStack.push_back(std::move(line));

  for (auto& window : Windows) window->ClearImage();
  for (auto& window : Windows) window->ClearAreasAndShow();

  MusicStop("MusicStop");
  SoundStop();
  SaveName.clear();

  {
    const TWaitsOff waitsOff(*MessageOut);
    std::vector<std::string> pages(kWindowPages.begin(), kWindowPages.end());
    pages.push_back(kClickAbleList);
    pages.push_back(kSettingList);
    for (const std::string& page : pages)
      for (const std::string& line : PageLines(doc, slot, page)) ReplayLine(line);
  }
  WaitState = wsReady;
}

void TfrmMain::ReplayLine(const std::string& line) {
  try {
    switch (TCmdCtrl::Classify(line)) {
      case ccMsgDlg: MsgDlg(line); break;
      case ccGraphic: Graphic(line); break;
      case ccMusic: Music(line); break;
      case ccFlagCtrl: FlagCtrl(line); break;
      case ccPageJump: PageJump(line); break;
      case ccClickAble: ClickAble(line); break;
      case ccWindowShow: WindowShow(line); break;
      case ccSystem: {
        const TCmdSystem record = TCmdCtrl::ParseSystem(line);
        if (record.Kind == 10) SaveName = record.Param1;
        break;
      }
      default: break;  // nothing else belongs to a saved state
    }
  } catch (const std::exception& e) {
    // A damaged line costs only itself.
    platform::ShowError(e.what());
  }
}

void TfrmMain::MenuDataSave() {
  TSaveSelectView dialog;
  dialog.IsSave = true;
  dialog.SlotNames = MenuSlotLabels(SaveDocument);
  AddSlotPreviews(*this, dialog);
  if (!Dialogs().ExecuteSaveSelect(dialog)) return;
  SaveState(MenuSlot(dialog.SelectedIndex));
  WriteSlotSideFiles(MenuSlot(dialog.SelectedIndex));
}

void TfrmMain::MenuDataLoad() {
  TSaveSelectView dialog;
  dialog.IsSave = false;
  dialog.SlotNames = MenuSlotLabels(SaveDocument);
  AddSlotPreviews(*this, dialog);
  if (!Dialogs().ExecuteSaveSelect(dialog)) return;
  const std::string slot = MenuSlot(dialog.SelectedIndex);
  if (!SlotExists(slot)) {
    platform::ShowWarning(platform::Sj("ロードブロックが見つかりません"));
    return;
  }
  LoadState(slot);
}

}  // namespace tavlo::player
