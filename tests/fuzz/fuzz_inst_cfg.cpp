// install.txt from arbitrary bytes: reading from a file must agree with
// reading the bytes, lists never hold empty names, and settings that pass
// Validate name only paths that stay inside the folder they are joined to.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "manager/Inst_cfg.h"
#include "tests/fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"

namespace {

const std::string& WorkFile() {
  static const std::string file = fuzz::PrivateFile("fuzz-inst-cfg", "install.txt");
  return file;
}

// The name joined to a folder the way the installer joins it (texts put
// together), resolved, still lies in that folder.
bool StaysInside(const std::string& name) {
  const std::filesystem::path joined("/base/" + tavlo::platform::ToNativePath(name));
  const std::string normal = joined.lexically_normal().string();
  return normal == "/base" || normal.rfind("/base/", 0) == 0;
}

bool SameSettings(const tavlo::manager::TInstallConfig& a, const tavlo::manager::TInstallConfig& b) {
  return a.Version == b.Version && a.HeaderId == b.HeaderId && a.InstallFolder == b.InstallFolder &&
         a.TargetFile == b.TargetFile && a.TavloId == b.TavloId && a.PackageId == b.PackageId &&
         a.Title == b.Title && a.IconFile == b.IconFile && a.ImageFile == b.ImageFile &&
         a.UpdateFlag == b.UpdateFlag && a.UpdateId == b.UpdateId && a.PackageFile == b.PackageFile &&
         a.CopyFile == b.CopyFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietBoxes();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(WorkFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  tavlo::manager::TInstallConfig fromFile;
  fuzz::Require(fromFile.LoadFromFile(WorkFile()));
  tavlo::manager::TInstallConfig fromText;
  fromText.LoadFromText(bytes);
  fuzz::Require(SameSettings(fromFile, fromText));
  for (const auto* list : {&fromFile.UpdateId, &fromFile.PackageFile, &fromFile.CopyFile})
    for (const auto& item : *list) fuzz::Require(!item.empty());

  if (fromFile.Validate()) {
    fuzz::Require(fromFile.Version < 2);
    fuzz::Require(!fromFile.HeaderId.empty() && !fromFile.TavloId.empty() && !fromFile.PackageId.empty());
    fuzz::Require(StaysInside(fromFile.InstallFolder));
    fuzz::Require(StaysInside(fromFile.InstallFolder + "/" + fromFile.TargetFile));
    fuzz::Require(StaysInside(fromFile.TargetFile));
    for (const auto& name : fromFile.CopyFile) fuzz::Require(StaysInside(name));
  }
  return 0;
}
