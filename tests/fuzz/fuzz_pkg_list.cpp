// The list file "Tavlos.ini" from arbitrary bytes: loading keeps at most 256
// entries, every one complete, the same ones that reading key by key through
// TIniFile gives; saving and loading again keeps that true, and lookups
// agree with the entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"
#include "manager/Pkg_list.h"
#include "platform/Profile.h"

namespace {

// The input is written as the list file, loaded through the list class and compared with an
// independent reading of the same file. Leaving the inner scope destroys the list, which saves it
// to that path, so the second load and comparison work on the list's own output. All steps share
// this one path, so their order matters.
const std::string& WorkFile() {
  static const std::string file = fuzz::PrivateFile("fuzz-pkg-list", "Tavlos.ini");
  return file;
}

void CheckList(const tavlo::manager::TTavloPackageList& list) {
  fuzz::Require(list.Count() >= 0 && list.Count() <= tavlo::manager::TTavloPackageList::MaxCount);
  // Both neighbours of the valid range must give null; for an empty list these are -1 and 0.
  fuzz::Require(list.Item(-1) == nullptr && list.Item(list.Count()) == nullptr);
  for (int i = 0; i < list.Count(); ++i) {
    const tavlo::manager::TavloPackageEntry* entry = list.Item(i);
    fuzz::Require(entry != nullptr && entry->IsValid() && entry->ImageIndex == -1);
    // Ids may repeat, so the lookup may land on an earlier entry; the Id is compared, not the
    // position.
    const int found = list.IndexOfId(entry->Id);
    fuzz::Require(found >= 0 && found <= i && list.Item(found)->Id == entry->Id);
  }
}

// The entries read key by key with the profile functions.
std::vector<tavlo::manager::TavloPackageEntry> ReferenceLoad(const std::string& path) {
  const tavlo::platform::TIniFile file(path);
  std::vector<tavlo::manager::TavloPackageEntry> entries;
  // Numbering must be unbroken: with list0 and list2 but no list1, reading stops after list0. An
  // entry that is not valid is skipped without ending the loop or using up a place, so n can pass
  // MaxCount.
  for (int n = 0; entries.size() < tavlo::manager::TTavloPackageList::MaxCount; ++n) {
    tavlo::manager::TavloPackageEntry entry;
    entry.Id = file.ReadString("TavloList", "list" + std::to_string(n), "");
    if (entry.Id.empty()) break;
    entry.PackageFile = file.ReadString(entry.Id, "PackageFile", "");
    entry.InstallFile = file.ReadString(entry.Id, "InstallFile", "");
    entry.Title = file.ReadString(entry.Id, "Title", "");
    entry.ImageFile = file.ReadString(entry.Id, "ImageFile", "");
    if (entry.IsValid()) entries.push_back(entry);
  }
  return entries;
}

void CheckSameAs(const tavlo::manager::TTavloPackageList& list, const std::vector<tavlo::manager::TavloPackageEntry>& expected) {
  // Equal counts come first because the loop indexes both sides with the same i.
  fuzz::Require(list.Count() == static_cast<int>(expected.size()));
  for (int i = 0; i < list.Count(); ++i) {
    const auto& a = *list.Item(i);
    const auto& b = expected[static_cast<size_t>(i)];
    fuzz::Require(a.Id == b.Id && a.PackageFile == b.PackageFile && a.InstallFile == b.InstallFile &&
            a.Title == b.Title && a.ImageFile == b.ImageFile);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietBoxes();
  {
    // The scope closes the stream, so the bytes are in the file before the list opens it.
    std::ofstream out(WorkFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int count = 0;
  {
    tavlo::manager::TTavloPackageList list(WorkFile());
    CheckList(list);
    // The reference must be read while the list is still alive, since its destructor rewrites the
    // file.
    CheckSameAs(list, ReferenceLoad(WorkFile()));
    count = list.Count();
  }  // saved
  tavlo::manager::TTavloPackageList reloaded(WorkFile());
  CheckList(reloaded);
  CheckSameAs(reloaded, ReferenceLoad(WorkFile()));
  // A save and reload may drop entries but must not add any.
  fuzz::Require(reloaded.Count() <= count);
  return 0;
}
