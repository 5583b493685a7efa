// Executors and actions whose implementation has not landed yet: each one
// is removed from here when its own source file defines it.
#include "Main.h"

namespace tavlo {

void TfrmMain::MsgDlg(const std::string&) {}
void TfrmMain::SelectDlg(const std::string&) {}
void TfrmMain::Graphic(const std::string&) {}
void TfrmMain::Music(const std::string&) {}
void TfrmMain::Sound(const std::string&) {}
void TfrmMain::MusicStop(const std::string&) {}
void TfrmMain::WaitTime(const std::string&) {}
void TfrmMain::FlagCtrl(const std::string&) {}
void TfrmMain::PageJump(const std::string&) {}
void TfrmMain::MouseClick(const std::string&) {}
void TfrmMain::ValueCtrl(const std::string&) {}
void TfrmMain::StringCtrl(const std::string&) {}
void TfrmMain::ClickAble(const std::string&) {}
void TfrmMain::ClickAbleClear(const std::string&) {}
void TfrmMain::StrInput(const std::string&) {}
void TfrmMain::WindowShow(const std::string&) {}
void TfrmMain::System(const std::string&) {}
void TfrmMain::RunMenuAction(const std::string&) {}
void TfrmMain::MenuDataSave() {}
void TfrmMain::MenuDataLoad() {}
void TfrmMain::MenuDocument() {}
void TfrmMain::MenuConfig() {}
void TfrmMain::MenuHelp() {}
void TfrmMain::MenuVersion() {}
void TfrmMain::MenuExit() {}
void TfrmMain::SaveState(const std::string&) {}
void TfrmMain::LoadState(const std::string&) {}
void TfrmMain::MediaPlayer1Notify(int) {}
void TfrmMain::MediaPlayer2Notify(int) {}
TMenuState TfrmMain::MenuStateForPopup() const { return {}; }
void TfrmMain::MenuAction(TMenuItem) {}

}  // namespace tavlo
