#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include "Cp932.h"

namespace tavlo::platform {
namespace {

bool StatIs(const std::string& path, mode_t kind) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Entry of `folder` whose name equals `name` without regard to ASCII case;
// the exact name wins, then the first in name order.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameIgnoringAsciiCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.empty()) return std::nullopt;
  for (const auto& m : matches)
    if (m == name) return m;
  std::string best = matches.front();
  for (const auto& m : matches)
    if (m < best) best = m;
  return best;
}

}  // namespace

std::string ToNativePath(std::string_view cp932Path) {
  // Convert first: a trail byte of a double-byte character may be 0x5C.
  std::string utf8 = Cp932ToUtf8(cp932Path);
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

std::string FromNativePath(std::string_view utf8Path) { return Utf8ToCp932(utf8Path); }

std::optional<std::string> ResolveCaseInsensitive(std::string_view cp932Path) {
  const std::string native = ToNativePath(cp932Path);
  if (native.empty()) return std::nullopt;
  if (PathExists(native)) return native;

  std::string resolved;
  size_t pos = 0;
  if (native[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= native.size()) {
    const size_t slash = native.find('/', pos);
    const size_t end = slash == std::string::npos ? native.size() : slash;
    const std::string component = native.substr(pos, end - pos);
    if (!component.empty() && component != ".") {
      std::string candidate = resolved + component;
      if (component != ".." && !PathExists(candidate)) {
        const std::string folder = resolved.empty() ? std::string() : resolved;
        auto found = FindEntry(folder.empty() ? "." : folder, component);
        if (!found) return std::nullopt;
        candidate = resolved + *found;
      }
      resolved = candidate;
      if (slash != std::string::npos) resolved += '/';
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (!PathExists(resolved)) return std::nullopt;
  return resolved;
}

bool FileExists(std::string_view cp932Path) {
  auto path = ResolveCaseInsensitive(cp932Path);
  return path && StatIs(*path, S_IFREG);
}

bool DirectoryExists(std::string_view cp932Path) {
  auto path = ResolveCaseInsensitive(cp932Path);
  return path && StatIs(*path, S_IFDIR);
}

std::optional<std::string> ReadWholeFile(std::string_view cp932Path) {
  auto path = ResolveCaseInsensitive(cp932Path);
  if (!path || !StatIs(*path, S_IFREG)) return std::nullopt;
  std::FILE* f = std::fopen(path->c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

namespace {

// Work files of WriteFileAtomically lie beside their target under a short
// hidden name of their own, ".tavlo-work-" PID "-" N, so that a long target
// name cannot make the work name too long, and so that one left behind by
// a process that died while writing is recognised and removed by the next
// write into the same folder. Earlier versions named it target ".tmp-" PID;
// those are recognised as well.
constexpr std::string_view kWorkPrefix = ".tavlo-work-";
constexpr int kWorkNameAttempts = 100;

// The decimal number at the start of text, and the rest after it.
std::optional<long> LeadingNumber(std::string_view text, std::string_view& rest) {
  size_t digits = 0;
  while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  rest = text.substr(digits);
  return std::stol(std::string(text.substr(0, digits)));
}

// The process that made a work file of this name, or nothing when the name
// is not one of a work file for targetName.
std::optional<pid_t> WorkFileOwner(std::string_view name, std::string_view targetName) {
  std::string_view rest;
  if (name.substr(0, kWorkPrefix.size()) == kWorkPrefix) {
    const auto pid = LeadingNumber(name.substr(kWorkPrefix.size()), rest);
    std::string_view afterCount;
    if (!pid || rest.empty() || rest.front() != '-' || !LeadingNumber(rest.substr(1), afterCount) ||
        !afterCount.empty())
      return std::nullopt;
    return static_cast<pid_t>(*pid);
  }
  const std::string oldPrefix = std::string(targetName) + ".tmp-";
  if (name.substr(0, oldPrefix.size()) != oldPrefix) return std::nullopt;
  const auto pid = LeadingNumber(name.substr(oldPrefix.size()), rest);
  if (!pid || !rest.empty()) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// folder is empty or ends in "/".
void RemoveLeftoverWorkFiles(const std::string& folder, std::string_view targetName) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const auto owner = WorkFileOwner(entry->d_name, targetName);
    if (!owner || *owner == self || ProcessAlive(*owner)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

// A new work file in folder (empty or ending in "/"), created exclusively,
// never through a link.
int CreateWorkFile(const std::string& folder, std::string& path) {
  const std::string base = folder + std::string(kWorkPrefix) + std::to_string(::getpid()) + "-";
  for (int n = 0; n < kWorkNameAttempts; ++n) {
    path = base + std::to_string(n);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteFileAtomically(std::string_view cp932Path, std::string_view bytes) {
  std::string target = ToNativePath(cp932Path);
  // Keep the letter case of an existing file.
  if (auto existing = ResolveCaseInsensitive(cp932Path)) target = *existing;
  const size_t nameStart = target.rfind('/') + 1;  // 0 without a folder
  const std::string folder = target.substr(0, nameStart);
  RemoveLeftoverWorkFiles(folder, std::string_view(target).substr(nameStart));
  std::string temp;
  const int fd = CreateWorkFile(folder, temp);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string ProgramPath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ProgramDirectory() {
  const std::string path = ProgramPath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace tavlo::platform
