/*
 * Maps CP932 names to native paths and does file work by two routes. The path-based functions
 * resolve a whole name with ResolveCaseInsensitive and then use ordinary calls that follow links.
 * The descriptor-based ones start from an open folder, split a relative name with Steps and open
 * one folder at a time in OpenStep, so a link on the way stops the walk. Both routes fall back on
 * FindEntryInDir when the exact spelling does not exist.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Cp932.h"

namespace tavlo::platform {
namespace {

// Follows links, so a link to a regular file counts as a regular file.
bool StatIs(const std::string& path, mode_t kind) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Native (UTF-8) names: every byte below 0x80 is a character of its own, so
// bytes fold one by one, unlike CP932 texts.
bool SameNativeNameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Entry of an open folder whose name equals `name` without regard to ASCII
// case; the exact name wins, then the first in name order. Closes dir.
std::optional<std::string> FindEntryInDir(DIR* dir, const std::string& name) {
  // Accepts null, so callers can pass the result of opendir or OpenListing unchecked.
  if (!dir) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (SameNativeNameIgnoringAsciiCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  if (matches.empty()) return std::nullopt;
  for (const auto& m : matches)
    if (m == name) return m;
  // The order of readdir is unspecified, so taking the smallest name makes the choice repeatable:
  // for "readme", "README" wins over "Readme" because 'E' sorts before 'e'.
  std::string best = matches.front();
  for (const auto& m : matches)
    if (m < best) best = m;
  return best;
}

std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  return FindEntryInDir(::opendir(folder.empty() ? "." : folder.c_str()), name);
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

// Builds the real path from left to right. With only "data/bgm/A.ogg" on disk, "Data\BGM\a.ogg"
// grows as "data/", "data/bgm/", "data/bgm/A.ogg". A component that exists as spelled is taken
// without a search, and an earlier choice is not revisited when a later component is not found.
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
  // pos may equal the size after a trailing "/"; that gives an empty component, which is skipped
  // before the loop ends.
  while (pos <= native.size()) {
    const size_t slash = native.find('/', pos);
    const size_t end = slash == std::string::npos ? native.size() : slash;
    const std::string component = native.substr(pos, end - pos);
    if (!component.empty() && component != ".") {
      std::string candidate = resolved + component;
      // ".." is no name to search for; it is appended as it stands and the file system interprets
      // it.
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
  // The loop does not look up "..", so the finished path is checked once more. An empty result
  // fails here too.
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
  // The type is checked before opening, because opening a named pipe for reading could block until
  // a writer appears.
  if (!path || !StatIs(*path, S_IFREG)) return std::nullopt;
  std::FILE* f = std::fopen(path->c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // The error flag must be read before fclose ends the stream. A read that fails midway answers
  // nothing rather than a shortened text.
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
  // Ten digits at most keep the number within a 64-bit long for stol. An eleventh digit stays in
  // rest, where the callers refuse it.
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

// Signal 0 delivers nothing and only tests whether the process can be reached. EPERM means that it
// exists but belongs to another user.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// folder is empty or ends in "/".
void RemoveLeftoverWorkFiles(const std::string& folder, std::string_view targetName) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const auto owner = WorkFileOwner(entry->d_name, targetName);
    // A file with this process's own PID may be in use by another thread, so it stays, as do those
    // of other living processes.
    if (!owner || *owner == self || ProcessAlive(*owner)) continue;
    struct stat st;
    // Only plain files are removed; a folder or link that happens to bear such a name stays.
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
    // Only a name already taken leads to the next number. Any other error, such as a missing
    // folder, would recur and ends the search at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

// The target keeps its old content until the final rename. The work file shares its folder because
// rename cannot cross file systems. If a step fails after the work file was created, that file is
// removed and the target is left as it was.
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
    // write may accept only part of the bytes; the next round goes on from there.
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that after a crash the target's name does not stand for data
  // that never reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even when writing has failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

std::string ProgramPath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length comes from its answer.
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ProgramDirectory() {
  const std::string path = ProgramPath();
  const size_t slash = path.rfind('/');
  // Also taken when ProgramPath failed and answered an empty path.
  if (slash == std::string::npos) return ".";
  // A program directly in the root, such as "/app", gives "/" rather than an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

size_t NameStart(std::string_view cp932Path, std::string_view separators) {
  size_t start = 0;
  // Steps by whole characters, so the second byte of a double-byte character is never compared
  // with a separator. For "a\b\c.txt" the last separator is at 3 and the answer is 4.
  for (size_t i = 0; i < cp932Path.size(); i += CharLength(cp932Path, i))
    if (separators.find(cp932Path[i]) != std::string_view::npos) start = i + 1;
  return start;
}

std::string ExtractFolder(std::string_view cp932Path) { return std::string(cp932Path.substr(0, NameStart(cp932Path))); }

std::string ExtractName(std::string_view cp932Path) { return std::string(cp932Path.substr(NameStart(cp932Path))); }

std::string HomeFolder() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

namespace {

// A relative value of the variable is ignored like an unset one. Trailing slashes are cut, but a
// lone "/" stays.
std::string XdgFolder(const char* variable, const char* belowHome) {
  std::string folder;
  if (const char* value = std::getenv(variable); value && value[0] == '/') folder = value;
  else folder = HomeFolder() + belowHome;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }
std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

bool MakeFolders(const std::string& utf8Path) {
  // Outermost first, in a loop without a depth limit; a folder that exists
  // already or cannot be made is passed over.
  for (size_t slash = utf8Path.find('/', 1); slash != std::string::npos; slash = utf8Path.find('/', slash + 1))
    ::mkdir(utf8Path.substr(0, slash).c_str(), 0777);
  ::mkdir(utf8Path.c_str(), 0777);
  // The results of mkdir are not examined; this check decides, so a folder that another process
  // made in the meantime counts as success.
  struct stat st;
  return ::stat(utf8Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- writing without following links

TFileDescriptor::~TFileDescriptor() { Close(); }

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor and leave it
  // empty.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

// Ownership passes to the caller, who must close the descriptor; the destructor then has nothing
// to do.
int TFileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool TFileDescriptor::Close() {
  if (fd_ < 0) return true;
  // Release empties the object before close runs, so even a close that reports an error is not
  // repeated by the destructor.
  return ::close(Release()) == 0;
}

namespace {

// O_NOFOLLOW guards only the last component of a path, which is why the walk opens a single step
// per call.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The copy can be closed without closing the caller's descriptor, but both share one file offset.
// An invalid descriptor gives an empty one.
TFileDescriptor Duplicate(const TFileDescriptor& fd) {
  return TFileDescriptor(fd.Valid() ? ::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0) : -1);
}

// One step below `folder`: a real folder, never a link.
TFileDescriptor OpenStep(const TFileDescriptor& folder, const std::string& step, bool create) {
  TFileDescriptor next(::openat(folder.Get(), step.c_str(), kFolderFlags));
  // Only a missing name leads on to the search and to creation. A link or a plain file under the
  // name fails with another error and ends the step.
  if (next || errno != ENOENT) return next;
  // A folder spelled in another letter case is used before a new one is made, so "Save" does not
  // appear beside "save".
  if (const auto existing = FindEntryIn(folder, step); existing && *existing != step)
    return TFileDescriptor(::openat(folder.Get(), existing->c_str(), kFolderFlags));
  // EEXIST is accepted because another process may have made the entry since the first try. The
  // open that follows still refuses it unless it is a real folder.
  if (!create || (::mkdirat(folder.Get(), step.c_str(), 0777) != 0 && errno != EEXIST)) return {};
  return TFileDescriptor(::openat(folder.Get(), step.c_str(), kFolderFlags));
}

// The steps of a native relative path; nothing when it is absolute or
// holds "..".
std::optional<std::vector<std::string>> Steps(const std::string& native) {
  if (!native.empty() && native.front() == '/') return std::nullopt;
  // "a/./b//c" gives a, b, c, and an empty path gives an empty list, which differs from the
  // refusal.
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    std::string step = native.substr(start, end - start);
    // O_NOFOLLOW does not stop "..", which could lead above the starting folder, so the whole path
    // is refused.
    if (step == "..") return std::nullopt;
    if (!step.empty() && step != ".") steps.push_back(std::move(step));
    start = end + 1;
  }
  return steps;
}

TFileDescriptor WalkSteps(const TFileDescriptor& folder, const std::vector<std::string>& steps,
                          size_t count, bool create) {
  TFileDescriptor current = Duplicate(folder);
  // OpenStep uses the current folder before the assignment closes it. The first failed step leaves
  // current empty and ends the loop.
  for (size_t i = 0; i < count && current; ++i) current = OpenStep(current, steps[i], create);
  return current;
}

}  // namespace

TFileDescriptor OpenFolder(std::string_view cp932Path) {
  const std::string native = ResolveCaseInsensitive(cp932Path).value_or(ToNativePath(cp932Path));
  return TFileDescriptor(::open(native.empty() ? "." : native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TFileDescriptor OpenFolderBelow(const TFileDescriptor& folder, std::string_view cp932Relative, bool create) {
  const auto steps = Steps(ToNativePath(cp932Relative));
  if (!steps || !folder) return {};
  // With no steps left, the answer is a second descriptor for the starting folder itself.
  return WalkSteps(folder, *steps, steps->size(), create);
}

std::optional<TFilePlace> PlaceBelow(const TFileDescriptor& folder, std::string_view cp932Relative,
                                     bool createFolders) {
  const std::string native = ToNativePath(cp932Relative);
  const auto steps = Steps(native);
  // The last step names the file itself: not empty, not ".".
  const size_t slash = native.rfind('/');
  const std::string_view last = std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
  // Steps drops empty and "." parts, so the raw ending is compared with the last step kept: "a/b/"
  // ends in "" and "a/." ends in ".", and both are refused instead of naming "b" or "a" as the
  // file.
  if (!steps || steps->empty() || last != steps->back() || !folder) return std::nullopt;
  TFilePlace place{WalkSteps(folder, *steps, steps->size() - 1, createFolders), steps->back()};
  if (!place.Folder) return std::nullopt;
  // When nothing matches, the name stays as asked, so a place can also stand for a file yet to be
  // created.
  if (auto existing = FindEntryIn(place.Folder, place.Name)) place.Name = std::move(*existing);
  return place;
}

namespace {

// The folder's listing from its start; closed with closedir.
DIR* OpenListing(const TFileDescriptor& folder) {
  // closedir will close the descriptor it was given, so the listing works on a copy and the
  // caller's folder stays open. Because the copy shares the offset, the listing must be rewound,
  // or a second one would begin where the last ended.
  TFileDescriptor listing = Duplicate(folder);
  DIR* dir = listing ? ::fdopendir(listing.Get()) : nullptr;
  if (!dir) return nullptr;
  // Given up only after fdopendir has succeeded; on failure the destructor still closes the copy.
  listing.Release();  // closed with dir
  ::rewinddir(dir);
  return dir;
}

}  // namespace

std::optional<std::string> FindEntryIn(const TFileDescriptor& folder, const std::string& nativeName) {
  struct stat st;
  // A link is not followed here, so one whose target is missing still counts as an entry.
  if (::fstatat(folder.Get(), nativeName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return nativeName;
  return FindEntryInDir(OpenListing(folder), nativeName);
}

// An empty list can mean an empty folder or one that could not be listed. The names come in the
// order of readdir, unsorted.
std::vector<std::string> FolderEntries(const TFileDescriptor& folder) {
  std::vector<std::string> names;
  DIR* dir = OpenListing(folder);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

TFileDescriptor CreateFileExclusive(const TFileDescriptor& folder, const std::string& nativeName, unsigned mode) {
  // A "/" in the name would add folders that O_NOFOLLOW does not guard, so only a plain name is
  // accepted.
  if (!folder || nativeName.empty() || nativeName.find('/') != std::string::npos) return {};
  return TFileDescriptor(::openat(folder.Get(), nativeName.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
}

bool RemoveFileAt(const TFileDescriptor& folder, const std::string& nativeName) {
  if (!folder) return false;
  const auto existing = FindEntryIn(folder, nativeName);
  // Without AT_REMOVEDIR, unlinkat refuses folders.
  return existing && ::unlinkat(folder.Get(), existing->c_str(), 0) == 0;
}

bool RenameReplacing(const TFileDescriptor& fromFolder, const std::string& fromName,
                     const TFileDescriptor& toFolder, const std::string& toName) {
  if (!fromFolder || !toFolder) return false;
  // Only the destination is matched without regard to case; fromName must be the exact name.
  const std::string target = FindEntryIn(toFolder, toName).value_or(toName);
  struct stat st;
  // Looks at the entry itself, so a link to a folder is not refused; the rename replaces the link
  // and leaves the folder behind it alone.
  if (::fstatat(toFolder.Get(), target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return false;
  return ::renameat(fromFolder.Get(), fromName.c_str(), toFolder.Get(), target.c_str()) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal can interrupt write before any byte is taken; the same bytes are then tried again.
    if (n < 0 && errno == EINTR) continue;
    // An answer of 0 counts as failure, since repeating it could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace tavlo::platform
