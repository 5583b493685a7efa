/*
 * Reads and edits INI files as plain lists of lines, so comments, blank lines and unknown text
 * survive an edit. Small helpers classify a line as header, comment or key, find sections and keys
 * by index, and change the list. TMemIniFile keeps such a list together with a cache of header
 * positions, which has to be dropped whenever lines change, and writes only when UpdateFile is
 * called. TIniFile holds just the path: each operation builds a temporary TMemIniFile, and a write
 * calls UpdateFile on it straight away.
 */
#include "platform/Profile.h"

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "platform/IntConv.h"

namespace tavlo::platform {
namespace {

using Lines = std::vector<std::string>;

// Strips spaces and tabs only. The result is a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The file as lines (without line ends).
Lines ReadLines(const std::string& path) {
  Lines lines;
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return lines;
  size_t pos = 0;
  while (pos < bytes->size()) {
    size_t end = bytes->find('\n', pos);
    // A last line without a line end still counts, while a final line end adds no empty line:
    // "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

// Each line gets CR LF, the last one too, so a file that was read with bare LF ends changes to CR
// LF on its first write.
bool WriteLines(const std::string& path, const Lines& lines) {
  std::string bytes;
  for (const auto& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return WriteFileAtomically(path, bytes);
}

// Section header name, or nothing when the line is not one.
std::optional<std::string_view> SectionName(std::string_view line) {
  // Text after the first "]" is ignored and the name itself is trimmed: " [ Main ] x" gives
  // "Main". "[]" is a header with an empty name, which still ends the section before it.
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

// Comments and headers are ruled out first, so "[a=b]" or ";x=1" never counts as a key. Both parts
// are views into the line.
std::optional<KeyLine> SplitKey(std::string_view line) {
  if (IsComment(line) || SectionName(line)) return std::nullopt;
  // The first "=" divides the line, so the value may hold more of them: "a = b=c" gives key "a"
  // and value "b=c".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Removes one pair of equal quotes, single or double, and handles no escapes. Since SplitKey has
// trimmed before, quotes are the way to keep outer spaces: the value "' x '" in single quotes
// gives " x ". A lone quote character stays, because of the length check.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

// The lines of a section: its header, then [begin, end) up to the next
// header or the end.
struct Range {
  size_t header;
  size_t begin;
  size_t end;
};

// Lines before the end may be blank, comments or free text; only another header, whatever its
// name, closes the range. An empty section gives begin equal to end.
Range SectionAt(const Lines& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && !SectionName(lines[end])) ++end;
  return Range{header, header + 1, end};
}

// The first section named `section`, or nothing.
std::optional<Range> FindSection(const Lines& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (name && SameIgnoringAsciiCase(*name, section)) return SectionAt(lines, i);
  }
  return std::nullopt;
}

// Returns an index into the whole list, not into the range, so callers can use it on lines
// directly. It holds only until lines are inserted or erased.
std::optional<size_t> FindKey(const Lines& lines, const Range& range, std::string_view key) {
  for (size_t i = range.begin; i < range.end; ++i) {
    const auto kv = SplitKey(lines[i]);
    if (kv && SameIgnoringAsciiCase(kv->key, key)) return i;
  }
  return std::nullopt;
}

// Replaces the key's first line in the section, or adds it after the
// section's last non-blank line, or adds the section at the end.
void PutValue(Lines& lines, std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  if (const auto range = FindSection(lines, section)) {
    if (const auto index = FindKey(lines, *range, key)) {
      // The whole line is replaced, so the key takes the caller's spelling and any quotes around
      // the old value go.
      lines[*index] = std::move(line);
    } else {
      // Steps back over trailing blank lines so that they keep separating the sections. With
      // "[A]", "x=1", "", "[B]" the range is 1 to 3, and the new line goes in at 2, right below
      // "x=1".
      size_t at = range->end;
      while (at > range->begin && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    }
  } else {
    // An empty list gets its header on the first line, and a list already ending in a blank line
    // gets no second one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::move(line));
  }
}

// Every section of the name goes: a later one of the same name would
// otherwise become the first and show its keys.
bool RemoveSection(Lines& lines, std::string_view section) {
  bool removed = false;
  bool inside = false;
  // Whether a line goes depends on the last header seen, so the lines must be visited in order.
  // The flags are captured by reference, which lets copies of the predicate share them. Lines
  // before the first header stay.
  std::erase_if(lines, [&](const std::string& line) {
    if (const auto name = SectionName(line)) inside = SameIgnoringAsciiCase(*name, section);
    removed = removed || inside;
    return inside;
  });
  return removed;
}

bool RemoveKey(Lines& lines, std::string_view section, std::string_view key) {
  const auto range = FindSection(lines, section);
  if (!range) return false;
  const auto index = FindKey(lines, *range, key);
  if (!index) return false;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
  return true;
}

}  // namespace

// ---- TMemIniFile

TMemIniFile::TMemIniFile(std::string path) : path_(std::move(path)), lines_(ReadLines(path_)) {}

std::optional<size_t> TMemIniFile::HeaderOf(std::string_view section) const {
  // The map stores line numbers, so any insertion or removal makes it stale. try_emplace keeps the
  // entry already there, which is how the first header of a name wins over later ones.
  if (!headers_) {
    headers_.emplace();
    for (size_t i = 0; i < lines_.size(); ++i)
      if (const auto name = SectionName(lines_[i])) headers_->try_emplace(AsciiLowerCase(*name), i);
  }
  const auto found = headers_->find(AsciiLowerCase(section));
  if (found == headers_->end()) return std::nullopt;
  return found->second;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const auto header = HeaderOf(section);
  if (!header) return std::string(defaultValue);
  const auto index = FindKey(lines_, SectionAt(lines_, *header), key);
  if (!index) return std::string(defaultValue);
  // FindKey returns only lines that SplitKey accepts, so the result can be dereferenced without a
  // check.
  return Unquote(SplitKey(lines_[*index])->value);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
  // A missing key and an empty value both arrive as empty text and give the default; text that is
  // no number gives it too.
  const std::string text = ReadString(section, key, "");
  return text.empty() ? defaultValue : StrToIntDef(text, defaultValue);
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Any number other than 0 is true. Words such as "true" do not convert and so give the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  PutValue(lines_, section, key, value);
  // Needed because a new key or section may have shifted the lines. The file is untouched until
  // UpdateFile.
  headers_.reset();
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view section) const { return HeaderOf(section).has_value(); }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const auto header = HeaderOf(section);
  return header && FindKey(lines_, SectionAt(lines_, *header), key).has_value();
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  // Walks the lines rather than the header map, which is unordered and in lower case, so names
  // come in file order with the spelling of their first header.
  for (const auto& line : lines_) {
    const auto name = SectionName(line);
    if (!name) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || SameIgnoringAsciiCase(n, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

// Lists the keys of the first section of the name only. A key that occurs twice in it is listed
// twice.
std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  const auto header = HeaderOf(section);
  if (!header) return keys;
  const Range range = SectionAt(lines_, *header);
  for (size_t i = range.begin; i < range.end; ++i)
    if (const auto kv = SplitKey(lines_[i])) keys.emplace_back(kv->key);
  return keys;
}

bool TMemIniFile::EraseSection(std::string_view section) {
  if (!RemoveSection(lines_, section)) return false;
  headers_.reset();
  return true;
}

bool TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (!RemoveKey(lines_, section, key)) return false;
  headers_.reset();
  return true;
}

bool TMemIniFile::UpdateFile() const { return WriteLines(path_, lines_); }

// ---- TIniFile: load, operate, write

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  return TMemIniFile(path_).ReadString(section, key, defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  return TMemIniFile(path_).ReadInteger(section, key, defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return TMemIniFile(path_).ReadBool(section, key, defaultValue);
}

// Loads afresh before the edit, so changes made to the file since the last call are kept.
// WriteInteger and WriteBool come through here, which makes one load and one write per call.
bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  TMemIniFile file(path_);
  file.WriteString(section, key, value);
  return file.UpdateFile();
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  return WriteString(section, key, IntToStr(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
  return TMemIniFile(path_).SectionExists(section);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return TMemIniFile(path_).ValueExists(section, key);
}

std::vector<std::string> TIniFile::ReadSections() const { return TMemIniFile(path_).ReadSections(); }

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  return TMemIniFile(path_).ReadSection(section);
}

// Nothing to remove leaves the file as it is.
bool TIniFile::EraseSection(std::string_view section) {
  TMemIniFile file(path_);
  // True when nothing was removed as well as when the write worked; false means only a failed
  // write. This differs from TMemIniFile, whose answer tells whether the section existed.
  return !file.EraseSection(section) || file.UpdateFile();
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  TMemIniFile file(path_);
  return !file.DeleteKey(section, key) || file.UpdateFile();
}

}  // namespace tavlo::platform
