// TInstallConfig, install.txt: the settings of an install or update package, lines of
// name "=" value, looked up by name without regard to ASCII letter case.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::manager {

class TInstallConfig {
 public:
  int32_t Version = 0;
  std::string HeaderId;
  std::string InstallFolder;
  std::string TargetFile;
  std::string TavloId;
  std::string PackageId;
  std::string Title;
  std::string IconFile;
  std::string ImageFile;
  bool UpdateFlag = false;
  std::vector<std::string> UpdateId;     // updateid(0), updateid(1), ...
  std::vector<std::string> PackageFile;  // packagefile(0), ...
  std::vector<std::string> CopyFile;     // copyfile(0), ...

  // Reads the file and fills every field; false (all fields back at their
  // defaults) when it cannot be read. Reports nothing.
  bool LoadFromFile(std::string_view path);
  // The same for the file's bytes.
  void LoadFromText(std::string_view bytes);

  // Whether the manager can process these settings; tells the user why not
  // with an error box.
  bool Validate() const;
};

// A name that stays inside the folder it is joined to: no colon, no NUL, no
// leading "\" or "/", and no ".." between separators.
bool IsPlainRelativeName(std::string_view name);

// A name for an install folder: exactly one folder directly below the
// manager folder. Not empty, no leading dot (a hidden folder is never
// listed), no separator, colon or NUL, no trailing dot or space, not one of the manager's own names (letter case
// ignored), and short enough for a folder entry.
bool IsPlainFolderName(std::string_view name);

}  // namespace tavlo::manager
