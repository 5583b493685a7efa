// The tvlink tool, run as a program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Cp932.h"
#include "linkage/Linkage.h"
#include "tests/linkage/LinkageTestUtil.h"

namespace tavlo::linkage {
namespace {

using test::LE32;
using test::ReadBytes;
using test::SampleBytes;
using test::TempDir;
using test::WriteBytes;

struct ToolRun {
  int exitCode;
  std::string out;
};

// Wraps the argument in single quotes so the shell passes spaces and backslashes through
// untouched. A quote inside has to close the string, add an escaped quote and reopen it: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the tool through the shell and waits for it. Both output files lie directly in the test's
// folder and are overwritten by the next run, so checks on extracted files look at a subfolder
// instead.
ToolRun Tvlink(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(std::string(TAVLO_BIN_DIR) + "/tvlink");
  for (const auto& arg : args) command += " " + Quote(arg);
  command += " >" + Quote(dir / "stdout.txt") + " 2>" + Quote(dir / "stderr.txt");
  const int status = std::system(command.c_str());
  // The value from std::system is a wait status, not an exit code. -1 marks a run that did not
  // exit normally and matches none of the codes expected here.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(dir / "stdout.txt")};
}

TEST(Tvlink, CreateMatchesTheLibraryByteForByte) {
  TempDir dir;
  const std::string first = SampleBytes(10, 1), second = SampleBytes(20, 2);
  WriteBytes(dir / "a.txt", first);
  WriteBytes(dir / "B.bmp", second);
  ASSERT_EQ(Tvlink(dir, {"create", dir / "tool.tvp", "--signature", "TVL21", dir / "a.txt",
                         dir / "B.bmp"}).exitCode, 0);
  // The library gets the same signature, order and bytes but bare member names, so equal archives
  // also show that the tool drops the folder from each path and keeps the case of "B.bmp".
  LinkageWriter writer;
  writer.SetSignature("TVL21");
  ASSERT_TRUE(writer.BeginArchive(dir / "lib.tvp", dir / "e", dir / "d"));
  ASSERT_TRUE(writer.AddMember("a.txt", first, false));
  ASSERT_TRUE(writer.AddMember("B.bmp", second, false));
  ASSERT_TRUE(writer.FinishArchive());
  const std::string tool = ReadBytes(dir / "tool.tvp");
  EXPECT_EQ(tool, ReadBytes(dir / "lib.tvp"));
  // The tool's temporary files sit beside the archive and must be gone once it succeeds.
  EXPECT_FALSE(std::filesystem::exists(dir / "tool.tvp.$LHTEMP$.TMP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tool.tvp.$LDTEMP$.TMP"));
}

TEST(Tvlink, CompressAndStoreApplyToTheFilesAfterThem) {
  TempDir dir;
  const std::string script = "///Tavlo\r\n" + SampleBytes(5000, 3);
  const std::string picture = SampleBytes(300000, 4), music = SampleBytes(77, 5);
  WriteBytes(dir / "Tavlo.tvs", script);
  WriteBytes(dir / "pic.bmp", picture);
  WriteBytes(dir / "bgm.mid", music);
  // Options work by position: the first bgm.mid comes before --compress and is stored, the next
  // two files are compressed, and --store switches back for the last. Naming bgm.mid twice gives
  // two members, hence the count of 4.
  ASSERT_EQ(Tvlink(dir, {"create", dir / "t.tvp", "--signature", "TVL21", "--comment", "mine",
                         dir / "bgm.mid", "--compress", dir / "Tavlo.tvs", dir / "pic.bmp",
                         "--store", dir / "bgm.mid"}).exitCode, 0);
  LinkageReader reader(LinkageMode::Manager);
  ASSERT_TRUE(reader.OpenArchive(dir / "t.tvp"));
  EXPECT_EQ(reader.ReadHeader().Comment, "mine");
  ASSERT_EQ(reader.Count(), 4u);
  const uint32_t flags[] = {0, kLinkageCompressed, kLinkageCompressed, 0};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reader.ReadEntry(i)->Flags, flags[i]) << i;
  // Size is the number of bytes held in the archive, so for a compressed member it is the zlib
  // length and not the 300000 of the picture.
  EXPECT_EQ(reader.ReadEntry(2)->Size, test::ZlibCompress(picture).size());

  const ToolRun list = Tvlink(dir, {"list", dir / "t.tvp"});
  ASSERT_EQ(list.exitCode, 0);
  // One line per member in archive order: name, flags as eight hex digits and stored size, split
  // by tabs. The compressed flag shows as 0x80000000.
  const std::string expected =
      "bgm.mid\t0x00000000\t77\n"
      "Tavlo.tvs\t0x80000000\t" + std::to_string(test::ZlibCompress(script).size()) + "\n"
      "pic.bmp\t0x80000000\t" + std::to_string(test::ZlibCompress(picture).size()) + "\n"
      "bgm.mid\t0x00000000\t77\n";
  EXPECT_EQ(list.out, expected);

  // The out folder does not exist yet, so the tool has to create it.
  ASSERT_EQ(Tvlink(dir, {"extract", dir / "t.tvp", "-C", dir / "out"}).exitCode, 0);
  EXPECT_TRUE(ReadBytes(dir / "out/Tavlo.tvs") == script);
  EXPECT_TRUE(ReadBytes(dir / "out/pic.bmp") == picture);
  EXPECT_TRUE(ReadBytes(dir / "out/bgm.mid") == music);
}

TEST(Tvlink, JapaneseNamesAreStoredAsCp932) {
  TempDir dir;
  WriteBytes(dir / "背景.bmp", "picture");
  ASSERT_EQ(Tvlink(dir, {"create", dir / "絵本.tvp", "--signature", "TVL21", dir / "背景.bmp"})
                .exitCode, 0);
  const std::string bytes = ReadBytes(dir / "絵本.tvp");
  // The first entry's name starts at 268, right after the four-byte member count at 264. In CP932
  // the name takes 2 + 2 + 4 = 8 bytes, and the ninth is the closing NUL.
  EXPECT_EQ(bytes.substr(268, 9), platform::Sj("背景.bmp") + std::string(1, '\0'));
  EXPECT_EQ(Tvlink(dir, {"list", dir / "絵本.tvp"}).out, "背景.bmp\t0x00000000\t7\n");
  // The member is asked for as .BMP but stored as .bmp: the lookup ignores letter case, and the
  // file written takes the archive's spelling.
  ASSERT_EQ(Tvlink(dir, {"extract", dir / "絵本.tvp", "背景.BMP", "-C", dir / "x"}).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "x/背景.bmp"), "picture");
}

TEST(Tvlink, ExtractKeepsMembersInsideTheFolder) {
  TempDir dir;
  const std::string data = "EVILABSOK!";
  // Each entry is name, flags, offset and size into data: "EVIL" at 0, "ABS" at 4, "OK" at 7 and
  // "!" at 9.
  WriteBytes(dir / "bad.tvp",
             test::RawArchive("TVL21", 4,
                              {{"..\\evil.txt", 0, 0, 4}, {"/tmp/abs.txt", 0, 4, 3},
                               {"sub\\ok.txt", 0, 7, 2}, {"SUB\\OK.TXT", 0, 9, 1}},
                              data));
  std::filesystem::create_directory(dir / "out");
  // Refused members make the exit code 1 but do not stop the run, since ok.txt, which follows
  // them, is still expected.
  EXPECT_EQ(Tvlink(dir, {"extract", dir / "bad.tvp", "-C", dir / "out"}).exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "evil.txt"));
  EXPECT_EQ(ReadBytes(dir / "out/sub/ok.txt"), "OK") << "the first of two equal names";
  // The recursive walk counts folders too. A total of 2 also rules out a second SUB/OK.TXT, or
  // abs.txt placed below out under a shortened name.
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir / "out"),
                          std::filesystem::recursive_directory_iterator()),
            2) << "sub and sub/ok.txt only";
}

TEST(Tvlink, ExtractNeverWritesThroughLinksAndLeavesNoDamagedMember) {
  namespace fs = std::filesystem;
  struct Case {
    std::string what;
    std::vector<test::RawEntry> entries;
    std::string data;
    int exitCode;
    std::vector<std::pair<std::string, std::string>> files;  // expected below out/
  };
  const std::string packed = test::ZlibCompress(SampleBytes(5000, 7));
  // The folder out holds two links, sub and link.txt. A member below sub, in either letter case,
  // is refused, while one named link.txt replaces the link itself and succeeds. In the size case
  // a.txt claims 10 of 6 bytes and fails, yet b.txt is still written. The compressed entry claims
  // its full length but only half the bytes are there, so z.bin must not remain.
  const Case cases[] = {
      {"member in a linked folder", {{"sub\\x.txt", 0, 0, 3}}, "abc", 1, {}},
      {"member named like a link to a file", {{"link.txt", 0, 0, 3}}, "abc", 0, {{"link.txt", "abc"}}},
      {"member in a linked folder of another case", {{"SUB\\y.txt", 0, 0, 3}}, "abc", 1, {}},
      {"size beyond the end", {{"a.txt", 0, 0, 10}, {"b.txt", 0, 0, 3}}, "abcdef", 1, {{"b.txt", "abc"}}},
      {"offset beyond the end", {{"a.txt", 0, 100, 1}}, "abcdef", 1, {}},
      {"compressed member cut short", {{"z.bin", kLinkageCompressed, 0, uint32_t(packed.size())}},
       packed.substr(0, packed.size() / 2), 1, {}},
      {"name of a folder only", {{"sub2\\", 0, 0, 1}}, "a", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directories(dir / "outside");
    WriteBytes(dir / "outside/victim.txt", "victim");
    fs::create_directories(dir / "out");
    // Writing through either link would land in outside, where the checks below would notice a
    // changed victim.txt or an additional file.
    fs::create_directory_symlink(dir / "outside", dir / "out/sub");
    fs::create_symlink(dir / "outside/victim.txt", dir / "out/link.txt");
    WriteBytes(dir / "t.tvp", test::RawArchive("TVL21", uint32_t(c.entries.size()), c.entries, c.data));
    EXPECT_EQ(Tvlink(dir, {"extract", dir / "t.tvp", "-C", dir / "out"}).exitCode, c.exitCode);
    EXPECT_EQ(ReadBytes(dir / "outside/victim.txt"), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 1);
    // Only the expected files (and the two links, unless replaced) below out/.
    std::vector<std::string> names;
    // By default this iterator does not descend into linked folders, so sub shows up as one name
    // and the contents of outside stay out of the list.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out"))
      names.push_back(entry.path().lexically_relative(dir / "out").string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"link.txt", "sub"};
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(ReadBytes(dir / ("out/" + name)), bytes) << name;
      // Reading follows links, so matching bytes alone could come from a file written through the
      // link; is_symlink looks at the entry itself.
      EXPECT_FALSE(fs::is_symlink(dir / ("out/" + name))) << name;
      // link.txt is in the list already, whether it is still the link or the file that replaced
      // it.
      if (name != "link.txt") expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

TEST(Tvlink, ErrorsAndUsage) {
  TempDir dir;
  WriteBytes(dir / "a.txt", "a");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Code 2 is for a command line that cannot be used: no command, an unknown command or option, no
  // signature, no archive. Code 1 is for a well-formed request that fails, such as a missing file
  // or a signature that is too long.
  const Case cases[] = {
      {{"--help"}, 0},
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"create", dir / "x.tvp", dir / "a.txt"}, 2},
      {{"create", dir / "x.tvp", "--signature", "TOOLONGSIG", dir / "a.txt"}, 1},
      {{"create", dir / "x.tvp", "--signature", "S", "--bogus", dir / "a.txt"}, 2},
      {{"create", dir / "x.tvp", "--signature", "S", dir / "missing.txt"}, 1},
      {{"list", dir / "missing.tvp"}, 1},
      {{"extract", dir / "missing.tvp"}, 1},
      {{"extract"}, 2},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(Tvlink(dir, c.args).exitCode, c.exitCode) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tvp")) << "no archive left by a failed create";
  EXPECT_NE(Tvlink(dir, {"--help"}).out.find("tvlink create ARCHIVE --signature SIG"),
            std::string::npos);

  ASSERT_EQ(Tvlink(dir, {"create", dir / "ok.tvp", "--signature", "S", dir / "a.txt"}).exitCode, 0);
  // Asking for a member the archive does not hold is a failure, not an empty success.
  EXPECT_EQ(Tvlink(dir, {"extract", dir / "ok.tvp", "b.txt", "-C", dir / "o"}).exitCode, 1);
  EXPECT_EQ(LE32(ReadBytes(dir / "ok.tvp"), 264), 1u);
}

}  // namespace
}  // namespace tavlo::linkage
