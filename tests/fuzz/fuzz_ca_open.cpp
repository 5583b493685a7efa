// Opens arbitrary bytes as a title (plain script or packed title) and loads
// a picture and a file name from it; first the early look at the title for
// its opening picture, which must show no box whatever the bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/Bitmap.h"
#include "platform/MessageBox.h"
#include "player/script/Tvs_ctrl.h"
#include "player/engine/OpeningPrefetch.h"
#include "player/resources/ca_ctrl.h"

namespace {

bool NoBoxExpected(void*, tavlo::platform::BoxKind, tavlo::platform::BoxButtons, std::string_view text,
                   tavlo::platform::BoxAnswer&) {
  std::fprintf(stderr, "the early look showed a box: %.*s\n", int(text.size()), text.data());
  std::abort();
}

void LookEarly(const std::string& path) {
  tavlo::platform::SetBoxObserver(NoBoxExpected, nullptr);
  {
    const auto prefetch = tavlo::player::TOpeningPrefetch::ForTitle(path);
    if (prefetch) {
      while (!prefetch->Begun()) std::this_thread::yield();
      prefetch->Take(path, "pic.bmp");
    }
  }
  tavlo::platform::SetBoxObserver(nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::platform::SetUnattended(true);
  static const std::string path = "/tmp/fuzz-ca-open-" + std::to_string(::getpid()) + ".tvp";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  LookEarly(path);

  tavlo::player::TTavloFileCtrl document;
  tavlo::player::TTavloAccessControl access;
  access.Document = &document;
  access.SetPlugInFolder("/nonexistent");
  if (access.Open(path)) {
    tavlo::platform::TBitmap bitmap;
    access.LoadPicture("pic.bmp", bitmap);
    access.ResolveFile("music.mid");
    document.GetPageLineCount("b", "p");
  }
  access.Close();
  std::remove((path.substr(0, path.size() - 4) + ".ini").c_str());
  return 0;
}
