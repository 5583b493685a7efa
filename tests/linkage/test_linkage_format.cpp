// Archives as the writer lays them out, and members read back in both modes.
#include <gtest/gtest.h>
#include <unistd.h>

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

// The comment the writer puts in when SetComment is not called, compared byte for byte.
const std::string kFixedComment = "Create by \"Linkage file unit Rev.8c\"";

// Leaving out the last value stores the member as it is.
struct Member {
  std::string name;
  std::string bytes;
  bool compress = false;
};

// Goes through the writer in its required order: signature, begin, members, finish. The two work
// files sit in the test's own folder, so tests do not meet in the working folder. On the first
// failure it returns, and the writer's destructor clears up.
bool WriteArchive(const TempDir& dir, const std::string& path, std::string_view signature,
                  const std::vector<Member>& members) {
  LinkageWriter writer;
  writer.SetSignature(signature);
  if (!writer.BeginArchive(path, dir / "entries.tmp", dir / "data.tmp")) return false;
  for (const auto& m : members) {
    if (!writer.AddMember(m.name, m.bytes, m.compress)) return false;
  }
  return writer.FinishArchive();
}

TEST(LinkageWriterLayout, EmptyArchiveIsTheHeaderAlone) {
  TempDir dir;
  ASSERT_TRUE(WriteArchive(dir, dir / "empty.tvp", "TVL21", {}));
  const std::string bytes = ReadBytes(dir / "empty.tvp");
  // 8 bytes of signature, 256 of comment and 4 of count.
  ASSERT_EQ(bytes.size(), 268u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("TVL21\0\0\0", 8));
  std::string comment = kFixedComment;
  ASSERT_EQ(comment.size(), 36u);
  comment.resize(256, '\0');
  EXPECT_EQ(bytes.substr(8, 256), comment);
  EXPECT_EQ(LE32(bytes, 264), 0u);

  LinkageReader reader(LinkageMode::Player);
  ASSERT_TRUE(reader.OpenArchive(dir / "empty.tvp"));
  // With no entries the data would start right behind the header, which here is the end of the
  // file.
  EXPECT_EQ(reader.DataStart(), 268u);
  EXPECT_EQ(reader.Count(), 0u);
}

TEST(LinkageWriterLayout, TwoMembersOfTenAndTwentyBytes) {
  TempDir dir;
  const std::string first = SampleBytes(10, 1), second = SampleBytes(20, 2);
  ASSERT_TRUE(WriteArchive(dir, dir / "two.tvp", "TVL21", {{"a.txt", first}, {"B.bmp", second}}));
  const std::string bytes = ReadBytes(dir / "two.tvp");
  // 268 for the header, 2 * 272 for the entries and 10 + 20 for the data.
  ASSERT_EQ(bytes.size(), 842u);
  EXPECT_EQ(LE32(bytes, 264), 2u);
  // Where an entry starts in the file, and what it should hold. Offsets count from the start of
  // the data, not of the file, so the second member has offset 10.
  struct Expected {
    size_t at;
    std::string name;
    uint32_t offset, size;
  };
  for (const Expected& e : {Expected{268, "a.txt", 0, 10}, Expected{540, "B.bmp", 10, 20}}) {
    std::string name = e.name;
    name.resize(256, '\0');
    EXPECT_EQ(bytes.substr(e.at, 256), name);
    // After the 256-byte name come four 32-bit little-endian numbers: flags, reserved, offset and
    // size.
    EXPECT_EQ(LE32(bytes, e.at + 256), 0u) << "flags";
    EXPECT_EQ(LE32(bytes, e.at + 260), 0u) << "reserved";
    EXPECT_EQ(LE32(bytes, e.at + 264), e.offset);
    EXPECT_EQ(LE32(bytes, e.at + 268), e.size);
  }
  // The data starts at 268 + 544 = 812, and the members follow each other with no padding.
  EXPECT_EQ(bytes.substr(812), first + second);

  LinkageReader reader(LinkageMode::Manager);
  ASSERT_TRUE(reader.OpenArchive(dir / "two.tvp"));
  EXPECT_EQ(reader.DataStart(), 812u);
}

TEST(LinkageWriterLayout, CompressedMemberIsOneZlibStreamWithBit31) {
  TempDir dir;
  const std::string original = SampleBytes(5000);
  ASSERT_TRUE(WriteArchive(dir, dir / "z.tvp", "TVL21", {{"pic.bmp", original, true}}));
  const std::string bytes = ReadBytes(dir / "z.tvp");
  EXPECT_EQ(LE32(bytes, 268 + 256), 0x80000000u);
  // One entry puts the data at 268 + 272 = 540, and as the only member it runs to the end of the
  // file.
  const std::string stored = bytes.substr(540);
  // The size field holds the stored length. The expanded length of 5000 is not in the entry.
  EXPECT_EQ(LE32(bytes, 268 + 268), stored.size());
  EXPECT_EQ(stored, test::ZlibCompress(original)) << "default-level zlib stream";
}

TEST(LinkageWriterLayout, SignatureAndComment) {
  // No value means SetSignature is not called, which shows the writer's default. Short signatures
  // are filled with zero bytes and longer ones cut at eight.
  struct Case {
    std::optional<std::string> set;
    std::string field;
  };
  const Case cases[] = {
      {std::nullopt, std::string("LINKAGE\0", 8)},
      {"TVL21", std::string("TVL21\0\0\0", 8)},
      {"ABCDEFGHIJ", "ABCDEFGH"},
      {"", std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    LinkageWriter writer;
    if (c.set) writer.SetSignature(*c.set);
    ASSERT_TRUE(writer.BeginArchive(dir / "s.tvp", dir / "e", dir / "d"));
    ASSERT_TRUE(writer.FinishArchive());
    EXPECT_EQ(ReadBytes(dir / "s.tvp").substr(0, 8), c.field);
  }
  TempDir dir;
  LinkageWriter writer;
  writer.SetComment("made by hand");
  ASSERT_TRUE(writer.BeginArchive(dir / "c.tvp", dir / "e", dir / "d"));
  ASSERT_TRUE(writer.FinishArchive());
  LinkageReader reader(LinkageMode::Player);
  ASSERT_TRUE(reader.OpenArchive(dir / "c.tvp"));
  // The reader gives the comment without the zero bytes that fill its field.
  EXPECT_EQ(reader.ReadHeader().Comment, "made by hand");
}

TEST(LinkageWriterLayout, WorkFilesLiveOnlyWhileTheArchiveIsBuilt) {
  TempDir dir;
  LinkageWriter writer;
  // Begin creates both work files at once, before there is a member to put in them.
  ASSERT_TRUE(writer.BeginArchive(dir / "w.tvp", dir / "$LHTEMP$.TMP", dir / "$LDTEMP$.TMP"));
  EXPECT_TRUE(std::filesystem::exists(dir / "$LHTEMP$.TMP"));
  EXPECT_TRUE(std::filesystem::exists(dir / "$LDTEMP$.TMP"));
  ASSERT_TRUE(writer.AddMember("x", "xyz", false));
  ASSERT_TRUE(writer.FinishArchive());
  EXPECT_FALSE(std::filesystem::exists(dir / "$LHTEMP$.TMP"));
  EXPECT_FALSE(std::filesystem::exists(dir / "$LDTEMP$.TMP"));

  // An archive given up half-way leaves no work files either.
  {
    // The inner block ends without FinishArchive, so the removal of the files rests on the
    // destructor alone.
    LinkageWriter abandoned;
    ASSERT_TRUE(abandoned.BeginArchive(dir / "a.tvp", dir / "e.tmp", dir / "d.tmp"));
    ASSERT_TRUE(abandoned.AddMember("x", "xyz", false));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "e.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "d.tmp"));
}

TEST(LinkageWriterLayout, DefaultWorkFilesInTheWorkingFolder) {
  TempDir dir;
  // The working folder belongs to the whole process, so it is put back before the first check. An
  // ASSERT in between would leave later tests in a folder that is about to be removed, which is
  // why the results are kept in variables.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  LinkageWriter writer;
  // Without work file names the writer uses $LHTEMP$.TMP and $LDTEMP$.TMP in the working folder.
  const bool begun = writer.BeginArchive("d.tvp");
  const bool entriesThere = std::filesystem::exists("$LHTEMP$.TMP");
  const bool dataThere = std::filesystem::exists("$LDTEMP$.TMP");
  // Has to run before the folder is put back, as the archive was named by a relative path.
  const bool finished = writer.FinishArchive();
  std::filesystem::current_path(previous);
  EXPECT_TRUE(begun && finished);
  EXPECT_TRUE(entriesThere);
  EXPECT_TRUE(dataThere);
  EXPECT_EQ(ReadBytes(dir / "d.tvp").size(), 268u);
}

TEST(LinkageWriterLayout, FailedBeginLeavesNothingOpen) {
  TempDir dir;
  LinkageWriter writer;
  // The archive's folder does not exist, and no entry work file may be left behind by the attempt.
  EXPECT_FALSE(writer.BeginArchive(dir / "missing/out.tvp", dir / "e", dir / "d"));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "e"));
  // Here the data work file is the one that cannot be made, so an entry work file already created
  // has to go again.
  EXPECT_FALSE(writer.BeginArchive(dir / "out.tvp", dir / "e", dir / "missing/d"));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir / "e")) << "entry work file removed again";
  // After a failed begin the writer is closed, and adding or finishing is refused.
  EXPECT_FALSE(writer.AddMember("x", "y", false));
  EXPECT_FALSE(writer.FinishArchive());
}

TEST(LinkageWriterLayout, MemberNamesMustFitTheirField) {
  TempDir dir;
  LinkageWriter writer;
  ASSERT_TRUE(writer.BeginArchive(dir / "n.tvp", dir / "e", dir / "d"));
  // The writer keeps one byte of the 256-byte field for the closing zero, so 255 is the longest
  // name. A zero byte inside a name would cut it short for a reader, so that is refused as well.
  EXPECT_TRUE(writer.AddMember(std::string(255, 'n'), "ok", false));
  EXPECT_FALSE(writer.AddMember(std::string(256, 'n'), "too long", false));
  EXPECT_FALSE(writer.AddMember(std::string("a\0b", 3), "zero byte", false));
  EXPECT_FALSE(writer.EndEntry()) << "no entry open";
  ASSERT_TRUE(writer.FinishArchive());
  LinkageReader reader(LinkageMode::Player);
  ASSERT_TRUE(reader.OpenArchive(dir / "n.tvp"));
  // The refused names left no entry behind; the archive can still be finished and holds the good
  // one.
  ASSERT_EQ(reader.Count(), 1u);
  EXPECT_EQ(reader.ReadEntry(0)->Name, std::string(255, 'n'));
}

TEST(LinkageWriterLayout, EntryByEntryWithPlainWrites) {
  TempDir dir;
  LinkageWriter writer;
  writer.SetSignature("PKG");
  ASSERT_TRUE(writer.BeginArchive(dir / "p.tvi", dir / "e", dir / "d"));
  ASSERT_TRUE(writer.BeginEntry("install.txt"));
  // The refusal does not disturb the entry already open, which takes its data below.
  EXPECT_FALSE(writer.BeginEntry("nested")) << "one entry at a time";
  // Both writes go to the same member, giving 11 + 9 = 20 bytes.
  ASSERT_TRUE(writer.WriteData("[Install]\r\n"));
  ASSERT_TRUE(writer.WriteData("title=x\r\n"));
  ASSERT_TRUE(writer.EndEntry());
  ASSERT_TRUE(writer.FinishArchive());
  LinkageReader reader(LinkageMode::Manager);
  ASSERT_TRUE(reader.OpenArchive(dir / "p.tvi"));
  std::string text;
  ASSERT_TRUE(reader.ExtractToStream("INSTALL.TXT", text));
  EXPECT_EQ(text, "[Install]\r\ntitle=x\r\n");
}

// Sizes around the block sizes of the readers and writers.
struct RoundTrip {
  size_t size;
  bool compress;
};

// Holds no state of its own; it only ties the size and compression pairs to the test.
class LinkageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Puts a member between two others and reads it back in both modes: the player must give the
// original bytes, the manager the stored ones. The neighbours are read afterwards with the same
// readers, which shows that an extraction leaves nothing behind that disturbs the next one.
TEST_P(LinkageRoundTrip, BothModesGiveBackTheMember) {
  const RoundTrip param = GetParam();
  TempDir dir;
  // Different seeds give different bytes, so data taken from a neighbour would be noticed. The
  // seven bytes in front keep the member from starting at offset 0.
  const std::string before = SampleBytes(7, 3), member = SampleBytes(param.size, 4),
                    after = SampleBytes(33, 5);
  ASSERT_TRUE(WriteArchive(dir, dir / "r.tvp", "TVL21",
                           {{"before", before}, {"member.bin", member, param.compress},
                            {"after", after}}));

  LinkageReader player(LinkageMode::Player);
  ASSERT_TRUE(player.OpenArchive(dir / "r.tvp"));
  // Extraction appends to the string, so what was there before must survive.
  std::string expanded = "prefix:";
  ASSERT_TRUE(player.ExtractToStream("member.bin", expanded));
  EXPECT_TRUE(expanded == "prefix:" + member) << "appended, exact size " << expanded.size();

  LinkageReader manager(LinkageMode::Manager);
  ASSERT_TRUE(manager.OpenArchive(dir / "r.tvp"));
  std::string stored;
  ASSERT_TRUE(manager.ExtractToStream("member.bin", stored));
  EXPECT_TRUE(stored == (param.compress ? test::ZlibCompress(member) : member));
  // The manager's caller learns from the entry that the bytes it got are still compressed.
  EXPECT_EQ(manager.FindEntry("member.bin")->Compressed(), param.compress);

  // The neighbours are untouched either way.
  for (LinkageReader* reader : {&player, &manager}) {
    std::string a, b;
    ASSERT_TRUE(reader->ExtractToStream("before", a));
    ASSERT_TRUE(reader->ExtractToStream("after", b));
    EXPECT_EQ(a, before);
    EXPECT_EQ(b, after);
  }
}

// Size 0 with compression works here because the zlib stream of empty input is not itself empty,
// unlike a compressed member stored with no bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LinkageRoundTrip,
    ::testing::Values(RoundTrip{0, false}, RoundTrip{0, true}, RoundTrip{1, false},
                      RoundTrip{1, true}, RoundTrip{2048, false}, RoundTrip{4096, false},
                      RoundTrip{4096, true}, RoundTrip{256 * 1024, false},
                      RoundTrip{256 * 1024, true}, RoundTrip{256 * 1024 + 1, false},
                      RoundTrip{1024 * 1024 + 3, true}, RoundTrip{3 * 1024 * 1024, true}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
      // Test names may hold only letters, digits and underscores and must differ, hence names such
      // as compressed_4096.
      return (info.param.compress ? "compressed_" : "stored_") + std::to_string(info.param.size);
    });

TEST(LinkageReader, NamesIgnoreAsciiCaseOnly) {
  TempDir dir;
  const std::string a = platform::Sj("ア.bmp");   // 83 41
  const std::string dji = platform::Sj("ヂ.bmp");  // 83 61: its trail byte is "a"
  // These checks guard the test's own data. The two characters differ only in 41 against 61, the
  // codes of "A" and "a", so folding case byte by byte would wrongly make them equal.
  ASSERT_EQ(a.substr(0, 2), "\x83\x41");
  ASSERT_EQ(dji.substr(0, 2), "\x83\x61");
  // Two names that are equal apart from case are allowed in one archive, and the queries below
  // must get the first.
  ASSERT_TRUE(WriteArchive(dir, dir / "n.tvp", "TVL21",
                           {{"pic.bmp", "first"}, {"PIC.BMP", "second"}, {a, "katakana"}}));
  // No value in found means that the extraction must fail.
  struct Case {
    std::string query;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"PIC.BMP", "first"}, {"pic.bmp", "first"}, {"Pic.Bmp", "first"},
      {a, "katakana"},      {platform::Sj("ア.BMP"), "katakana"}, {dji, std::nullopt},
      {"pic.bm", std::nullopt}, {"pic.bmp ", std::nullopt}, {"", std::nullopt},
  };
  for (const LinkageMode mode : {LinkageMode::Player, LinkageMode::Manager}) {
    LinkageReader reader(mode);
    ASSERT_TRUE(reader.OpenArchive(dir / "n.tvp"));
    for (const Case& c : cases) {
      // Made anew for each query, because extraction appends.
      std::string out;
      EXPECT_EQ(reader.ExtractToStream(c.query, out), c.found.has_value()) << c.query;
      if (c.found) {
        EXPECT_EQ(out, *c.found) << c.query;
      }
    }
  }
}

TEST(LinkageReader, NameMatchTable) {
  struct Case {
    std::string a, b;
    bool match;
  };
  // "[" and "{", like "@" and "`", lie 0x20 apart just as the two cases of a letter do. They must
  // not match, so folding has to be limited to A to Z.
  const Case cases[] = {
      {"abc", "ABC", true},        {"a1_z", "A1_Z", true},       {"[", "{", false},
      {"@", "`", false},           {"\x83\x41", "\x83\x61", false}, {"\x83\x41", "\x83\x41", true},
      {"x\x83\x41", "X\x83\x41", true}, {"abc", "abcd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkageNamesMatch(c.a, c.b), c.match) << c.a << "|" << c.b;
}

TEST(LinkageReader, HasSignature) {
  TempDir dir;
  // Three more bytes follow the five letters. The test is whether the file starts with the text,
  // so neither they nor the rest matter.
  test::WriteBytes(dir / "tvl", std::string("TVL21\x01\x02\x03", 8) + "rest");
  test::WriteBytes(dir / "short", "TVL");
  test::WriteBytes(dir / "plain", "///script");
  struct Case {
    std::string file, text;
    bool has;
  };
  // A file shorter than the text and a missing file both give false, with no separate error.
  const Case cases[] = {
      {"tvl", "TVL21", true},    {"tvl", "TVL21\x01", true}, {"tvl", "TVL22", false},
      {"short", "TVL21", false}, {"plain", "TVL21", false},  {"plain", "///", true},
      {"missing", "TVL21", false}, {"tvl", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkageReader::HasSignature(dir / c.file, c.text), c.has) << c.file << " " << c.text;
  }
}

TEST(LinkageReader, ReadMemberCountsOnlyItemsWithinTheMember) {
  TempDir dir;
  // The second member's data follows directly, so reading too far would bring in "NEXT" and not
  // the end of the file.
  ASSERT_TRUE(WriteArchive(dir, dir / "m.tvp", "TVL21", {{"ten", "0123456789"}, {"next", "NEXT"}}));
  for (const LinkageMode mode : {LinkageMode::Player, LinkageMode::Manager}) {
    LinkageReader reader(mode);
    ASSERT_TRUE(reader.OpenArchive(dir / "m.tvp"));
    const auto entry = reader.FindEntry("TEN");
    ASSERT_TRUE(entry);
    // Sets the reading position to the member's start; ReadMember then goes on from there, call by
    // call.
    reader.SelectMember(*entry);
    char buffer[64] = {};
    EXPECT_EQ(reader.ReadMember(buffer, 4, 1), 1u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Takes an item size and a count and answers whole items. Six bytes are left: one item of four
    // counts, and the last two are used up without being counted, so the next call gives 0.
    EXPECT_EQ(reader.ReadMember(buffer, 4, 4), 1u) << "one whole item of 4 left, then 2 bytes";
    EXPECT_EQ(reader.ReadMember(buffer, 1, 16), 0u) << "never past the member";
    // Selecting the same member again starts over at its first byte.
    reader.SelectMember(*entry);
    EXPECT_EQ(reader.ReadMember(buffer, 1, 64), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // The buffer began as zeros and the earlier reads stayed within its first ten bytes, so
    // anything else here would have come from the next member.
    EXPECT_EQ(std::string(buffer + 10, 4), std::string(4, '\0')) << "next member not read";
  }
}

TEST(LinkageReader, ManagerCopyKeepsCompressionForThePlayer) {
  TempDir dir;
  const std::string picture = SampleBytes(70000, 9), script = "///Tavlo\r\n";
  ASSERT_TRUE(WriteArchive(dir, dir / "pkg.tvi", "PACKAGE",
                           {{"install.txt", "x"}, {"Pic.bmp", picture, true}, {"Tavlo.tvs", script}}));
  // Manager mode matters here: this reader hands out stored bytes, so a copy needs no expanding
  // and compressing again.
  LinkageReader source(LinkageMode::Manager);
  ASSERT_TRUE(source.OpenArchive(dir / "pkg.tvi"));
  LinkageWriter build;
  build.SetSignature("TVL21");
  ASSERT_TRUE(build.BeginArchive(dir / "title.tvp", dir / "$LHTEMP$.TMP", dir / "$LDTEMP$.TMP"));
  // The order and the letter case differ from the source. The new archive takes its order from the
  // calls and its names from the argument.
  for (const std::string name : {"tavlo.tvs", "PIC.BMP"}) {
    const auto entry = source.FindEntry(name);
    ASSERT_TRUE(entry) << name;
    ASSERT_TRUE(build.CopyMember(source, *entry, name));
  }
  ASSERT_TRUE(build.FinishArchive());

  const std::string bytes = ReadBytes(dir / "title.tvp");
  EXPECT_EQ(LE32(bytes, 268 + 256), 0u);
  EXPECT_EQ(LE32(bytes, 540 + 256), 0x80000000u) << "flags copied";
  // The data starts at 812 and the script takes the first 10 bytes, so the picture begins at 822.
  EXPECT_EQ(bytes.substr(812 + script.size()), test::ZlibCompress(picture)) << "stored bytes copied";

  ASSERT_TRUE(LinkageReader::HasSignature(dir / "title.tvp", "TVL21"));
  LinkageReader player(LinkageMode::Player);
  ASSERT_TRUE(player.OpenArchive(dir / "title.tvp"));
  std::string out;
  // The copied flag tells the player to expand, which gives the original picture again.
  ASSERT_TRUE(player.ExtractToStream("Pic.bmp", out));
  EXPECT_TRUE(out == picture);
  EXPECT_EQ(player.ReadEntry(0)->Name, "tavlo.tvs") << "name as passed in";
}

TEST(LinkageReader, ExtractToFileAndJapanesePaths) {
  TempDir dir;
  // The writer and reader take their paths in code page 932, while the test folder's path is UTF-8
  // and has to be converted first. The empty last part leaves a slash at the end to append to.
  const std::string folder = platform::Utf8ToCp932(dir / "") + platform::Sj("絵本");
  std::filesystem::create_directory(dir / "絵本");
  // Backslashes separate the folders here, and the library has to turn them into the separators of
  // the real file system.
  const std::string archive = folder + "\\" + platform::Sj("物語.tvp");
  const std::string member = SampleBytes(9000, 11);
  LinkageWriter writer;
  ASSERT_TRUE(writer.BeginArchive(archive, folder + "\\e", folder + "\\d"));
  ASSERT_TRUE(writer.AddMember(platform::Sj("背景.bmp"), member, true));
  ASSERT_TRUE(writer.FinishArchive());
  // Checked through the UTF-8 path, which proves that the file has its proper name on disk and not
  // the raw code page bytes.
  EXPECT_TRUE(std::filesystem::exists(dir / "絵本/物語.tvp"));

  LinkageReader reader(LinkageMode::Player);
  ASSERT_TRUE(reader.OpenArchive(archive));
  // The query differs from the stored name in the case of its extension, and only the ASCII
  // letters are folded.
  ASSERT_TRUE(reader.ExtractToFile(platform::Sj("背景.BMP"), folder + "\\" + platform::Sj("背景.bmp")));
  EXPECT_TRUE(ReadBytes(dir / "絵本/背景.bmp") == member);
  EXPECT_FALSE(reader.ExtractToFile("absent", folder + "\\absent"));
  EXPECT_FALSE(std::filesystem::exists(dir / "絵本/absent")) << "no file for no member";
}

// Lookups agree with a search of the table in order, in both modes: the
// first matching entry wins, case folds only outside double-byte
// characters (whose second byte may be an ASCII letter).
TEST(LinkageReader, FindEntryGivesTheFirstMatchInTableOrder) {
  TempDir dir;
  // Holds pairs that differ in case, a double-byte character with either trail byte, names ending
  // in a lone lead byte, and an empty name.
  const std::vector<std::string> names = {"pic.bmp", "PIC.BMP", "\x83\x41.txt", "\x83\x61.txt",
                                          "\x83\x41.TXT", "Tail\x83", "tail\x83", "a", "A", ""};
  std::vector<Member> members;
  // A member's content is its index, so no two entries hold the same data.
  for (size_t i = 0; i < names.size(); ++i) members.push_back({names[i], std::to_string(i)});
  ASSERT_TRUE(WriteArchive(dir, dir / "n.tvp", "TVL21", members));
  const std::vector<std::string> queries = {"Pic.Bmp", "\x83\x41.txt", "\x83\x61.TXT",
                                            "\x83\x41.tXt", "TAIL\x83", "a", "", "pic", "\x83\x42.txt"};
  for (const LinkageMode mode : {LinkageMode::Player, LinkageMode::Manager}) {
    LinkageReader reader(mode);
    ASSERT_TRUE(reader.OpenArchive(dir / "n.tvp"));
    for (const std::string& query : queries) {
      std::optional<uint32_t> expected;
      // A plain search from the front with the matching function sets the expected result. For
      // "\x83\x41.tXt" it stops at index 2, although index 4 matches as well.
      for (uint32_t i = 0; i < names.size() && !expected; ++i)
        if (LinkageNamesMatch(names[i], query)) expected = i;
      const auto found = reader.FindEntry(query);
      ASSERT_EQ(found.has_value(), expected.has_value()) << query;
      if (!found) continue;
      EXPECT_EQ(found->Index, *expected) << query;
      // The entry carries the name as it stands in the table, not as the query spelled it.
      EXPECT_EQ(found->Name, names[*expected]) << query;
    }
  }
}

// A table the file cuts short: the entries before the cut are found, the
// rest are not, as if the search had stopped at the file's end.
TEST(LinkageReader, FindEntryInATableCutShort) {
  TempDir dir;
  ASSERT_TRUE(WriteArchive(dir, dir / "cut.tvp", "TVL21", {{"one", "1"}, {"two", "2"}, {"three", "3"}}));
  // Leaves 100 bytes of the third entry's 272. Its name is still whole in them, but an entry that
  // is not complete must not be found.
  std::filesystem::resize_file(dir / "cut.tvp", 268 + 272 * 2 + 100);
  for (const LinkageMode mode : {LinkageMode::Player, LinkageMode::Manager}) {
    LinkageReader reader(mode);
    ASSERT_TRUE(reader.OpenArchive(dir / "cut.tvp"));
    // The count still comes from the header. Only lookups are tried below, because the data would
    // start at 268 + 3 * 272 = 1084, beyond the new end at 912.
    EXPECT_EQ(reader.Count(), 3u);
    EXPECT_TRUE(reader.FindEntry("ONE"));
    EXPECT_TRUE(reader.FindEntry("two"));
    EXPECT_FALSE(reader.FindEntry("three"));
  }
}

TEST(LinkageReader, ClosedReaderAnswersNothing) {
  LinkageReader reader(LinkageMode::Player);
  std::string out;
  EXPECT_FALSE(reader.IsOpen());
  // A failed open leaves the reader closed, so the calls that follow must fail quietly instead of
  // reading.
  EXPECT_FALSE(reader.OpenArchive("/nonexistent/archive.tvp"));
  EXPECT_FALSE(reader.FindEntry("x"));
  EXPECT_FALSE(reader.ExtractToStream("x", out));
  // Without an archive the header comes back empty and its count is 0.
  EXPECT_EQ(reader.ReadHeader().Count, 0u);
  TempDir dir;
  ASSERT_TRUE(WriteArchive(dir, dir / "c.tvp", "TVL21", {{"x", "y"}}));
  // The same reader can be used again after the failed attempt.
  ASSERT_TRUE(reader.OpenArchive(dir / "c.tvp"));
  EXPECT_TRUE(reader.FindEntry("x"));
  reader.CloseArchive();
  // The same name was found just before closing, so nothing the reader remembers from that lookup
  // may answer now.
  EXPECT_FALSE(reader.FindEntry("x"));
  EXPECT_FALSE(reader.ExtractToStream("x", out));
}

}  // namespace
}  // namespace tavlo::linkage
