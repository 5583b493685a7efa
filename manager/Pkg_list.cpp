#include "Pkg_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Addpath.h"
#include "Cp932.h"
#include "FileSystem.h"
#include "Inst_cfg.h"
#include "IntConv.h"
#include "MessageBox.h"

namespace tavlo {
namespace {

constexpr std::string_view kListSection = "TavloList";

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The list file read once, answering like TIniFile::ReadString (first
// section of a name, first key in it, spaces and quotes dropped) so that a
// large file is not read again for every key.
class TProfileSnapshot {
 public:
  explicit TProfileSnapshot(const std::string& path) {
    const auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return;
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < bytes->size()) {
      size_t end = bytes->find('\n', pos);
      if (end == std::string::npos) end = bytes->size();
      std::string_view line(bytes->data() + pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      AddLine(line, current);
      pos = end + 1;
    }
  }

  std::string ReadString(std::string_view section, std::string_view key) const {
    const auto s = sections_.find(AsciiLower(section));
    if (s == sections_.end()) return {};
    const auto k = s->second.find(AsciiLower(key));
    return k == s->second.end() ? std::string() : k->second;
  }

 private:
  using Section = std::unordered_map<std::string, std::string>;

  void AddLine(std::string_view line, Section*& current) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[') {
      if (const size_t close = trimmed.find(']'); close != std::string_view::npos) {
        const auto [it, added] = sections_.try_emplace(AsciiLower(Trim(trimmed.substr(1, close - 1))));
        current = added ? &it->second : nullptr;  // a repeated section is not read
        return;
      }
    }
    if (!current || (!trimmed.empty() && trimmed.front() == ';')) return;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    current->try_emplace(AsciiLower(Trim(line.substr(0, eq))), Unquote(Trim(line.substr(eq + 1))));
  }

  static std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }

  std::unordered_map<std::string, Section> sections_;
};

// The list file as lines, edited in memory the way TIniFile edits the file
// (same section and key matching, same placement of new lines) and written
// back once, instead of once per value.
class TProfileLines {
 public:
  explicit TProfileLines(std::string path) : path_(std::move(path)) {
    const auto bytes = platform::ReadWholeFile(path_);
    if (!bytes) return;
    size_t pos = 0;
    while (pos < bytes->size()) {
      size_t end = bytes->find('\n', pos);
      if (end == std::string::npos) end = bytes->size();
      std::string line = bytes->substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      pos = end + 1;
    }
  }

  void EraseSection(std::string_view section) {
    if (const auto range = FindSection(section))
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                   lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  }

  void WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(section);
    if (!range) {
      if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
      lines_.push_back("[" + std::string(section) + "]");
      lines_.push_back(std::move(line));
      return;
    }
    for (size_t i = range->begin; i < range->end; ++i) {
      if (KeyOf(lines_[i]) && AsciiLower(*KeyOf(lines_[i])) == AsciiLower(key)) {
        lines_[i] = std::move(line);
        return;
      }
    }
    size_t at = range->end;
    while (at > range->begin && Trim(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }

  bool Flush() const {
    std::string bytes;
    for (const auto& line : lines_) bytes += line + "\r\n";
    return platform::WriteFileAtomically(path_, bytes);
  }

 private:
  struct Range {
    size_t header, begin, end;
  };

  static std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
  }

  static std::optional<std::string_view> KeyOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if ((!trimmed.empty() && trimmed.front() == ';') || SectionOf(line)) return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
  }

  std::optional<Range> FindSection(std::string_view section) const {
    const std::string wanted = AsciiLower(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
      const auto name = SectionOf(lines_[i]);
      if (!name || AsciiLower(*name) != wanted) continue;
      size_t end = i + 1;
      while (end < lines_.size() && !SectionOf(lines_[end])) ++end;
      return Range{i, i + 1, end};
    }
    return std::nullopt;
  }

  std::string path_;
  std::vector<std::string> lines_;
};

std::string ListKey(int index) { return "list" + IntToStr(index); }

void WarnTableFull() {
  platform::ShowError(Sj("登録できるTavloパッケージは256個までです\n"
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
    if (name.empty() || name.front() == '.') continue;
    const std::string path = native + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) continue;
    names.push_back(name);
  }
  ::closedir(dir);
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
  const TProfileSnapshot file(listFile_);
  bool warned = false;
  for (int n = 0; !warned; ++n) {
    std::string id = file.ReadString(kListSection, ListKey(n));
    if (id.empty()) break;
    TavloPackageEntry entry;
    entry.PackageFile = file.ReadString(id, "PackageFile");
    entry.InstallFile = file.ReadString(id, "InstallFile");
    entry.Title = file.ReadString(id, "Title");
    entry.ImageFile = file.ReadString(id, "ImageFile");
    entry.Id = std::move(id);
    Append(std::move(entry), warned);
  }
}

bool TTavloPackageList::Save() const {
  TProfileLines file(listFile_);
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
  return file.Flush();
}

void TTavloPackageList::Search(std::string_view folder) {
  Clear();
  const std::string base = WithTrailingBackslash(folder);
  const std::string defaultImage = ProgramFolder() + "defimage.bmp";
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

TavloPackageEntry* TTavloPackageList::Item(int index) {
  return index >= 0 && index < count_ ? &entries_[static_cast<size_t>(index)] : nullptr;
}

const TavloPackageEntry* TTavloPackageList::Item(int index) const {
  return index >= 0 && index < count_ ? &entries_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace tavlo
