// Opens arbitrary bytes as a title (plain script or packed title) and loads
// a picture and a file name from it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Bitmap.h"
#include "platform/MessageBox.h"
#include "player/script/Tvs_ctrl.h"
#include "player/resources/ca_ctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::platform::SetUnattended(true);
  static const std::string path = "/tmp/fuzz-ca-open-" + std::to_string(::getpid()) + ".tvp";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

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
