#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Cp932.h"
#include "FileSystem.h"
#include "TempDir.h"

using namespace tavlo;
using namespace tavlo::platform;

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

  const std::string base = FromNativePath(dir.path());
  auto found = ResolveCaseInsensitive(base + "\\data\\PICS\\room.bmp");
  ASSERT_TRUE(found);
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
    ::chmod(dir.path().c_str(), 0555);
    EXPECT_FALSE(WriteFileAtomically(path, "third"));
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadWholeFile(path).value_or(""), "second");
  }
  EXPECT_FALSE(WriteFileAtomically("/proc/nope/x.sav", "data"));
  size_t leftovers = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    leftovers += e.path().filename() != "save.sav";
  EXPECT_EQ(leftovers, 0u);
}

// A process id that is not running any more.
pid_t EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(FileSystem, AtomicWriteRemovesWorkFilesLeftByEndedProcesses) {
  TempDir dir;
  const std::string gone = std::to_string(EndedProcess());
  const std::string self = std::to_string(::getpid());
  std::filesystem::create_directory(dir / "sub");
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
  std::ofstream(dir / ("sub/.tavlo-work-" + gone + "-0")) << "another folder";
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
  const std::string longName(251, 'n');  // with ".sav" the longest name a folder takes
  for (const std::string& name : {std::string("a.sav"), longName + ".sav"}) {
    ASSERT_TRUE(WriteFileAtomically(FromNativePath(dir / ("t/" + name)), "data")) << name.size();
    EXPECT_EQ(ReadWholeFile(FromNativePath(dir / ("t/" + name))).value_or(""), "data");
  }
  std::ifstream in(dir / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "t")) entries += !e.is_symlink();
  EXPECT_EQ(entries, 2u) << "a work file was left";
}

TEST(FileSystem, ProgramDirectoryHoldsTheTestProgram) {
  const std::string dir = ProgramDirectory();
  EXPECT_EQ(ProgramPath().rfind(dir + "/", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}
