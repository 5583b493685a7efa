/*
 * Keeps the table of installed titles and moves it between memory, the list file and the install
 * folders. Construction loads the file and destruction saves it; Search replaces the table from
 * disk but leaves the file alone until the next Save. Load and Search both start with Clear and
 * hand each candidate to Append, which alone decides what enters the table, so the used entries
 * are 0 to count_ - 1 without gaps.
 */
#include "manager/Pkg_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "manager/Inst_cfg.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "manager/Shortcut.h"

namespace tavlo::manager {
namespace {

constexpr std::string_view kListSection = "TavloList";

std::string ListKey(int index) { return "list" + platform::IntToStr(index); }

void WarnTableFull() {
  platform::ShowError(platform::Sj("登録できるTavloパッケージは256個までです\n"
                         "257個目からのパッケージは一覧に表示されません"));
}

// Names of the subfolders of a folder that are neither hidden nor read-only
// (symbolic links are skipped), in name order.
std::vector<std::string> ScannableFolders(const std::string& native) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(native.empty() ? "." : native.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Besides hidden folders this drops the "." and ".." entries that readdir reports.
    if (name.empty() || name.front() == '.') continue;
    const std::string path = native + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // The mode test catches folders without a write bit even for root, for whom access would
    // succeed: 0555 & 0222 is 0, while 0755 & 0222 is 0200. access then asks whether this user may
    // write.
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting keeps list positions stable between scans and settles
  // which titles fit into a full table.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TTavloPackageList::TTavloPackageList() : TTavloPackageList(ManagerFolder() + "Tavlos.ini") {}

TTavloPackageList::TTavloPackageList(std::string listFile) : listFile_(std::move(listFile)) { Load(); }

TTavloPackageList::~TTavloPackageList() { Save(); }

void TTavloPackageList::Clear() {
  for (auto& entry : entries_) entry = TavloPackageEntry();
  count_ = 0;
}

// Validity is checked before the table's end, so an incomplete entry does not raise the warning.
// The 257th valid entry sets warned, which makes Load and Search stop.
void TTavloPackageList::Append(TavloPackageEntry entry, bool& warned) {
  if (!entry.IsValid()) return;
  if (count_ == MaxCount) {
    if (!warned) WarnTableFull();
    warned = true;
    return;
  }
  entry.ImageIndex = -1;
  entries_[static_cast<size_t>(count_++)] = std::move(entry);
}

void TTavloPackageList::Load() {
  Clear();
  const platform::TMemIniFile file(listFile_);
  bool warned = false;
  // Keys run list0, list1 and so on, and the first empty one ends the list. An incomplete entry is
  // dropped by Append but does not end the loop.
  for (int n = 0; !warned; ++n) {
    std::string id = file.ReadString(kListSection, ListKey(n), "");
    if (id.empty()) break;
    TavloPackageEntry entry;
    entry.PackageFile = file.ReadString(id, "PackageFile", "");
    entry.InstallFile = file.ReadString(id, "InstallFile", "");
    entry.Title = file.ReadString(id, "Title", "");
    entry.ImageFile = file.ReadString(id, "ImageFile", "");
    // Moved last because id names the section for the reads above.
    entry.Id = std::move(id);
    Append(std::move(entry), warned);
  }
}

bool TTavloPackageList::Save() const {
  platform::TMemIniFile file(listFile_);
  // Without this a shorter list would leave old keys behind: going from 5 titles to 3, list3 and
  // list4 would come back at the next Load.
  file.EraseSection(kListSection);
  for (int i = 0; i < count_; ++i) {
    const TavloPackageEntry& entry = entries_[static_cast<size_t>(i)];
    if (entry.Id.empty()) continue;
    file.WriteString(kListSection, ListKey(i), entry.Id);
    file.WriteString(entry.Id, "PackageFile", entry.PackageFile);
    file.WriteString(entry.Id, "InstallFile", entry.InstallFile);
    file.WriteString(entry.Id, "Title", entry.Title);
    file.WriteString(entry.Id, "ImageFile", entry.ImageFile);
  }
  return file.UpdateFile();
}

void TTavloPackageList::Search(std::string_view folder) {
  Clear();
  const std::string base = WithTrailingBackslash(folder);
  const std::string defaultImage = DefaultCatalogImage();
  bool warned = false;
  for (const auto& name : ScannableFolders(platform::ToNativePath(WithoutTrailingBackslash(base)))) {
    const std::string dir = WithTrailingBackslash(base + platform::FromNativePath(name));
    const std::string installFile = dir + "install.txt";
    if (!platform::FileExists(installFile)) continue;
    TInstallConfig settings;
    if (!settings.LoadFromFile(installFile)) continue;
    TavloPackageEntry entry;
    entry.Title = settings.Title;
    entry.Id = settings.TavloId;
    // An empty target must stay empty: with the folder alone as its path the entry would pass
    // IsValid, whereas now Append drops it.
    entry.PackageFile = settings.TargetFile.empty() ? std::string() : dir + settings.TargetFile;
    entry.InstallFile = installFile;
    entry.ImageFile = settings.ImageFile.empty() ? defaultImage : dir + settings.ImageFile;
    Append(std::move(entry), warned);
    if (warned) break;
  }
}

int TTavloPackageList::IndexOfId(std::string_view id) const {
  for (int i = 0; i < count_; ++i)
    if (entries_[static_cast<size_t>(i)].Id == id) return i;
  return -1;
}

// The table is a fixed array, so the pointer stays usable for the list's lifetime, but Load and
// Search change the entry behind it.
TavloPackageEntry* TTavloPackageList::Item(int index) {
  return index >= 0 && index < count_ ? &entries_[static_cast<size_t>(index)] : nullptr;
}

const TavloPackageEntry* TTavloPackageList::Item(int index) const {
  return index >= 0 && index < count_ ? &entries_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace tavlo::manager
