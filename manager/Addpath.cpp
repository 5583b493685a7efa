/*
 * Answers path questions on CP932 text and decides which folder the manager works in. Text is
 * converted to the native form just before a system call and back afterwards. The manager folder
 * is held in one static value: SetManagerFolder fills or clears it, and ManagerFolder makes the
 * automatic choice when it is empty and keeps that choice for later calls.
 */
#include "manager/Addpath.h"

#include <sys/stat.h>
#include <unistd.h>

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
  // The walk must start at the front, because a CP932 trail byte can have the value of "\" (0x5C).
  // Looking at the last byte alone would take the end of such a character for a separator.
  while (pos < text.size()) {
    last = pos;
    pos += platform::CharLength(text, pos);
  }
  return last;
}

bool EndsWithDelimiter(std::string_view path) {
  return !path.empty() && IsPathDelimiterAt(path, LastCharStart(path));
}


std::string AbsoluteFolder(std::string_view folder) {
  std::error_code ec;
  const std::filesystem::path native(platform::ToNativePath(folder));
  // Normalizing works on the text alone: with the working folder /work, "a/../b" becomes
  // "/work/b/". If the working folder cannot be found, the path stays as given.
  std::filesystem::path absolute = std::filesystem::absolute(native, ec);
  if (ec) absolute = native;
  return WithTrailingBackslash(platform::FromNativePath(absolute.lexically_normal().string()));
}

// No value means that the automatic choice is still to be made.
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
  // One separator goes, not a run of them. "/" becomes empty, which CreateFolderPath then leaves
  // alone.
  return std::string(path.substr(0, path.size() - 1));
}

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
  if (!folder.empty()) platform::MakeFolders(platform::ToNativePath(folder));
}

std::string ProgramFolder() {
  return WithTrailingBackslash(platform::FromNativePath(platform::ProgramDirectory()));
}

std::string ManagerFolder() {
  auto& chosen = ChosenManagerFolder();
  if (!chosen) {
    chosen = AutomaticManagerFolder(ProgramFolder());
    // Runs only when the choice is made, so a folder deleted later is not created again here.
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

std::string XdgDataHome() { return platform::FromNativePath(platform::XdgDataHome()); }
std::string XdgConfigHome() { return platform::FromNativePath(platform::XdgConfigHome()); }

}  // namespace tavlo::manager
