/*
 * Checks the path helpers of the manager: handling of trailing separators, creating and finding
 * folders, and choosing the manager and XDG folders. The separator tests work on plain strings,
 * while the others use a fixture that gives each test a fresh root folder and XDG variables. The
 * helpers take CP932 text and the disk holds UTF-8 names, so tests with Japanese names convert on
 * the way in and look up the native name afterwards. Tests that change the working folder or HOME
 * put them back themselves.
 */
#include <unistd.h>

#include "manager/Addpath.h"
#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "tests/manager-core/ManagerFixture.h"

namespace tavlo::test {
namespace {

struct TrailingCase {
  std::string path;
  std::string expected;
};

TEST(WithTrailingBackslash, AddsASeparatorOnlyWhenTheLastCharacterIsNone) {
  const std::string so = platform::Sj("ソ");  // 0x83 0x5C: the trail byte looks like "\"
  ASSERT_EQ(so, "\x83\x5C");
  // The last byte alone cannot decide, because 0x5C may be the second half of a character. So
  // "abc" plus ソ still gets a "/", while ソ followed by a real backslash stays as it is. An
  // existing separator of either kind is kept, and an empty path becomes "/".
  const TrailingCase cases[] = {
      {"C:\\Games", "C:\\Games/"},
      {"C:\\Games\\", "C:\\Games\\"},
      {"/home/games/", "/home/games/"},
      {"/home/games", "/home/games/"},
      {"", "/"},
      {platform::Sj("ゲーム") + so, platform::Sj("ゲーム") + so + "/"},
      {"abc" + so, "abc" + so + "/"},
      {so + "\\", so + "\\"},
      {"x\x83", "x\x83/"},  // a lone lead byte at the end is one character
  };
  for (const auto& c : cases) EXPECT_EQ(manager::WithTrailingBackslash(c.path), c.expected) << c.path;
}

TEST(WithoutTrailingBackslash, RemovesOnlyARealSeparator) {
  const std::string so = platform::Sj("ソ");
  EXPECT_EQ(manager::WithoutTrailingBackslash("/a/b/"), "/a/b");
  EXPECT_EQ(manager::WithoutTrailingBackslash("a\\"), "a");
  // Cutting the final 0x5C here would leave a lone lead byte 0x83.
  EXPECT_EQ(manager::WithoutTrailingBackslash("a" + so), "a" + so);
  EXPECT_EQ(manager::WithoutTrailingBackslash(""), "");
}

class FolderTest : public ManagerTest {};

TEST_F(FolderTest, CreateFolderPathMakesEveryMissingParent) {
  const std::string path = Native("a/b/c");
  manager::CreateFolderPath(path);
  EXPECT_TRUE(IsDir(Native("a")));
  EXPECT_TRUE(IsDir(Native("a/b")));
  EXPECT_TRUE(IsDir(Native("a/b/c")));
  EXPECT_TRUE(manager::FolderExists(path));
  // Backslashes separate too, and a trailing separator is allowed.
  manager::CreateFolderPath(root_ + "\\x\\y\\");
  EXPECT_TRUE(IsDir(Native("x/y")));
}

TEST_F(FolderTest, CreateFolderPathKeepsAnExistingFolderAndItsFiles) {
  WriteNative(Native("keep/file.txt"), "data");
  manager::CreateFolderPath(Native("keep"));
  EXPECT_EQ(ReadNative(Native("keep/file.txt")), "data");
}

TEST_F(FolderTest, CreateFolderPathMakesTheExactNameBesideOtherLetterCase) {
  manager::CreateFolderPath(Native("story"));
  EXPECT_TRUE(manager::FolderExists(Native("STORY")));  // lookups ignore letter case
  // The lookup above already finds "story" under other spellings. Creation must not rely on it, or
  // "Story" would count as present and Story/data would not be made under that exact name.
  manager::CreateFolderPath(Native("Story/data"));
  EXPECT_TRUE(IsDir(Native("Story/data")));
  EXPECT_TRUE(IsDir(Native("story")));
}

TEST_F(FolderTest, CreateFolderPathTakesDoubleByteCharactersWhole) {
  // Both 表 and ソ end in 0x5C in CP932, so splitting at every such byte would break the name into
  // wrong folders.
  const std::string folder = platform::FromNativePath(root_) + "/" + platform::Sj("表ソ") + "/sub";
  manager::CreateFolderPath(folder);
  EXPECT_TRUE(IsDir(Native("表ソ/sub")));
  EXPECT_FALSE(IsDir(Native("表")));
}

TEST_F(FolderTest, CreateFolderPathRefusesAnEmptyPath) {
  try {
    manager::CreateFolderPath("");
    FAIL() << "no error raised";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), platform::Sj("ディレクトリを作成することができません"));
  }
}

TEST_F(FolderTest, FolderExistsOnlyForFolders) {
  WriteNative(Native("file.txt"), "x");
  EXPECT_TRUE(manager::FolderExists(root_));
  EXPECT_FALSE(manager::FolderExists(Native("file.txt")));
  EXPECT_FALSE(manager::FolderExists(Native("absent")));
  EXPECT_FALSE(manager::FolderExists(""));
}

TEST_F(FolderTest, ManagerFolderIsTheChosenFolderWithATrailingSeparator) {
  // The folder does not exist beforehand, so choosing it has to create it, parents included.
  manager::SetManagerFolder(Native("root/sub"));
  EXPECT_EQ(manager::ManagerFolder(), Native("root/sub/"));
  EXPECT_TRUE(IsDir(Native("root/sub")));
  // A relative folder is taken from the working folder.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  manager::SetManagerFolder("rel");
  // Going back before the folder is read shows that "rel" was resolved when it was set, not when
  // it was asked for.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(manager::ManagerFolder(), Native("rel/"));
}

TEST_F(FolderTest, AutomaticManagerFolderFallsBackToTheDataFolder) {
  manager::CreateFolderPath(Native("prog"));
  EXPECT_EQ(manager::AutomaticManagerFolder(Native("prog")), Native("prog/"));
  ::chmod(Native("prog").c_str(), 0555);
  // Without write permission the program's own folder is passed over for one below XDG_DATA_HOME.
  EXPECT_EQ(manager::AutomaticManagerFolder(Native("prog")), Native("data/TavloDesk/"));
  // An empty name drops the chosen folder and returns to the automatic choice.
  manager::SetManagerFolder("");
  EXPECT_EQ(manager::ManagerFolder(), manager::AutomaticManagerFolder(manager::ProgramFolder()));
}

TEST_F(FolderTest, XdgFoldersIgnoreRelativeValues) {
  EXPECT_EQ(manager::XdgDataHome(), Native("data"));
  EXPECT_EQ(manager::XdgConfigHome(), Native("config"));
  const char* oldHome = std::getenv("HOME");
  // The text is copied because setenv may invalidate what getenv returned. The old pointer then
  // only tells an unset HOME from an empty one.
  const std::string savedHome = oldHome ? oldHome : "";
  ::setenv("XDG_DATA_HOME", "relative/path", 1);
  ::setenv("HOME", root_.c_str(), 1);
  // A relative value counts as unset, so the default below HOME applies. EXPECT does not leave the
  // test on failure, so HOME is restored either way.
  EXPECT_EQ(manager::XdgDataHome(), Native(".local/share"));
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
}  // namespace tavlo::test
