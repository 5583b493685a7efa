// Profile (INI) files with the semantics titles rely on: sections and keys
// compared without regard to ASCII case, values kept as bytes (CP932),
// surrounding spaces of keys and values dropped, a value in double quotes
// unquoted; every write goes to disk at once and creates the file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::platform {

class TIniFile {
 public:
  // The path is a CP932 text (converted to UTF-8 for the file system).
  explicit TIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // Answer false when the file cannot be written.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);  // "1"/"0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // key names
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

 private:
  std::string path_;
};

}  // namespace tavlo::platform
