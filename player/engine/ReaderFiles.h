// Files of the reader's own: where screenshots go and how they are named,
// and the quick slot's file beside the title's save file.
#pragma once
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>

namespace tavlo::player {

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

}  // namespace tavlo::player

namespace tavlo::player {

// $XDG_DATA_HOME/tavlo and $XDG_CONFIG_HOME/tavlo (UTF-8), with the usual
// defaults below the home folder.
std::string ReaderDataFolder();
std::string ReaderConfigFolder();

// Which messages of a title the reader has seen: their page positions
// ("book/page:line", CP932), one a line in a file of ours.
class TReadState {
 public:
  // The file for a title, named by its stem and a hash of its full path.
  static std::string FileFor(const std::string& dataFolder, std::string_view cp932TitlePath);
  // Reads the file (a missing or unreadable one is an empty state).
  void Load(const std::string& utf8Path);
  bool IsRead(const std::string& position) const;
  void MarkRead(const std::string& position);
  // Writes the file when something was marked since the last write.
  bool Save();
  size_t Size() const { return read_.size(); }

 private:
  std::string path_;
  std::set<std::string> read_;
  bool changed_ = false;
};

// The reader's settings, in reader.ini of ReaderConfigFolder().
struct TReaderSettings {
  int32_t AutoBaseMs = 1500;
  int32_t AutoPerCharMs = 60;
  bool SkipUnreadToo = false;  // false: skip only what was read before
  bool ReadAloud = false;
  int32_t TextSpeedPercent = 100;

  void Load(const std::string& utf8Path);
  bool Save(const std::string& utf8Path) const;
};

}  // namespace tavlo::player
