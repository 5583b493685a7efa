// TTavloPackageList, the installed titles: a fixed table of 256 entries, cached in the list
// file "Tavlos.ini" and rebuilt by scanning the install folders.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavlo::manager {

struct TavloPackageEntry {
  std::string PackageFile;  // install folder + targetfile
  std::string InstallFile;  // the title's install.txt
  std::string Id;           // tavloid
  std::string Title;
  std::string ImageFile;    // catalogue picture
  int32_t ImageIndex = -1;  // -1 not loaded, -2 no picture, else its place in the image list

  bool IsValid() const {
    return !PackageFile.empty() && !InstallFile.empty() && !Id.empty() && !Title.empty() && !ImageFile.empty();
  }
};

class TTavloPackageList {
 public:
  static constexpr int MaxCount = 256;

  // The list file of the manager folder, loaded at once.
  TTavloPackageList();
  explicit TTavloPackageList(std::string listFile);
  ~TTavloPackageList();  // saves
  TTavloPackageList(const TTavloPackageList&) = delete;
  TTavloPackageList& operator=(const TTavloPackageList&) = delete;

  void Load();
  bool Save() const;  // false when the list file cannot be written
  // Rebuilds the list from the install.txt files of folder's subfolders
  // (not hidden, writable, in name order).
  void Search(std::string_view folder);

  int IndexOfId(std::string_view id) const;  // exact comparison; -1 when absent
  TavloPackageEntry* Item(int index);         // nullptr outside 0..Count-1
  const TavloPackageEntry* Item(int index) const;
  int Count() const { return count_; }

  const std::string& ListFile() const { return listFile_; }

 private:
  // Adds a valid entry; past the table's end it only warns, once per pass.
  void Append(TavloPackageEntry entry, bool& warned);
  void Clear();

  std::array<TavloPackageEntry, MaxCount> entries_{};
  int count_ = 0;
  std::string listFile_;
};

}  // namespace tavlo::manager
