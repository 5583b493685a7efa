#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

TEST(FileSystem, ProgramDirectoryHoldsTheTestProgram) {
  const std::string dir = ProgramDirectory();
  EXPECT_EQ(ProgramPath().rfind(dir + "/", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}
