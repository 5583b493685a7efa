#include "ReaderFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "FileSystem.h"

namespace tavlo {
namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home) {
  std::string found;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.rfind("XDG_PICTURES_DIR", 0) != 0) continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos || Trimmed(trimmed.substr(16, equals - 16)) != "") continue;
    std::string value = Trimmed(trimmed.substr(equals + 1));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    if (value.empty() || value.front() != '/') continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    found = value;  // the last assignment holds
  }
  return found;
}

std::string ScreenshotFolder() {
  const std::string home = Home();
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
  else config = home + "/.config";
  std::string pictures;
  std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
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

bool MakeFolders(const std::string& utf8Path) {
  std::error_code error;
  std::filesystem::create_directories(utf8Path, error);
  return std::filesystem::is_directory(utf8Path, error);
}

}  // namespace tavlo
