// Profile (INI) files with the semantics titles rely on: sections and keys
// compared without regard to ASCII case, values kept as bytes (CP932),
// surrounding spaces of keys and values dropped, a value in double quotes
// unquoted; the first section of a name and the first key in it count. A
// new key goes after the last non-blank line of its section, a new section
// at the end after a blank line; lines end in CR LF.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavlo::platform {

// The file read once into memory; reads and edits work on those lines and
// UpdateFile writes them back at once.
class TMemIniFile {
 public:
  // The path is a CP932 text (converted to UTF-8 for the file system); a
  // missing or unreadable file gives no lines.
  explicit TMemIniFile(std::string path);

  const std::string& FileName() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1"/"0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // key names
  // Removes every section of the name; answers whether there was one.
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  // Writes the lines to the file (created when missing) in one atomic
  // replacement; false when it cannot be written.
  bool UpdateFile() const;

 private:
  // Line of the first header of the section, or nothing.
  std::optional<size_t> HeaderOf(std::string_view section) const;

  std::string path_;
  std::vector<std::string> lines_;
  // Lower-case section name -> line of its first header; built on the first
  // lookup, dropped by every edit.
  mutable std::optional<std::unordered_map<std::string, size_t>> headers_;
};

// Every call reads the file, and every write goes to disk at once (creating
// the file).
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
