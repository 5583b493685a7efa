/*
 * Builds the paths and names of the reader's own files, and loads and stores two of them: the read
 * positions and the settings. Both are line-based text and go through ReadNative and WriteNative.
 * TReadState keeps the path given to Load, so a Save before any Load writes nothing, while
 * TReaderSettings takes its path on each call. A failed write is answered with false.
 */
#include "player/engine/ReaderFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/FileSystem.h"

namespace tavlo::player {
namespace {

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Lines that fail a check are skipped without clearing an earlier match. With home "/home/a", the
// line XDG_PICTURES_DIR="$HOME/Pics/" gives "/home/a/Pics".
std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home) {
  std::string found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.rfind("XDG_PICTURES_DIR", 0) != 0) continue;
    const size_t equals = trimmed.find('=');
    // 16 is the length of "XDG_PICTURES_DIR"; only blanks may stand between it and "=", so a
    // longer name such as XDG_PICTURES_DIR_OLD is not taken for it.
    if (equals == std::string::npos || Trimmed(trimmed.substr(16, equals - 16)) != "") continue;
    std::string value = Trimmed(trimmed.substr(equals + 1));
    // The size check comes first because a lone quote would pass as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // "$HOME" counts only as a whole path component: "$HOMEWORK/x" stays unexpanded and then fails
    // the check for a leading slash.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    if (value.empty() || value.front() != '/') continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value;  // the last assignment holds
  }
  return found;
}

std::string ScreenshotFolder() {
  const std::string home = platform::HomeFolder();
  std::string pictures;
  std::ifstream file(platform::XdgConfigHome() + "/user-dirs.dirs", std::ios::binary);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    pictures = PicturesDirFromUserDirs(text.str(), home);
  }
  // A pictures folder equal to the home folder means "not set up".
  if (pictures.empty() || pictures == home) pictures = home + "/Pictures";
  return pictures + "/Tavlo";
}

std::string ScreenshotName(const std::string& titleStem, const std::tm& when, int extra) {
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 print as 20240305.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900,
                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string name = (titleStem.empty() ? std::string("Tavlo") : titleStem) + "-" + stamp;
  if (extra > 0) name += "-" + std::to_string(extra);
  return name + ".png";
}

std::string TitleStem(std::string_view cp932TitlePath) {
  const std::filesystem::path path(platform::ToNativePath(cp932TitlePath));
  return path.stem().string();
}

std::string QuickSaveFileFor(const std::string& saveFile) { return saveFile + ".quick"; }

}  // namespace tavlo::player

namespace tavlo::player {
namespace {

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::optional<std::string> ReadNative(const std::string& utf8Path) {
  std::ifstream file(utf8Path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool WriteNative(const std::string& utf8Path, const std::string& bytes) {
  const std::filesystem::path path(utf8Path);
  if (!platform::MakeFolders(path.parent_path().string())) return false;
  return platform::WriteFileAtomically(platform::FromNativePath(utf8Path), bytes);
}

}  // namespace

std::string ReaderDataFolder() { return platform::XdgDataHome() + "/tavlo"; }
std::string ReaderConfigFolder() { return platform::XdgConfigHome() + "/tavlo"; }

// The hash separates titles that share a stem but lie in different folders. The path is made
// absolute and normalized first, so "x/../a.txt" and "a.txt" find the same file. Changing the hash
// or this normalization orphans the read files already stored.
std::string TReadState::FileFor(const std::string& dataFolder, std::string_view cp932TitlePath) {
  std::error_code error;
  const std::filesystem::path native(platform::ToNativePath(cp932TitlePath));
  const std::filesystem::path full = std::filesystem::absolute(native, error);
  char hash[20];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(Fnv1a((error ? native : full).lexically_normal().string())));
  return dataFolder + "/read/" + TitleStem(cp932TitlePath) + "-" + hash + ".txt";
}

void TReadState::Load(const std::string& utf8Path) {
  // Kept even when the file cannot be read, so that Save can create it later.
  path_ = utf8Path;
  read_.clear();
  changed_ = false;
  const std::optional<std::string> text = ReadNative(utf8Path);
  if (!text) return;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) read_.insert(line);
  }
}

bool TReadState::IsRead(const std::string& position) const { return read_.count(position) > 0; }

void TReadState::MarkRead(const std::string& position) {
  // A line break inside a position would come back from the file as two entries.
  if (position.find_first_of("\r\n") != std::string::npos) return;
  // The insert must stand left of ||: with changed_ first, short-circuiting would skip every
  // insert after the first new one.
  changed_ = read_.insert(position).second || changed_;
}

// Having nothing to write counts as success. changed_ is cleared only after a successful write, so
// a later call tries again.
bool TReadState::Save() {
  if (!changed_ || path_.empty()) return true;
  std::string bytes;
  for (const std::string& position : read_) bytes += position + "\n";
  if (!WriteNative(path_, bytes)) return false;
  changed_ = false;
  return true;
}

// Keys that are absent or refused leave their fields as they are; a repeated key takes its last
// valid value.
void TReaderSettings::Load(const std::string& utf8Path) {
  const std::optional<std::string> text = ReadNative(utf8Path);
  if (!text) return;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trimmed(std::string_view(line).substr(0, equals));
    const std::string value = Trimmed(std::string_view(line).substr(equals + 1));
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // Refuses "12x" for its trailing text. The range check precedes the narrowing to int32_t and
    // also catches numbers too large for long, which strtol clamps.
    if (value.empty() || *end != '\0' || number < 0 || number > 600000) continue;
    const auto n = static_cast<int32_t>(number);
    if (key == "AutoBaseMs") AutoBaseMs = n;
    else if (key == "AutoPerCharMs") AutoPerCharMs = n;
    else if (key == "SkipUnreadToo") SkipUnreadToo = n != 0;
    else if (key == "ReadAloud") ReadAloud = n != 0;
    else if (key == "TextSpeedPercent" && n >= 10 && n <= 1000) TextSpeedPercent = n;
  }
}

// Rewrites the whole file from the fields, so other lines it held are lost.
bool TReaderSettings::Save(const std::string& utf8Path) const {
  std::string text;
  text += "AutoBaseMs=" + std::to_string(AutoBaseMs) + "\n";
  text += "AutoPerCharMs=" + std::to_string(AutoPerCharMs) + "\n";
  text += "SkipUnreadToo=" + std::to_string(SkipUnreadToo ? 1 : 0) + "\n";
  text += "ReadAloud=" + std::to_string(ReadAloud ? 1 : 0) + "\n";
  text += "TextSpeedPercent=" + std::to_string(TextSpeedPercent) + "\n";
  return WriteNative(utf8Path, text);
}

}  // namespace tavlo::player
