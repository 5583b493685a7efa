#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool WriteFileAtomically(std::string_view cp932Path, std::string_view bytes) {
  std::string target = ToNativePath(cp932Path);
  // Keep the letter case of an existing file.
  if (auto existing = ResolveCaseInsensitive(cp932Path)) target = *existing;
  const std::string temp = target + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
