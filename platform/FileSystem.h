// File names at the platform edge. Titles name files the Windows way
// (backslashes, any letter case, CP932); the file system wants UTF-8 paths
// with "/". These helpers do that mapping.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tavlo::platform
