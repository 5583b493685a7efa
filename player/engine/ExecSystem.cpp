// The System command, the call stack and the menu actions shared by the
// command and the windows' popup menus.
#include <exception>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::player {
namespace {

// Runs the System command: the Kind of the parsed line picks a save or load of the whole state or
// of one variable, a subroutine call or return, a menu action, or a new save name. Call and return
// share CallStack, whose entries are page-jump lines in the script's own form, so a return is
// PageJump run on the top entry. The menu methods are reached by word through RunMenuAction and by
// item through MenuAction; they act on the engine's state and leave windows and dialogs to the
// desktop services.
enum TSystemKind : int32_t {
  skNone = 0,
  skAllDataSave = 1,
  skAllDataLoad = 2,
  skValDataSave = 3,
  skValDataLoad = 4,
  skStrDataSave = 5,
  skStrDataLoad = 6,
  skCall = 7,
  skReturn = 8,
  skMenuCtrl = 9,
  skSaveNameSet = 10,
};

constexpr const char* kProgramVersion = "Ver 2.10";

// The folder of a path without its last separator (kept when it is the first character).
std::string FolderOf(std::string_view path) {
  // A name starting at index 5, as in "data/a.txt", gives "data"; one starting at 1, as in
  // "/a.txt", gives "/"; a bare name gives an empty folder.
  const size_t start = platform::NameStart(path);
  return std::string(path.substr(0, start > 1 ? start - 1 : start));
}

// Key of a single-variable save: Param2, or the variable's name.
const std::string& KeyOf(const TCmdSystem& record) {
  return record.Param2.empty() ? record.Param1 : record.Param2;
}

}  // namespace

void TfrmMain::System(const std::string& line) {
  const TCmdSystem record = TCmdCtrl::ParseSystem(line);
  switch (record.Kind) {
    case skAllDataSave: SaveState(record.Param1); break;
    case skAllDataLoad:
      // A load of a slot that does not exist is passed over, so the running state stays as it is.
      if (SlotExists(record.Param1)) LoadState(record.Param1);
      break;
    case skValDataSave:
      SaveDocument.WriteHeadValue("ValueFlag", KeyOf(record), platform::IntToStr(Variables.GetValue(record.Param1)));
      WriteSaveDocument();
      break;
    case skValDataLoad:
      // A missing key and a stored text that is no number both set the variable to 0, so this load
      // does not stop on bad data.
      Variables.SetValue(record.Param1,
                         platform::StrToIntDef(SaveDocument.ReadHeadValue("ValueFlag", KeyOf(record), "0"), 0));
      break;
    case skStrDataSave:
      SaveDocument.WriteHeadValue("StringFlag", KeyOf(record),
                                  EncodeSaveText(Variables.GetString(record.Param1)));
      WriteSaveDocument();
      break;
    case skStrDataLoad:
      Variables.SetString(record.Param1,
                          DecodeSaveText(SaveDocument.ReadHeadValue("StringFlag", KeyOf(record), "")));
      break;
    case skCall: {
      TCmdPageJump back;
      back.Book = CurrentBook;
      back.Page = CurrentPage;
      // IdleStep has already moved NextLine past the call: for a call at index 4 this stores 5,
      // and the return goes on with the line after it.
      back.Line = NextLine;
      CallStack.push_back(TCmdCtrl::BuildPageJump(back));
      CurrentBook = record.Param1;
      CurrentPage = record.Param2;
      NextLine = 0;
      break;
    }
    case skReturn:
      if (CallStack.empty()) {
        platform::ShowWarning(platform::Sj("スタックアンダーフローです。\nサブルーチンコールが行われていないのに\n復帰しようとしました。"));
        break;
      }
      // PageJump gets a reference into the stack, so the entry must stay until it returns; popping
      // first would leave the reference dangling.
      PageJump(CallStack.back());
      CallStack.pop_back();
      break;
    case skMenuCtrl: RunMenuAction(record.Param1); break;
    case skSaveNameSet: SaveName = Variables.Expand(record.Param1); break;
    default: break;
  }
}

void TfrmMain::RunMenuAction(const std::string& word) {
  struct TAction {
    const char* word;
    void (TfrmMain::*action)();
  };
  static constexpr TAction kActions[] = {
      {"DataSave", &TfrmMain::MenuDataSave}, {"DataLoad", &TfrmMain::MenuDataLoad},
      {"Document", &TfrmMain::MenuDocument}, {"Config", &TfrmMain::MenuConfig},
      {"Help", &TfrmMain::MenuHelp},         {"Version", &TfrmMain::MenuVersion},
      {"Setup", nullptr},                    {"Exit", &TfrmMain::MenuExit},
  };
  for (const TAction& entry : kActions) {
    if (!platform::SameIgnoringAsciiCase(word, entry.word)) continue;
    // Setup is a known word without an action: it ends the search and does nothing, as the Setup
    // item does in MenuAction.
    if (entry.action) (this->*entry.action)();
    return;
  }
}

void TfrmMain::MenuDocument() {
  if (!platform::FileExists(DocumentPath)) {
    platform::ShowWarning(platform::Sj("ドキュメントファイルが見つかりません"));
    return;
  }
  Desktop().OpenWithDesktop(DocumentPath, FolderOf(DocumentPath),
                            platform::Sj("ドキュメントファイルを開けませんでした"));
}

void TfrmMain::MenuConfig() {
  TConfigView dialog;
  dialog.DisplayChange = AccessControl->DisplayChange;
  dialog.UseMusic = AccessControl->UseMusic;
  dialog.UseSound = AccessControl->UseSound;
  dialog.DefaultFont = DefaultFont;
  dialog.MusicVolume = AccessControl->MusicVolume;
  dialog.SoundVolume = AccessControl->SoundVolume;
  Dialogs().ExecuteConfig(dialog);  // Cancel gives back the values it was given
  AccessControl->DisplayChange = dialog.DisplayChange;
  AccessControl->MusicVolume = dialog.MusicVolume;
  AccessControl->SoundVolume = dialog.SoundVolume;
  ApplyVolumes();
  // UseMusicChanged sets the flag itself and starts or stops the music, so it is called on a real
  // change and the flag is not assigned here like the others.
  if (dialog.UseMusic != AccessControl->UseMusic) UseMusicChanged(dialog.UseMusic);
  AccessControl->UseSound = dialog.UseSound;
  DefaultFont = dialog.DefaultFont;
}

void TfrmMain::MenuHelp() {
  if (!HelpAvailable) return;
  const std::string folder = platform::FromNativePath(platform::ProgramDirectory());
  Desktop().OpenWithDesktop(folder + "/TavloRun.hlp", folder, {});
}

void TfrmMain::MenuVersion() {
  TVersionView box;
  box.TvsFile = platform::ExtractName(TitlePath);
  box.Version = kProgramVersion;
  box.FileCopyright = TavloFileCtrl.ReadHeadValue("Tavlo", "Copyright", "Tavlo Maker User");
  Dialogs().ExecuteVersion(box);
}

void TfrmMain::MenuExit() {
  // IdleStep turns wsBusy back into wsReady after a line; wsEnded is left alone, so an exit asked
  // for by the script stays in force.
  WaitState = wsEnded;
  EndPlayer("exit");
}

TMenuState TfrmMain::MenuStateForPopup() const {
  TMenuState state;
  // In a message without a count-down saving is offered but loading and setup are not; a key wait
  // offers all three, and a running count-down none.
  if (!TimerActive && (WaitState == wsKeyWait || WaitState == wsMessage)) {
    state.SaveEnabled = true;
    state.LoadEnabled = state.SetupEnabled = WaitState == wsKeyWait;
  }
  state.DocumentVisible = DocumentAvailable;
  state.HelpVisible = HelpAvailable;
  state.SkipMode = SkipMode;
  state.AutoMode = AutoMode;
  return state;
}

void TfrmMain::MenuAction(TMenuItem item) {
  // Called from a window's event handler: nothing may escape from here.
  try {
    switch (item) {
      case TMenuItem::Save: MenuDataSave(); break;
      case TMenuItem::Load: MenuDataLoad(); break;
      case TMenuItem::Document: MenuDocument(); break;
      case TMenuItem::Config: MenuConfig(); break;
      case TMenuItem::Help: MenuHelp(); break;
      case TMenuItem::Version: MenuVersion(); break;
      case TMenuItem::Setup: break;
      case TMenuItem::Exit: MenuExit(); break;
    }
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
  }
  // Runs after a failed action too, since the cursor follows WaitState and TimerActive, which the
  // action may have changed.
  UpdateCursor();
}

}  // namespace tavlo::player
