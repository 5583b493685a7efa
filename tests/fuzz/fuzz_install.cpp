// The whole installation on a package made from arbitrary bytes, into a
// private manager folder: whatever the package says, nothing is written
// outside the manager folder's install folders (a folder beside it, reached
// through planted links, stays as it was), the manager folder itself gets
// no file, and an installation that succeeds leaves its title listed.
//
// Input: segments separated by two zero bytes; the first is install.txt,
// then member name and member bytes by turns. A last byte above 0xF0 cuts
// that many bytes times 7 off the package's end. Input that begins with
// "TVI" is taken as the package itself.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "manager/Addpath.h"
#include "platform/FileSystem.h"
#include "tests/fuzz/FuzzSupport.h"
#include "manager/Install.h"
#include "linkage/Linkage.h"
#include "platform/MessageBox.h"
#include "manager/Pkg_list.h"

namespace fs = std::filesystem;

namespace {

struct TWorld {
  std::string root;  // native
  std::string manager, outside, package;
};

const TWorld& World() {
  static const TWorld world = [] {
    TWorld w;
    w.root = fs::path(fuzz::PrivateFile("fuzz-install", "x")).parent_path().string();
    w.manager = w.root + "/mgr";
    w.outside = w.root + "/outside";
    w.package = w.root + "/package.tvi";
    fs::create_directories(w.outside + "/folder");
    std::ofstream(w.outside + "/victim.txt") << "victim";
    ::setenv("XDG_DATA_HOME", (w.root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (w.root + "/config").c_str(), 1);
    return w;
  }();
  return world;
}

// A fresh manager folder with links that lead out of it where a careless
// installation would write.
void ResetManagerFolder(const TWorld& w) {
  std::error_code ec;
  fs::remove_all(w.manager, ec);
  fs::create_directories(w.manager + "/Game");
  fs::create_directory_symlink(w.outside + "/folder", w.manager + "/Linked", ec);
  fs::create_directory_symlink(w.outside + "/folder", w.manager + "/Game/data", ec);
  fs::create_symlink(w.outside + "/victim.txt", w.manager + "/Game/readme.txt", ec);
  fs::create_symlink(w.outside + "/victim.txt", w.manager + "/Game/make_tvp.tmp", ec);
  fs::create_symlink(w.outside + "/victim.txt", w.manager + "/_install.txt", ec);
}

std::vector<std::string> Segments(std::string_view bytes) {
  std::vector<std::string> segments;
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find(std::string_view("\0\0", 2), start);
    segments.emplace_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return segments;
    start = end + 2;
  }
}

void MakePackage(const TWorld& w, std::string_view bytes) {
  if (bytes.substr(0, 3) == "TVI") {
    std::ofstream(w.package, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    return;
  }
  const size_t cut = !bytes.empty() && static_cast<unsigned char>(bytes.back()) > 0xF0
                         ? (static_cast<unsigned char>(bytes.back()) - 0xF0u) * 7u
                         : 0;
  const auto segments = Segments(bytes);
  {
    tavlo::linkage::LinkageWriter writer;
    writer.SetSignature("TVI");
    const std::string path = tavlo::platform::FromNativePath(w.package);
    fuzz::Require(writer.BeginArchive(path, path + ".lh", path + ".ld"));
    writer.AddMember("install.txt", segments[0], false);
    for (size_t i = 1; i + 1 < segments.size(); i += 2) writer.AddMember(segments[i], segments[i + 1], i % 4 == 3);
    fuzz::Require(writer.FinishArchive());
  }
  if (cut > 0) fs::resize_file(w.package, fs::file_size(w.package) > cut ? fs::file_size(w.package) - cut : 0);
}

void CheckOutsideUntouched(const TWorld& w) {
  size_t entries = 0;
  for (const auto& entry : fs::recursive_directory_iterator(w.outside)) {
    (void)entry;
    ++entries;
  }
  fuzz::Require(entries == 2);  // folder and victim.txt
  std::ifstream in(w.outside + "/victim.txt");
  std::string text;
  std::getline(in, text);
  fuzz::Require(text == "victim");
  // Beside the manager folder only what the world was made with, the
  // package and the desktop's own folders.
  for (const auto& entry : fs::directory_iterator(w.root)) {
    const std::string name = entry.path().filename().string();
    fuzz::Require(name == "mgr" || name == "outside" || name == "x" || name == "data" || name == "config" ||
                  name.rfind("package.tvi", 0) == 0);
  }
  // The manager folder holds folders (and the planted links) only.
  for (const auto& entry : fs::directory_iterator(w.manager)) {
    const auto status = entry.symlink_status();
    fuzz::Require(fs::is_directory(status) || fs::is_symlink(status));
    if (fs::is_symlink(status)) {
      const std::string name = entry.path().filename().string();
      fuzz::Require(name == "Linked" || name == "_install.txt");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietBoxes();
  const TWorld& w = World();
  ResetManagerFolder(w);
  MakePackage(w, std::string_view(reinterpret_cast<const char*>(data), size));

  const std::string manager = tavlo::platform::FromNativePath(w.manager);
  tavlo::manager::TTavloPackageList list(manager + "/Tavlos.ini");
  list.Search(manager);
  tavlo::manager::TPackageInstaller installer(&list, manager);
  installer.Category = "FuzzTavlos";
  bool installed = false;
  std::string dest;
  if (installer.ReadSettings(tavlo::platform::FromNativePath(w.package))) {
    dest = installer.Destination();
    installed = installer.Install();
  }
  CheckOutsideUntouched(w);
  if (installed) {
    fuzz::Require(!dest.empty() && tavlo::platform::FileExists(dest + "install.txt"));
    list.Search(manager);
    fuzz::Require(list.IndexOfId(installer.Settings().TavloId) >= 0 || installer.Settings().Title.empty() ||
                  installer.Settings().TargetFile.empty());
  }
  return 0;  // the list file written as the list goes is removed with the next world
}
