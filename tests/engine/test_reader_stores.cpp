// The reader's own stores: the backlog's bound, and the files of its own
// (screenshot folder and names, the quick slot's file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "player/text/Backlog.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "player/engine/ReaderFiles.h"
#include "tests/support/TempDir.h"

namespace tavlo::player {
namespace {

TEST(ReaderBacklog, KeepsTheNewestMessagesWithinItsBound) {
  TBacklog log;
  // Fifty more than fit, so m0 to m49 are dropped and m50 becomes the oldest kept.
  const size_t total = TBacklog::kMaxEntries + 50;
  for (size_t i = 0; i < total; ++i) log.Add("m" + std::to_string(i), static_cast<platform::TColor>(i));
  ASSERT_EQ(log.Entries().size(), TBacklog::kMaxEntries);
  EXPECT_EQ(log.Entries().front().Text, "m50");
  // The colour was set to the message's index, so 50 here shows that text and colour are dropped
  // together.
  EXPECT_EQ(log.Entries().front().Color, 50);
  EXPECT_EQ(log.Entries().back().Text, "m" + std::to_string(total - 1));
  EXPECT_EQ(log.Entries().back().Color, static_cast<platform::TColor>(total - 1));
}

TEST(ReaderBacklog, CutsALongTextWithoutSplittingACharacter) {
  TBacklog log;
  const std::string kanji = platform::Sj("字");
  // The cut below is worked out for a character of two bytes, so any other size would make the
  // test pointless.
  ASSERT_EQ(kanji.size(), 2u);
  // One byte short of the bound, then a double-byte character that would
  // cross it.
  const std::string text = std::string(TBacklog::kMaxTextBytes - 1, 'a') + kanji + "tail";
  // The character would take the last byte within the bound and the first beyond it. It is dropped
  // whole along with the tail, which leaves one byte less than the bound.
  log.Add(text, platform::clRed);
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].Text, std::string(TBacklog::kMaxTextBytes - 1, 'a'));
  // The same character in a text within the bound stays whole, so only the cut removes it.
  log.Add(kanji + "short", platform::clBlack);
  EXPECT_EQ(log.Entries()[1].Text, kanji + "short");
}

TEST(ReaderFiles, PicturesFolderFromUserDirs) {
  // An empty result means no usable folder. The value must be quoted and start with "/" or
  // "$HOME/", so $HOMEX is not read as $HOME. Blanks around the name and a closing "\r" are
  // allowed, a trailing slash is dropped, and the last of several entries wins.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/r/Bilder"},
      {"XDG_PICTURES_DIR=\"/data/pics/\"\n", "/data/pics"},
      {"  XDG_PICTURES_DIR = \"$HOME/P\"\r\n", "/home/r/P"},
      {"# XDG_PICTURES_DIR=\"$HOME/no\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
      {"XDG_PICTURES_DIR=\"relative/x\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEX/x\"\n", ""},
      {"XDG_PICTURES_DIRS=\"$HOME/x\"\n", ""},
      {"XDG_MUSIC_DIR=\"$HOME/M\"\nXDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n",
       "/home/r/b"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PicturesDirFromUserDirs(c.text, "/home/r"), c.expected) << c.text;
}

// Changes the environment of the whole process, so the old values must be put back at the end. The
// checks are all EXPECT, because a failed ASSERT would return before that.
TEST(ReaderFiles, ScreenshotFolderFallsBackToPictures) {
  const test::TempDir folder("tavlo-reader");
  const std::filesystem::path dir = folder.Path();
  std::filesystem::create_directories(dir / "config");
  // Copied into a string, since the pointer getenv gives may no longer hold the old value after
  // setenv.
  const std::string saveHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saveConfig = oldConfig ? oldConfig : "";
  ::setenv("HOME", dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  EXPECT_EQ(ScreenshotFolder(), dir.string() + "/Pictures/Tavlo");
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // folder is asked for again.
  std::ofstream(dir / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
  // An entry that names the home folder itself counts as none, and the default Pictures folder is
  // used.
  EXPECT_EQ(ScreenshotFolder(), dir.string() + "/Pictures/Tavlo") << "the home folder itself";
  std::ofstream(dir / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  EXPECT_EQ(ScreenshotFolder(), dir.string() + "/Fotos/Tavlo");
  // Neither Fotos nor Tavlo exists yet, so MakeFolders has to create the parent as well.
  EXPECT_TRUE(platform::MakeFolders(ScreenshotFolder()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Fotos/Tavlo"));
  ::setenv("HOME", saveHome.c_str(), 1);
  // Only the null test of the old pointer matters here. A variable that was unset is unset again,
  // as setting it to "" would leave it defined.
  if (oldConfig) ::setenv("XDG_CONFIG_HOME", saveConfig.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ReaderFiles, NamesOfScreenshotsAndTheQuickSlot) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so 126 and 0 stand for January 2026.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 2;
  when.tm_hour = 3;
  when.tm_min = 4;
  when.tm_sec = 5;
  EXPECT_EQ(ScreenshotName("Reader", when), "Reader-20260102-030405.png");
  EXPECT_EQ(ScreenshotName("Reader", when, 2), "Reader-20260102-030405-2.png");
  EXPECT_EQ(ScreenshotName("", when), "Tavlo-20260102-030405.png");
  // Backslash and slash both end the folder part. Below, the path goes in as CP932, while the stem
  // is compared with a plain literal and so comes out in the literal's encoding.
  EXPECT_EQ(TitleStem("C:\\Games\\My Title.tvp"), "My Title");
  EXPECT_EQ(TitleStem(platform::Sj("物語/本編.tvs")), "本編");
  // The suffix follows the whole name, .sav included, so the quick slot never shares a file with
  // the save it belongs to.
  EXPECT_EQ(QuickSaveFileFor("/t/E2E.sav"), "/t/E2E.sav.quick");
}

}  // namespace
}  // namespace tavlo::player

namespace tavlo::player {
namespace {

using test::TempDir;

TEST(ReaderReadState, MarksSurviveAWriteAndAnotherTitleKeepsItsOwn) {
  TempDir dir;
  const std::string data = dir.Path();
  const std::string fileA = TReadState::FileFor(data, "/titles/A/story.tvp");
  const std::string fileB = TReadState::FileFor(data, "/titles/B/story.tvp");
  EXPECT_NE(fileA, fileB) << "two titles of one name share a read state";
  // rfind from position 0 is a test for a prefix. Only the start of the name is fixed; what
  // follows "story-" must differ between the two folders.
  EXPECT_EQ(fileA.rfind(data + "/read/story-", 0), 0u) << fileA;

  TReadState state;
  state.Load(fileA);  // missing: empty
  EXPECT_EQ(state.Size(), 0u);
  const std::string position = platform::Sj("本/始め:2");
  state.MarkRead(position);
  state.MarkRead(position);
  // A position with a line break is not taken in, and marking one twice counts once, so the size
  // below is 1 after three calls.
  state.MarkRead("bad\nposition");
  EXPECT_TRUE(state.IsRead(position));
  EXPECT_EQ(state.Size(), 1u);
  // Save takes no path: it writes to the file given to Load, even though that file did not exist
  // then.
  ASSERT_TRUE(state.Save());

  // A new object, so the mark can only have come from the file.
  TReadState again;
  again.Load(fileA);
  EXPECT_TRUE(again.IsRead(position));
  EXPECT_FALSE(again.IsRead(platform::Sj("本/始め:3")));
  TReadState other;
  other.Load(fileB);
  EXPECT_FALSE(other.IsRead(position));
}

TEST(ReaderSettings, RoundTripAndRefusedValues) {
  TempDir dir;
  const std::string path = dir / "tavlo/reader.ini";
  TReaderSettings settings;
  settings.AutoBaseMs = 700;
  settings.AutoPerCharMs = 15;
  settings.SkipUnreadToo = true;
  settings.TextSpeedPercent = 250;
  // The tavlo folder doesn't exist yet, so Save has to create it. The plain stream further down
  // relies on that folder too.
  ASSERT_TRUE(settings.Save(path));
  TReaderSettings read;
  read.Load(path);
  EXPECT_EQ(read.AutoBaseMs, 700);
  EXPECT_EQ(read.AutoPerCharMs, 15);
  EXPECT_TRUE(read.SkipUnreadToo);
  EXPECT_EQ(read.TextSpeedPercent, 250);

  // Values that do not convert or lie outside the range keep the defaults.
  std::ofstream(path, std::ios::trunc) << "AutoBaseMs=-5\nAutoPerCharMs=12x\nTextSpeedPercent=5\n"
                                          "SkipUnreadToo=\nnonsense\n";
  TReaderSettings refused;
  // -5 and 5 convert but are out of range, 12x has a letter after the number, and the last line
  // has no "=". Each is passed over without upsetting the rest.
  refused.Load(path);
  // Compared with a new object instead of fixed numbers, so the check still holds if a default
  // changes.
  const TReaderSettings defaults;
  EXPECT_EQ(refused.AutoBaseMs, defaults.AutoBaseMs);
  EXPECT_EQ(refused.AutoPerCharMs, defaults.AutoPerCharMs);
  EXPECT_EQ(refused.TextSpeedPercent, defaults.TextSpeedPercent);
  EXPECT_FALSE(refused.SkipUnreadToo);
}

}  // namespace
}  // namespace tavlo::player
