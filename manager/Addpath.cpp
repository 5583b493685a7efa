#include "manager/Addpath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"

namespace tavlo::manager {
namespace {

// Start of the last character of a non-empty text.
size_t LastCharStart(std::string_view text) {
  size_t pos = 0;
  size_t last = 0;
  while (pos < text.size()) {
    last = pos;
    pos += platform::CharLength(text, pos);
  }
  return last;
}

bool EndsWithDelimiter(std::string_view path) {
  return !path.empty() && IsPathDelimiterAt(path, LastCharStart(path));
}

// Position just after the last separator (0 when there is none).
size_t AfterLastDelimiter(std::string_view path) {
  size_t after = 0;
  for (size_t pos = 0; pos < path.size(); pos += platform::CharLength(path, pos))
    if (IsPathDelimiterAt(path, pos)) after = pos + 1;
  return after;
}

// Exact test, without the letter-case lookup: the files written into a
// folder that CreateFolderPath made use the exact name.
bool NativeFolderExists(std::string_view path) {
  struct stat st;
  return ::stat(platform::ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// An XDG base folder: the variable when it holds an absolute path,
// otherwise home + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  std::string native;
  if (const char* value = std::getenv(variable); value && value[0] == '/') {
    native = value;
  } else {
    native = HomeFolder() + fallback;
  }
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return platform::FromNativePath(native);
}


std::string AbsoluteFolder(std::string_view folder) {
  std::error_code ec;
  const std::filesystem::path native(platform::ToNativePath(folder));
  std::filesystem::path absolute = std::filesystem::absolute(native, ec);
  if (ec) absolute = native;
  return WithTrailingBackslash(platform::FromNativePath(absolute.lexically_normal().string()));
}

std::optional<std::string>& ChosenManagerFolder() {
  static std::optional<std::string> chosen;
  return chosen;
}


}  // namespace

bool IsPathDelimiterAt(std::string_view path, size_t pos) {
  return pos < path.size() && platform::CharLength(path, pos) == 1 && (path[pos] == '\\' || path[pos] == '/');
}

std::string WithTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!EndsWithDelimiter(path)) result += PathDelim;
  return result;
}

std::string WithoutTrailingBackslash(std::string_view path) {
  if (!EndsWithDelimiter(path)) return std::string(path);
  return std::string(path.substr(0, path.size() - 1));
}

std::string ExtractFolder(std::string_view path) {
  return std::string(path.substr(0, AfterLastDelimiter(path)));
}

std::string ExtractName(std::string_view path) { return std::string(path.substr(AfterLastDelimiter(path))); }

bool FolderExists(std::string_view path) { return !path.empty() && platform::DirectoryExists(path); }

bool FolderWritable(std::string_view path) {
  const std::string native = platform::ToNativePath(path);
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0 &&
         ::access(native.c_str(), W_OK) == 0;
}

std::string AutomaticManagerFolder(std::string_view programFolder) {
  if (FolderWritable(programFolder)) return WithTrailingBackslash(programFolder);
  return XdgDataHome() + "/TavloDesk/";
}

void CreateFolderPath(std::string_view path) {
  if (path.empty()) throw platform::EInOutError(platform::Sj("ディレクトリを作成することができません"));
  const std::string folder = WithoutTrailingBackslash(path);
  if (folder.empty() || NativeFolderExists(folder)) return;
  // Every prefix that ends before a separator, outermost first; iterative so
  // that deeply nested names cannot exhaust the stack.
  for (size_t pos = 0; pos <= folder.size(); pos += pos < folder.size() ? platform::CharLength(folder, pos) : 1) {
    if (pos < folder.size() && !IsPathDelimiterAt(folder, pos)) continue;
    const std::string prefix = folder.substr(0, pos);
    if (prefix.empty() || EndsWithDelimiter(prefix) || NativeFolderExists(prefix)) continue;
    ::mkdir(platform::ToNativePath(prefix).c_str(), 0777);
  }
}

std::string ProgramFolder() {
  return WithTrailingBackslash(platform::FromNativePath(platform::ProgramDirectory()));
}

std::string ManagerFolder() {
  auto& chosen = ChosenManagerFolder();
  if (!chosen) {
    chosen = AutomaticManagerFolder(ProgramFolder());
    CreateFolderPath(*chosen);
  }
  return *chosen;
}

void SetManagerFolder(std::string_view folder) {
  auto& chosen = ChosenManagerFolder();
  if (folder.empty()) {
    chosen.reset();
    return;
  }
  chosen = AbsoluteFolder(folder);
  CreateFolderPath(*chosen);
}

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

}  // namespace tavlo::manager
