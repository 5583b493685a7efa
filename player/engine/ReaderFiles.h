// Files of the reader's own: where screenshots go and how they are named,
// and the quick slot's file beside the title's save file.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

namespace tavlo {

// XDG_PICTURES_DIR from the text of a user-dirs.dirs file ("$HOME/..." or an
// absolute path, in double quotes); empty when it names none.
std::string PicturesDirFromUserDirs(std::string_view text, const std::string& home);
// The folder screenshots go to (UTF-8): $XDG_PICTURES_DIR/Tavlo, else
// ~/Pictures/Tavlo.
std::string ScreenshotFolder();
// "<title>-YYYYMMDD-HHMMSS.png" (UTF-8); `extra` > 0 adds "-<extra>" before
// the extension for a second shot within one second.
std::string ScreenshotName(const std::string& titleStem, const std::tm& when, int extra = 0);
// The name of the title's file without folder and extension (UTF-8).
std::string TitleStem(std::string_view cp932TitlePath);
// The quick slot's file for a save file (both CP932).
std::string QuickSaveFileFor(const std::string& saveFile);
// Makes a folder and its parents (UTF-8); false when it does not exist afterwards.
bool MakeFolders(const std::string& utf8Path);

}  // namespace tavlo
