/*
 * Tests path conversion, lookup without regard to letter case, atomic writes, folder creation and
 * the descriptor-based calls that keep file work inside one folder. Cases that need files build a
 * small tree in a TempDir with std::filesystem, act on it through the platform calls and then look
 * at what is on disk, so that a call is not judged by its return value alone. Two encodings meet
 * here: dir / name gives native UTF-8 paths, while Sj and FromNativePath give CP932 bytes, in
 * which a trail byte can equal the backslash. The XDG tests change the process environment, which
 * their fixture restores.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/Cp932.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

using namespace tavlo;
using namespace tavlo::platform;
using tavlo::test::TempDir;

TEST(FileSystem, NativePathsConvertBeforeMappingSeparators) {
  EXPECT_EQ(ToNativePath("data\\pic.bmp"), "data/pic.bmp");
  // The trail byte 0x5C of "ソ" is not a separator.
  EXPECT_EQ(ToNativePath(Sj("ソフト\\a")), "ソフト/a");
}

TEST(FileSystem, ResolvesWindowsNamesWithoutRegardToCase) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Data/Pics");
  std::ofstream(dir / "Data/Pics/Room.BMP") << "x";
  std::filesystem::create_directories(dir / "絵");
  std::ofstream(dir / "絵/ソファ.bmp") << "y";

  // The lookups take CP932 names, so the native folder path is converted before backslashes and
  // names are appended to it.
  const std::string base = FromNativePath(dir.Path());
  auto found = ResolveCaseInsensitive(base + "\\data\\PICS\\room.bmp");
  ASSERT_TRUE(found);
  // The answer is a native path in the spelling found on disk, not the one asked for, so it can go
  // straight to system calls.
  EXPECT_EQ(*found, dir / "Data/Pics/Room.BMP");
  EXPECT_TRUE(FileExists(base + "/DATA/pics/ROOM.bmp"));
  EXPECT_TRUE(DirectoryExists(base + "\\data"));
  EXPECT_FALSE(FileExists(base + "\\data"));
  EXPECT_TRUE(FileExists(base + Sj("\\絵\\ソファ.BMP")));
  EXPECT_FALSE(ResolveCaseInsensitive(base + "\\data\\nothing.bmp"));
  EXPECT_EQ(ReadWholeFile(base + Sj("\\絵\\ソファ.bmp")).value_or(""), "y");
}

TEST(FileSystem, AtomicWriteReplacesAndKeepsTheOldFileOnFailure) {
  TempDir dir;
  const std::string path = FromNativePath(dir / "save.sav");
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  ASSERT_TRUE(WriteFileAtomically(path, "second"));
  EXPECT_EQ(ReadWholeFile(path).value_or(""), "second");
  // A folder that refuses new files: the write fails, the old file stays.
  if (::geteuid() != 0) {
    ::chmod(dir.Path().c_str(), 0555);
    // Mode 0555 forbids new entries in the folder, and root would ignore it, hence the geteuid
    // guard. This is an EXPECT so that the mode is put back even on failure; without write
    // permission TempDir could not empty the folder.
    EXPECT_FALSE(WriteFileAtomically(path, "third"));
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(ReadWholeFile(path).value_or(""), "second");
  }
  // /proc takes no new entries even from root, so this failure is tested for any user.
  EXPECT_FALSE(WriteFileAtomically("/proc/nope/x.sav", "data"));
  size_t leftovers = 0;
  // The iterator lists dot files too, so a hidden work file left by the failed write would be
  // counted.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    leftovers += e.path().filename() != "save.sav";
  EXPECT_EQ(leftovers, 0u);
}

// A process id that is not running any more.
pid_t EndedProcess() {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which could
  // otherwise print test output twice.
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child has been reaped by now; before waitpid it would be a zombie, whose id still exists.
  return pid;
}

TEST(FileSystem, AtomicWriteRemovesWorkFilesLeftByEndedProcesses) {
  TempDir dir;
  const std::string gone = std::to_string(EndedProcess());
  const std::string self = std::to_string(::getpid());
  std::filesystem::create_directory(dir / "sub");
  // removed says whether one write of save.sav must clear the entry away. That takes a name that
  // matches a work file pattern to its last character and a process that has ended: the row ending
  // in "-0x" fails the first condition, the row with this test's own id the second.
  struct TCase {
    std::string name;
    bool removed;
  } cases[] = {
      {".tavlo-work-" + gone + "-0", true},
      {".tavlo-work-" + gone + "-17", true},
      {"save.sav.tmp-" + gone, true},     // the older naming
      {"other.sav.tmp-" + gone, false},   // another file's, left to its own writes
      {".tavlo-work-1-0", false},         // a running process
      {".tavlo-work-" + self + "-5", false},
      {".tavlo-work-" + gone, false},     // not a work file name
      {".tavlo-work-" + gone + "-0x", false},
      {"save.sav.tmp-" + gone + "x", false},
      {"save.sav", false},
  };
  for (const auto& c : cases) std::ofstream(dir / c.name) << "left";
  // This name would be removed if it lay beside save.sav; it shows that the cleaning does not go
  // down into subfolders.
  std::ofstream(dir / ("sub/.tavlo-work-" + gone + "-0")) << "another folder";
  // The cleaning is a side effect of the write, so a single successful write has to settle all the
  // rows.
  ASSERT_TRUE(WriteFileAtomically(FromNativePath(dir / "save.sav"), "new"));
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::exists(dir / ("sub/.tavlo-work-" + gone + "-0")));
  EXPECT_EQ(ReadWholeFile(FromNativePath(dir / "save.sav")).value_or(""), "new");
}

TEST(FileSystem, AtomicWriteNeitherFollowsLinksNorLengthensTheName) {
  TempDir dir;
  std::filesystem::create_directory(dir / "t");
  std::ofstream(dir / "outside.txt") << "outside";
  // Links planted at the first work names this process would use.
  for (int n = 0; n < 3; ++n)
    std::filesystem::create_symlink(dir / "outside.txt",
                                    dir / ("t/.tavlo-work-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
  // 251 + 4 = 255 bytes, the usual Linux limit for one name. A work file named by adding a suffix
  // to the target's name would exceed it and the write would fail.
  const std::string longName(251, 'n');  // with ".sav" the longest name a folder takes
  for (const std::string& name : {std::string("a.sav"), longName + ".sav"}) {
    ASSERT_TRUE(WriteFileAtomically(FromNativePath(dir / ("t/" + name)), "data")) << name.size();
    EXPECT_EQ(ReadWholeFile(FromNativePath(dir / ("t/" + name))).value_or(""), "data");
  }
  // Had a work file been opened through one of the planted links, this text would now be "data".
  std::ifstream in(dir / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
  size_t entries = 0;
  // The planted links are left out of the count, so the two entries expected are the two saved
  // files.
  for (const auto& e : std::filesystem::directory_iterator(dir / "t")) entries += !e.is_symlink();
  EXPECT_EQ(entries, 2u) << "a work file was left";
}

TEST(FileSystem, PathsSplitAtTheLastRealSeparator) {
  const std::string so = Sj("ソ");  // 0x83 0x5C: the trail byte looks like "\"
  ASSERT_EQ(so, "\x83\x5C");
  // folder is the part up to and including the last separator, or empty if there is none. Which
  // characters separate depends on the row: "C:a.tvp" splits after the colon when ":" is in the
  // set and not at all otherwise.
  const struct {
    std::string path;
    std::string separators;
    std::string folder;
  } cases[] = {
      {"/mgr/title/install.txt", "\\/", "/mgr/title/"},
      {"C:\\Games\\a.tvp", "\\/", "C:\\Games\\"},
      {"data\\sub/a.bmp", "\\/", "data\\sub/"},
      {"/mgr/" + so + "x", "\\/", "/mgr/"},
      {"/mgr/x" + so, "\\/", "/mgr/"},
      {Sj("ゲーム") + so + "\\" + so, "\\/", Sj("ゲーム") + so + "\\"},
      {"a/x\x83", "\\/", "a/"},  // a lone lead byte at the end is one character
      {"name", "\\/", ""},
      {"", "\\/", ""},
      {"dir/", "\\/", "dir/"},
      {"C:a.tvp", "\\/", ""},
      {"C:a.tvp", "\\/:", "C:"},
      {"C:\\x\\" + so + ":b", "\\/:", "C:\\x\\" + so + ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " at " + c.separators);
    // For "/mgr/x" + so the bytes end in 78 83 5C. The 5C belongs to the character begun by 83, so
    // the last separator is the slash at index 4 and start is 5; a plain search for the last
    // backslash would give 8.
    const size_t start = NameStart(c.path, c.separators);
    EXPECT_EQ(c.path.substr(0, start), c.folder);
    // The calls below take no separator set and split at "\" and "/", so rows that also split at
    // ":" do not apply to them.
    if (c.separators != "\\/") continue;
    EXPECT_EQ(NameStart(c.path), start);
    EXPECT_EQ(ExtractFolder(c.path), c.folder);
    // Folder and name together give back the path unchanged, so no separator is lost or added.
    EXPECT_EQ(ExtractFolder(c.path) + ExtractName(c.path), c.path);
  }
}

// The XDG base folders and the home folder they default to.
class XdgFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Variables that are not set are not saved, which is how TearDown can tell them from variables
    // set to an empty string.
    for (const char* name : kNames)
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
  }
  void TearDown() override {
    // Unsetting all three first removes the ones a test has added; the saved ones are then put
    // back.
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(XdgFolders, AbsoluteValuesHoldAndOthersFallBelowTheHomeFolder) {
  ::setenv("HOME", "/home/r", 1);
  ::setenv("XDG_CONFIG_HOME", "/etc/xdg/user//", 1);
  ::setenv("XDG_DATA_HOME", "relative/share", 1);
  EXPECT_EQ(HomeFolder(), "/home/r");
  // Trailing slashes are dropped, so callers can append "/" and a name.
  EXPECT_EQ(XdgConfigHome(), "/etc/xdg/user");
  // The XDG rules accept absolute paths only, so a relative value counts as not set and the
  // default below HOME is used.
  EXPECT_EQ(XdgDataHome(), "/home/r/.local/share");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  ::setenv("XDG_DATA_HOME", "/", 1);
  EXPECT_EQ(XdgConfigHome(), "/home/r/.config");
  // The root folder keeps its slash; dropping it as a trailing one would leave an empty path.
  EXPECT_EQ(XdgDataHome(), "/");
}

TEST_F(XdgFolders, WithoutHomeTheUsersEntryNamesIt) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->pw_dir, nullptr);
  // Copied because getpwuid returns static storage that a later call, possibly within HomeFolder,
  // may overwrite.
  const std::string expected = entry->pw_dir;
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(HomeFolder(), expected);
  EXPECT_EQ(XdgConfigHome(), expected + "/.config");
  ::setenv("HOME", "", 1);
  // An empty HOME counts as not set; taken as it is, it would make the config folder "/.config".
  EXPECT_EQ(HomeFolder(), expected);
}

TEST(FileSystem, MakeFoldersMakesEveryMissingParent) {
  TempDir dir;
  // MakeFolders takes the native UTF-8 path, with no FromNativePath as for the file calls above.
  const std::string deep = dir / "ソフト/b/c";
  EXPECT_TRUE(MakeFolders(deep));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ソフト/b/c"));
  EXPECT_TRUE(MakeFolders(deep)) << "an existing folder";
  std::string nested = dir / "n";
  // 1200 levels add 2400 bytes, which with a usual temporary folder stays below the 4096 bytes
  // Linux allows for a path.
  for (int depth = 0; depth < 1200; ++depth) nested += "/d";
  EXPECT_TRUE(MakeFolders(nested)) << "any depth the file system takes";
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(MakeFolders(dir / "file/sub"));
  // mkdir answers EEXIST for a file as well as for a folder, so that error alone cannot count as
  // success.
  EXPECT_FALSE(MakeFolders(dir / "file")) << "a file is no folder";
}

TEST(FileSystem, ProgramDirectoryHoldsTheTestProgram) {
  const std::string dir = ProgramDirectory();
  // rfind with position 0 can match only at the start, so a result of 0 means that the program's
  // path begins with the folder.
  EXPECT_EQ(ProgramPath().rfind(dir + "/", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(FileSystem, PlacesBelowAFolderNeverFollowLinks) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "root/Data/Sub");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "root/Linked");
  fs::create_symlink(dir / "outside", dir / "root/Data/linked");
  const TFileDescriptor root = OpenFolder(FromNativePath(dir / "root"));
  ASSERT_TRUE(root);
  // A placed name yields an open folder and the last component in its native spelling on disk.
  // Refused are absolute names, "..", links on the way, missing folders and names whose last
  // component is empty or "."; a "." further forward is merely skipped.
  struct Case {
    std::string name;
    bool placed;
    std::string folder;  // of the place, below root ("" = root)
    std::string file;
  } const cases[] = {
      {"a.txt", true, "", "a.txt"},
      {"data\\SUB\\b.txt", true, "Data/Sub", "b.txt"},
      {".\\data//c.txt", true, "Data", "c.txt"},
      {"DATA", true, "", "Data"},                 // an existing entry keeps its case
      {Sj("ソ.txt"), true, "", "ソ.txt"},         // trail byte 0x5C is no separator
      {"linked\\x.txt", false, "", ""},
      {"data\\LINKED\\x.txt", false, "", ""},
      {"..\\x.txt", false, "", ""},
      {"data\\..\\..\\x.txt", false, "", ""},
      {"/etc/x", false, "", ""},
      {"\\x", false, "", ""},
      {"data\\", false, "", ""},
      {"data\\.", false, "", ""},
      {"", false, "", ""},
      {"missing\\x.txt", false, "", ""},
  };
  for (const Case& c : cases) {
    const auto place = PlaceBelow(root, c.name);
    ASSERT_EQ(place.has_value(), c.placed) << c.name;
    if (!place) continue;
    EXPECT_EQ(place->Name, c.file) << c.name;
    // The place holds a descriptor and no path, so the inode numbers tell whether it is the
    // expected folder.
    struct stat expected, got;
    ASSERT_EQ(::stat((dir / ("root/" + c.folder)).c_str(), &expected), 0);
    ASSERT_EQ(::fstat(place->Folder.Get(), &got), 0);
    EXPECT_EQ(got.st_ino, expected.st_ino) << c.name;
  }
  // Making the folders on the way stops at a link too.
  EXPECT_TRUE(PlaceBelow(root, "new\\deeper\\x.txt", true));
  EXPECT_TRUE(fs::is_directory(dir / "root/new/deeper"));
  EXPECT_FALSE(PlaceBelow(root, "linked\\made\\x.txt", true));
  EXPECT_FALSE(OpenFolderBelow(root, "Linked"));
  // Neither call may have reached through the link: "made" would otherwise lie in here.
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(FileSystem, ExclusiveFilesAndRenamesLeaveLinkTargetsAlone) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "f/Folder");
  std::ofstream(dir / "victim.txt") << "victim";
  fs::create_symlink(dir / "victim.txt", dir / "f/link.txt");
  fs::create_symlink(dir / "nowhere.txt", dir / "f/dangling.txt");
  const TFileDescriptor folder = OpenFolder(FromNativePath(dir / "f"));
  ASSERT_TRUE(folder);
  EXPECT_FALSE(CreateFileExclusive(folder, "link.txt"));
  // A plain create would follow the dangling link and make nowhere.txt, so the refusal and the
  // missing target are checked together.
  EXPECT_FALSE(CreateFileExclusive(folder, "dangling.txt"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  // The call takes one name within the folder, not a path below it.
  EXPECT_FALSE(CreateFileExclusive(folder, "a/b"));
  {
    // The block ends the descriptor's lifetime before the file is renamed.
    const TFileDescriptor work = CreateFileExclusive(folder, "work");
    ASSERT_TRUE(work);
    EXPECT_TRUE(WriteAll(work.Get(), "new bytes"));
  }
  EXPECT_FALSE(CreateFileExclusive(folder, "work"));
  // The name matches "Folder" on disk; a comparison by exact case would have put a second entry,
  // "folder", beside it. The refused rename leaves "work" in place for the next one.
  EXPECT_FALSE(RenameReplacing(folder, "work", folder, "folder"));  // a folder, letter case aside
  // This replaces the link itself, not its target, and the entry keeps its spelling on disk,
  // link.txt.
  EXPECT_TRUE(RenameReplacing(folder, "work", folder, "LINK.TXT"));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "f/link.txt")));
  EXPECT_EQ(ReadWholeFile(FromNativePath(dir / "f/link.txt")).value_or(""), "new bytes");
  EXPECT_EQ(ReadWholeFile(FromNativePath(dir / "victim.txt")).value_or(""), "victim");
  EXPECT_TRUE(RemoveFileAt(folder, "DANGLING.txt"));
  // symlink_status looks at the link itself; a plain exists would answer false for a dangling link
  // even if it were still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "f/dangling.txt")));
  EXPECT_FALSE(RemoveFileAt(folder, "Folder"));
  const auto names = FolderEntries(folder);
  // The entries come in no promised order, so they are compared as a set.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"Folder", "link.txt"}));
}
