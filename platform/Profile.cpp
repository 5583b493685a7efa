#include "Profile.h"

#include <optional>

#include "FileSystem.h"
#include "IntConv.h"

namespace tavlo::platform {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The file as lines (without line ends).
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return lines;
  size_t pos = 0;
  while (pos < bytes->size()) {
    size_t end = bytes->find('\n', pos);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const auto& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return WriteFileAtomically(path, bytes);
}

// Section header name, or nothing when the line is not one.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && line.front() == ';';
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> SplitKey(std::string_view line) {
  if (IsComment(line) || SectionName(line)) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// Index range [begin, end) of the first section named `section` (lines after
// its header), or nothing.
struct Range {
  size_t header;
  size_t begin;
  size_t end;
};

std::optional<Range> FindSection(const std::vector<std::string>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name || !SameText(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines, const Range& range,
                              std::string_view key) {
  for (size_t i = range.begin; i < range.end; ++i) {
    const auto kv = SplitKey(lines[i]);
    if (kv && SameText(kv->key, key)) return i;
  }
  return std::nullopt;
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  const auto lines = ReadLines(path_);
  const auto range = FindSection(lines, section);
  if (!range) return std::string(defaultValue);
  const auto index = FindKey(lines, *range, key);
  if (!index) return std::string(defaultValue);
  return Unquote(SplitKey(lines[*index])->value);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  const std::string text = ReadString(section, key, "");
  return text.empty() ? defaultValue : StrToIntDef(text, defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  auto lines = ReadLines(path_);
  std::string line = std::string(key) + "=" + std::string(value);
  if (const auto range = FindSection(lines, section)) {
    if (const auto index = FindKey(lines, *range, key)) {
      lines[*index] = std::move(line);
    } else {
      // After the last non-blank line of the section.
      size_t at = range->end;
      while (at > range->begin && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }
  } else {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(line));
  }
  return WriteLines(path_, lines);
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  return WriteString(section, key, IntToStr(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
  return FindSection(ReadLines(path_), section).has_value();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const auto lines = ReadLines(path_);
  const auto range = FindSection(lines, section);
  return range && FindKey(lines, *range, key).has_value();
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const auto& line : ReadLines(path_)) {
    const auto name = SectionName(line);
    if (!name) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || SameText(n, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  const auto lines = ReadLines(path_);
  const auto range = FindSection(lines, section);
  if (!range) return keys;
  for (size_t i = range->begin; i < range->end; ++i)
    if (const auto kv = SplitKey(lines[i])) keys.emplace_back(kv->key);
  return keys;
}

bool TIniFile::EraseSection(std::string_view section) {
  auto lines = ReadLines(path_);
  const auto range = FindSection(lines, section);
  if (!range) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
              lines.begin() + static_cast<std::ptrdiff_t>(range->end));
  return WriteLines(path_, lines);
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  auto lines = ReadLines(path_);
  const auto range = FindSection(lines, section);
  if (!range) return true;
  const auto index = FindKey(lines, *range, key);
  if (!index) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
  return WriteLines(path_, lines);
}

}  // namespace tavlo::platform
