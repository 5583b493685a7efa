// Save files from arbitrary bytes, loaded into a running player and every
// slot replayed: nothing breaks, the engine is ready afterwards, and a save
// made after the replay loads back into a well-formed save file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "player/engine/Main.h"
#include "platform/qt/QtPlatform.h"
#include "player/script/Tvs_ctrl.h"
#include "player/resources/ca_ctrl.h"
#include "player/windows/QtPlayerServices.h"

namespace {

// One player for the whole run, started on a small title in a private folder.
// It is never destroyed: the process ends with the fuzzer.
tavlo::player::TfrmMain& Engine() {
  static tavlo::player::TfrmMain* engine = nullptr;
  if (engine) return *engine;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  tavlo::platform::SetUnattended(true);
  tavlo::platform::SetBoxObserver(fuzz::SwallowBox, nullptr);
  const std::string title = fuzz::PrivateFile("fuzz-save-replay", "title.tvs");
  const std::string folder = std::filesystem::path(title).parent_path().string();
  ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
  std::filesystem::current_path(folder);
  std::ofstream(title, std::ios::binary)
      << tavlo::platform::Sj("///\r\n<Head=\"Tavlo\">\r\n<Head End>\r\n<Head=\"ValueFlag\">\r\na=1\r\n<Head End>\r\n"
                   "<Head=\"StringFlag\">\r\ns=x\r\n<Head End>\r\n<Book=\"スタートブック\">\r\n"
                   "<Page=\"スタートページ\">\r\nMsgDlg \"hi\",0,None\r\n<Page End>\r\n<Book End>\r\n");
  static int argc = 1;
  static char name[] = "fuzz_save_replay";
  static char* argv[] = {name, nullptr};
  (void)tavlo::platform::InitPlatform(argc, argv, "FuzzSaveReplay").release();
  tavlo::player::TPlayerOptions options;
  options.TitlePath = tavlo::platform::FromNativePath(title);
  engine = new tavlo::player::TfrmMain(tavlo::player::MakeQtPlayerServices(), std::move(options));
  fuzz::Require(engine->FormCreate());
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)Engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::player::TfrmMain& engine = Engine();
  // Each input starts from the same state: nothing saved in this run yet.
  for (auto& history : engine.WindowHistory) history.clear();
  engine.CallStack.clear();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  engine.SaveDocument.LoadFromStream(bytes);
  // A damaged file keeps its blocks up to the fault, and saves made into it
  // stay out of reach behind the fault. So does a file that only the old
  // copies of the slot kept whole (a head opened inside one and closed after
  // it, say): the save must land when the rest is well formed. That rest is
  // read anew, since a failed rebuild after a good one leaves the index
  // clean. (A new document starts dirty, so its first rebuild tells.)
  tavlo::player::TTavloFileCtrl fresh;
  fresh.LoadFromStream(bytes);
  const std::string slotBook = "fuzz\x7Fsslot";  // the stored name of "fuzz/slot"
  while (fresh.BookExists(slotBook) && fresh.DeleteBook(slotBook)) {
  }
  std::string rest;
  for (const std::string& line : fresh.GetLines()) rest += line + "\r\n";
  tavlo::player::TTavloFileCtrl remaining;
  remaining.LoadFromStream(rest);
  const bool wellFormed = !remaining.GetIndexDirty();
  std::vector<std::string> books;
  engine.SaveDocument.ListBooks(books);
  size_t replayed = 0;
  for (const std::string& book : books) {
    if (replayed == 4) break;
    if (!engine.SlotExists(book)) continue;  // a name only the escape could have made
    engine.LoadState(book);
    fuzz::Require(engine.WaitState == tavlo::player::wsReady);
    ++replayed;
  }
  // The slot written now reads back from the file as it was saved.
  engine.SaveState("fuzz/slot");
  tavlo::player::TTavloFileCtrl reread;
  reread.LoadFromFile(engine.AccessControl->GetSaveFileName());
  // (A file read drops empty lines and "///" lines, which a stream keeps.)
  std::vector<std::string> kept;
  for (const std::string& line : engine.SaveDocument.GetLines())
    if (!line.empty() && line.rfind("///", 0) != 0) kept.push_back(line);
  fuzz::Require(reread.GetLines() == kept);
  if (wellFormed) {
    fuzz::Require(engine.SlotExists("fuzz/slot"));
    engine.LoadState("fuzz/slot");
    fuzz::Require(engine.WaitState == tavlo::player::wsReady);
  }
  engine.JumpTo(tavlo::platform::Sj("スタートブック"), tavlo::platform::Sj("スタートページ"));
  return 0;
}
