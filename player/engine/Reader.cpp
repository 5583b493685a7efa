// Reader comforts reached by keys of their own: quick save and load into a
// slot kept in a file beside the save file, and screenshots of MainWindow.
// They never touch the title's save file or trace a line of the title.
#include <ctime>
#include <exception>
#include <filesystem>

#include "BacklogView.h"
#include "Cp932.h"
#include "FileSystem.h"
#include "Main.h"
#include "MessageBox.h"
#include "ReaderFiles.h"
#include "ReaderNotice.h"
#include "Trace.h"
#include "Window.h"
#include "MsgView3.h"
#include "ca_ctrl.h"

namespace tavlo {
namespace {

constexpr int kKeyPageUp = 33;
constexpr int kKeyF5 = 116;
constexpr int kKeyF9 = 120;
constexpr int kKeyF12 = 123;
constexpr const char* kQuickSlot = "QuickSave";

}  // namespace

bool TfrmMain::ReaderKey(int key) {
  // Called from a window's event handler: nothing may escape from here.
  try {
    switch (key) {
      case kKeyPageUp: OpenBacklogView(Backlog); return true;
      case kKeyF5: QuickSave(); return true;
      case kKeyF9: QuickLoad(); return true;
      case kKeyF12: TakeScreenshot(); return true;
      default: return false;
    }
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
  }
  return true;
}

void TfrmMain::InstallReaderInput() {
  WatchMainWindowWheel([this](int steps) { ReaderWheel(steps); });
}

void TfrmMain::ReaderWheel(int steps) {
  if (steps > 0) {
    OpenBacklogView(Backlog);
    return;
  }
  // Down: as a left click away from any area.
  if (WaitState == wsMessage) {
    UserPress();
    UserRelease();
  } else if (WaitState == wsKeyWait) {
    WaitState = wsReady;
  }
  UpdateCursor();
}

std::string TfrmMain::QuickSaveFileName() const {
  return QuickSaveFileFor(AccessControl->GetSaveFileName());
}

void TfrmMain::QuickSave() {
  if (!MenuStateForPopup().SaveEnabled) {
    ShowReaderNotice(Sj("今はクイックセーブできません"));
    return;
  }
  TTavloFileCtrl doc;
  doc.Clear();
  doc.WriteHeadValue("Tavlo", "FileType", "TVL21SAVE");
  // The slot is written from compacted histories, as a menu save does, but
  // the histories themselves stay as they are.
  const auto histories = WindowHistory;
  CompactHistory();
  FillSlot(doc, kQuickSlot);
  WindowHistory = histories;
  const std::string path = QuickSaveFileName();
  try {
    doc.SaveToFile(path);
  } catch (const std::exception&) {
    platform::ShowError(Sj("クイックセーブのファイルに書き込めませんでした\n") + path);
    return;
  }
  ShowReaderNotice(Sj("クイックセーブしました"));
}

void TfrmMain::QuickLoad() {
  if (!MenuStateForPopup().LoadEnabled) {
    ShowReaderNotice(Sj("今はクイックロードできません"));
    return;
  }
  const std::string path = QuickSaveFileName();
  TTavloFileCtrl doc;
  try {
    if (platform::FileExists(path)) doc.LoadFromFile(path);
  } catch (const std::exception&) {
    doc.Clear();  // an unreadable file is a missing quick slot
  }
  if (!doc.BookExists(kQuickSlot)) {
    ShowReaderNotice(Sj("クイックセーブがありません"));
    return;
  }
  if (platform::Trace::Enabled()) platform::Trace::Event({"LOAD", kQuickSlot});
  LoadSlot(doc, kQuickSlot);
  ShowReaderNotice(Sj("クイックロードしました"));
  UpdateCursor();
}

void TfrmMain::TakeScreenshot() {
  const std::string folder = ScreenshotFolder();
  if (!MakeFolders(folder)) {
    platform::ShowError(Sj("スクリーンショットのフォルダを作れませんでした\n") + Utf8ToCp932(folder));
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string stem = TitleStem(TitlePath);
  std::string name = ScreenshotName(stem, local);
  std::error_code error;
  for (int extra = 1; std::filesystem::exists(folder + "/" + name, error) && extra < 1000; ++extra)
    name = ScreenshotName(stem, local, extra);
  const std::string path = folder + "/" + name;
  if (!Windows[0]->SaveSnapshot(path)) {
    platform::ShowError(Sj("スクリーンショットを書き込めませんでした\n") + Utf8ToCp932(path));
    return;
  }
  ShowReaderNotice(Sj("スクリーンショット: ") + Utf8ToCp932(name));
}

}  // namespace tavlo
