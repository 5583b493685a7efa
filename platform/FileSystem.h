// File names at the platform edge. Titles name files the Windows way
// (backslashes, any letter case, CP932); the file system wants UTF-8 paths
// with "/". These helpers do that mapping, split names into folder and
// name, find the user's base folders and make folders.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::platform {

// CP932 path with "\" or "/" separators -> UTF-8 path with "/".
std::string ToNativePath(std::string_view cp932Path);
// UTF-8 path -> CP932 text (separators unchanged).
std::string FromNativePath(std::string_view utf8Path);

// Finds an existing file or folder for a Windows-style name: the exact path
// first, then each component matched without regard to ASCII case. Answers
// the native (UTF-8) path, or nothing.
std::optional<std::string> ResolveCaseInsensitive(std::string_view cp932Path);

bool FileExists(std::string_view cp932Path);     // regular file, case-insensitive lookup
bool DirectoryExists(std::string_view cp932Path);

// Whole-file reads and writes; the write replaces the file atomically
// (new file beside it, flushed, renamed over).
std::optional<std::string> ReadWholeFile(std::string_view cp932Path);
bool WriteFileAtomically(std::string_view cp932Path, std::string_view bytes);

// The folder of the running program (UTF-8, no trailing "/").
std::string ProgramDirectory();
std::string ProgramPath();

// Splitting a Windows-style name (CP932) into its folder and its name. A
// separator is one of `separators`, never the trail byte of a double-byte
// character (which may be 0x5C); ":" may be added for a drive.
// The position just after the last separator, 0 when there is none.
size_t NameStart(std::string_view cp932Path, std::string_view separators = "\\/");
// At "\" and "/": "a\b\c.txt" -> "a\b\" (with the separator) and "c.txt".
std::string ExtractFolder(std::string_view cp932Path);
std::string ExtractName(std::string_view cp932Path);

// The home folder (UTF-8): $HOME, else the user's entry in the password
// file, else "/tmp".
std::string HomeFolder();
// The XDG base folders (UTF-8, no trailing "/"): the variable when it holds
// an absolute path, else ~/.config and ~/.local/share.
std::string XdgConfigHome();
std::string XdgDataHome();

// Makes a folder and the folders above it (UTF-8 path); false when it is
// not a folder afterwards.
bool MakeFolders(const std::string& utf8Path);

}  // namespace tavlo::platform

namespace tavlo::platform {

// A file or folder descriptor, closed by the destructor.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor();
  TFileDescriptor(TFileDescriptor&& other) noexcept : fd_(other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  int Release();
  // Closes now; false when close reports an error.
  bool Close();

 private:
  int fd_ = -1;
};

// Writing below a folder without ever following a symbolic link: every
// step below the starting folder is opened with O_NOFOLLOW, and files are
// created exclusively. Names are CP932 ("\" or "/" between folders); an
// existing entry is found without regard to ASCII case.

// A folder the caller trusts (links followed), opened for the calls below.
TFileDescriptor OpenFolder(std::string_view cp932Path);
// The folder below `folder` named by a relative path, each step opened
// without following links and, with `create`, made when missing. Empty and
// "." steps are skipped; ".." and absolute paths are refused.
TFileDescriptor OpenFolderBelow(const TFileDescriptor& folder, std::string_view cp932Relative,
                                bool create = false);

// A file's place below a folder: the folder that holds it, opened as above,
// and its native name there (an existing entry's own letter case).
struct TFilePlace {
  TFileDescriptor Folder;
  std::string Name;
};
// With `createFolders`, missing folders on the way are made.
std::optional<TFilePlace> PlaceBelow(const TFileDescriptor& folder, std::string_view cp932Relative,
                                     bool createFolders = false);

// The native name of the entry of `folder` that matches `nativeName`
// without regard to ASCII case (the exact name first), or nothing.
std::optional<std::string> FindEntryIn(const TFileDescriptor& folder, const std::string& nativeName);

// The names in a folder, without "." and "..".
std::vector<std::string> FolderEntries(const TFileDescriptor& folder);

// A new file, created exclusively and never through a link (fails when
// anything exists under the name). Opened for reading and writing.
TFileDescriptor CreateFileExclusive(const TFileDescriptor& folder, const std::string& nativeName,
                                    unsigned mode = 0644);
// Removes a file (a link itself, never its target); false when nothing
// was removed.
bool RemoveFileAt(const TFileDescriptor& folder, const std::string& nativeName);
// Renames a file over another (which keeps its letter case when it exists
// under another one); refuses to replace a folder.
bool RenameReplacing(const TFileDescriptor& fromFolder, const std::string& fromName,
                     const TFileDescriptor& toFolder, const std::string& toName);
// Writes all bytes; false on any error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace tavlo::platform
