// Executors and actions whose implementation has not landed yet: each one
// is removed from here when its own source file defines it.
#include "Main.h"

namespace tavlo {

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
TMenuState TfrmMain::MenuStateForPopup() const { return {}; }
void TfrmMain::MenuAction(TMenuItem) {}

}  // namespace tavlo
