/*
 * Checks how TInstallConfig reads install settings from raw bytes and decides whether a package
 * may be installed. The first tests pass text straight to LoadFromText through Parse and look at
 * the resulting fields. Later ones use the manager fixture, which supplies scratch files for
 * LoadFromFile and a record of the message boxes Validate shows. Odd text is read leniently and
 * leaves defaults behind; refusing a package is left to Validate, which reports the first rule
 * that fails.
 */
#include <functional>

#include "platform/Cp932.h"
#include "manager/Inst_cfg.h"
#include "tests/manager-core/ManagerFixture.h"

namespace tavlo::test {
namespace {

// Starts from a new config on each call, so a field the text does not set shows its default.
manager::TInstallConfig Parse(const std::string& text) {
  manager::TInstallConfig config;
  config.LoadFromText(text);
  return config;
}

// A name is whatever stands before the equals sign, compared without regard to case. In "version
// =1" the name ends in a space, matches nothing, and Version keeps 0.
TEST(InstallConfigLoad, NamesIgnoreCaseButNotSpaces) {
  EXPECT_EQ(Parse("VERSION=1\r\n").Version, 1);
  EXPECT_EQ(Parse("version =1\r\n").Version, 0);
  EXPECT_EQ(Parse(" version=1\r\n").Version, 0);
  EXPECT_EQ(Parse("TavloID=abc\r\n").TavloId, "abc");
}

// The value starts right after the first equals sign and runs to the line break, so "title=A=B"
// gives "A=B" and spaces at either end stay. Of repeated names the first wins, also when they
// differ in case.
TEST(InstallConfigLoad, ValuesAreKeptByteForByte) {
  EXPECT_EQ(Parse("title=A=B\r\n").Title, "A=B");
  EXPECT_EQ(Parse("title= A\r\n").Title, " A");
  EXPECT_EQ(Parse("title=A \r\n").Title, "A ");
  const std::string japanese = platform::Sj("ソフト表示");  // trail bytes 0x5C and 0x5C
  EXPECT_EQ(Parse("title=" + japanese + "\r\n").Title, japanese);
  EXPECT_EQ(Parse("title=first\r\ntitle=second\r\n").Title, "first");
  EXPECT_EQ(Parse("Title=first\r\nTITLE=second\r\n").Title, "first");
}

// Uses a lone CR, a lone LF, CRLF and finally the end of the text. If one of these did not end a
// line, the next setting would be swallowed by the line before it.
TEST(InstallConfigLoad, AcceptsEveryLineBreakAndLinesWithoutEqualsAreIgnored) {
  const manager::TInstallConfig config = Parse("junk line\rheaderid=H\ntavloid=T\r\npackageid=P");
  EXPECT_EQ(config.HeaderId, "H");
  EXPECT_EQ(config.TavloId, "T");
  EXPECT_EQ(config.PackageId, "P");
}

struct NumberCase {
  std::string text;
  int32_t version;
  bool update;
};

// Text that is no number reads as 0, and so does 99999999999, which does not fit in int32_t; it is
// not clamped to the largest value. The flag is true for 1 and 5 but false for 0, -1 and "yes".
TEST(InstallConfigLoad, NumbersAreLenient) {
  const NumberCase cases[] = {
      {"version=1\r\nupdateflag=1", 1, true},   {"version=2\r\nupdateflag=5", 2, true},
      {"version=x\r\nupdateflag=0", 0, false},  {"version=-3\r\nupdateflag=-1", -3, false},
      {"version=10\r\nupdateflag=yes", 10, false}, {"version=\r\n", 0, false},
      {"version=99999999999\r\n", 0, false},
  };
  for (const auto& c : cases) {
    const manager::TInstallConfig config = Parse(c.text);
    EXPECT_EQ(config.Version, c.version) << c.text;
    EXPECT_EQ(config.UpdateFlag, c.update) << c.text;
  }
}

// Reading stops at the first index without a value. For packagefile, 0, 1 and 2 are found and 3 is
// missing, so 4 is not reached; copyfile has no 0 and stays empty; the empty updateid(1) ends its
// list before u2. An index spelled (01) neither adds an entry nor replaces b.bmp.
TEST(InstallConfigLoad, ListsRunFromZeroWithoutGaps) {
  const manager::TInstallConfig config = Parse(
      "packagefile(0)=a.tvs\r\npackagefile(1)=b.bmp\r\npackagefile(4)=late.bmp\r\n"
      "copyfile(1)=x.txt\r\n"
      "updateid(0)=u0\r\nupdateid(1)=\r\nupdateid(2)=u2\r\n"
      "PackageFile(2)=c.mag\r\npackagefile(01)=dup\r\n");
  EXPECT_EQ(config.PackageFile, (std::vector<std::string>{"a.tvs", "b.bmp", "c.mag"}));
  EXPECT_TRUE(config.CopyFile.empty());
  EXPECT_EQ(config.UpdateId, (std::vector<std::string>{"u0"}));
}

TEST(InstallConfigLoad, BinaryBytesDoNotBreakTheReader) {
  const char raw[] = "title=a\0b\r\n\xFF\xFE=\x81\r\n=\r\n";
  // The length is passed because the bytes hold a NUL; building the string from the pointer alone
  // would stop after "title=a".
  std::string bytes(raw, sizeof raw - 1);
  bytes += std::string(100000, '\x81');
  const manager::TInstallConfig config = Parse(bytes);
  EXPECT_EQ(config.Title, std::string("a\0b", 3));
}

class InstallConfigFileTest : public ManagerTest {};

// The second file names neither title nor updateflag and has a shorter list. An empty Title and a
// CopyFile holding just "c" show that a load resets the object instead of merging into it.
TEST_F(InstallConfigFileTest, LoadingAgainReplacesEverything) {
  WriteNative(Native("one.txt"), "title=One\r\ncopyfile(0)=a\r\ncopyfile(1)=b\r\nupdateflag=1\r\n");
  WriteNative(Native("two.txt"), "copyfile(0)=c\r\n");
  manager::TInstallConfig config;
  ASSERT_TRUE(config.LoadFromFile(Native("one.txt")));
  ASSERT_TRUE(config.LoadFromFile(Native("two.txt")));
  EXPECT_EQ(config.CopyFile, (std::vector<std::string>{"c"}));
  EXPECT_EQ(config.Title, "");
  EXPECT_FALSE(config.UpdateFlag);
}

// A failed load also drops the earlier settings, so a config that was complete a moment ago no
// longer has its ids and Validate refuses it. The single box comes from Validate; the failed load
// shows none itself.
TEST_F(InstallConfigFileTest, AnUnreadableFileLeavesTheDefaults) {
  WriteNative(Native("one.txt"), "headerid=H\r\ntavloid=T\r\npackageid=P\r\ncopyfile(0)=a\r\n");
  manager::TInstallConfig config;
  ASSERT_TRUE(config.LoadFromFile(Native("one.txt")));
  EXPECT_FALSE(config.LoadFromFile(Native("absent.txt")));
  EXPECT_TRUE(config.HeaderId.empty());
  EXPECT_TRUE(config.CopyFile.empty());
  EXPECT_FALSE(config.Validate());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, platform::Sj("インストール処理に必要なＩＤが読みとれません\nこのインストールパッケージは使用できません"));
}

struct ValidateCase {
  const char* what;
  std::function<void(manager::TInstallConfig&)> change;
  int message;  // -1 valid, else index into the texts below
};

class ValidateTest : public ManagerTest {};

TEST_F(ValidateTest, RefusesWithTheMatchingMessage) {
  const std::string texts[] = {
      platform::Sj("現在のTavloマネージャーでは、このインストールパッケージを処理できません\n"
         "新しいバージョンのTavloマネージャーをインストールしてください。"),
      platform::Sj("インストール処理に必要なＩＤが読みとれません\nこのインストールパッケージは使用できません"),
      platform::Sj("インストールパッケージが破損しています\n構築に必要なファイルが見つかりません"),
  };
  // Version is checked first, then ids, then names: version 10 without an id gives message 0. File
  // names may lie in subfolders, but ".." as a whole component is refused, while "..a", "a.." and
  // "..." pass. InstallFolder is stricter: empty, or a single name of at most 255 bytes. A
  // separator after a stray lead byte still counts as one, yet the 0x5C inside ソ does not.
  const ValidateCase cases[] = {
      {"complete", [](manager::TInstallConfig&) {}, -1},
      {"version 1", [](manager::TInstallConfig& c) { c.Version = 1; }, -1},
      {"version 2", [](manager::TInstallConfig& c) { c.Version = 2; }, 0},
      {"version 10 without ids", [](manager::TInstallConfig& c) { c.Version = 10; c.TavloId.clear(); }, 0},
      {"no headerid", [](manager::TInstallConfig& c) { c.HeaderId.clear(); }, 1},
      {"no tavloid", [](manager::TInstallConfig& c) { c.TavloId.clear(); }, 1},
      {"no packageid", [](manager::TInstallConfig& c) { c.PackageId.clear(); }, 1},
      {"ids before names", [](manager::TInstallConfig& c) { c.PackageId.clear(); c.InstallFolder = "..\\x"; }, 1},
      {"copyfile ..\\x.dat", [](manager::TInstallConfig& c) { c.CopyFile.push_back("..\\x.dat"); }, 2},
      {"copyfile a/../../x", [](manager::TInstallConfig& c) { c.CopyFile.push_back("a/../../x"); }, 2},
      {"copyfile ..", [](manager::TInstallConfig& c) { c.CopyFile.push_back(".."); }, 2},
      {"copyfile data\\a.bmp", [](manager::TInstallConfig& c) { c.CopyFile.push_back("data\\a.bmp"); }, -1},
      {"copyfile ..a and a..", [](manager::TInstallConfig& c) { c.CopyFile = {"..a", "a..", "a/.../b"}; }, -1},
      {"copyfile ending in ソ..",
       [](manager::TInstallConfig& c) { c.CopyFile.push_back(platform::Sj("ソ..")); }, -1},  // 0x5C is a trail byte here
      {"installfolder \\root", [](manager::TInstallConfig& c) { c.InstallFolder = "\\root"; }, 2},
      {"installfolder /etc", [](manager::TInstallConfig& c) { c.InstallFolder = "/etc"; }, 2},
      {"installfolder C:Games", [](manager::TInstallConfig& c) { c.InstallFolder = "C:Games"; }, 2},
      {"installfolder ..", [](manager::TInstallConfig& c) { c.InstallFolder = ".."; }, 2},
      {"installfolder with NUL", [](manager::TInstallConfig& c) { c.InstallFolder = std::string("..\0x", 4); }, 2},
      {"lead byte before \\..", [](manager::TInstallConfig& c) { c.CopyFile.push_back("\x85\\..\\..\\x"); }, 2},
      {"lead byte before /..", [](manager::TInstallConfig& c) { c.TargetFile = "a\x81/../../x"; }, 2},
      {"lead byte before /", [](manager::TInstallConfig& c) { c.InstallFolder = "\x81/etc"; }, 2},
      {"lead byte before / in a copyfile", [](manager::TInstallConfig& c) { c.CopyFile.push_back("\x81/etc"); }, 2},
      {"installfolder empty", [](manager::TInstallConfig& c) { c.InstallFolder.clear(); }, -1},
      {"installfolder .", [](manager::TInstallConfig& c) { c.InstallFolder = "."; }, 2},
      {"installfolder .\\", [](manager::TInstallConfig& c) { c.InstallFolder = ".\\"; }, 2},
      {"installfolder a\\b", [](manager::TInstallConfig& c) { c.InstallFolder = "a\\b"; }, 2},
      {"installfolder a/", [](manager::TInstallConfig& c) { c.InstallFolder = "a/"; }, 2},
      {"installfolder hidden", [](manager::TInstallConfig& c) { c.InstallFolder = ".Game"; }, 2},
      {"installfolder trailing dot", [](manager::TInstallConfig& c) { c.InstallFolder = "Game."; }, 2},
      {"installfolder trailing space", [](manager::TInstallConfig& c) { c.InstallFolder = "Game "; }, 2},
      {"installfolder NUL inside", [](manager::TInstallConfig& c) { c.InstallFolder = std::string("Ga\0me", 5); }, 2},
      {"installfolder tavlos.INI", [](manager::TInstallConfig& c) { c.InstallFolder = "tavlos.INI"; }, 2},
      {"installfolder TAVLORUN", [](manager::TInstallConfig& c) { c.InstallFolder = "TAVLORUN"; }, 2},
      {"installfolder _Install.txt", [](manager::TInstallConfig& c) { c.InstallFolder = "_Install.txt"; }, 2},
      {"installfolder plug-in name", [](manager::TInstallConfig& c) { c.InstallFolder = "zz.SPI"; }, 2},
      {"installfolder over-long", [](manager::TInstallConfig& c) { c.InstallFolder = std::string(256, 'g'); }, 2},
      {"installfolder 255 bytes", [](manager::TInstallConfig& c) { c.InstallFolder = std::string(255, 'g'); }, -1},
      {"installfolder ソフト (trail byte 0x5C)", [](manager::TInstallConfig& c) { c.InstallFolder = platform::Sj("ソフト"); }, -1},
      {"installfolder TavloRunner", [](manager::TInstallConfig& c) { c.InstallFolder = "TavloRunner"; }, -1},
      {"imagefile ..\\x.bmp", [](manager::TInstallConfig& c) { c.ImageFile = "..\\x.bmp"; }, 2},
      {"imagefile /etc/x.bmp", [](manager::TInstallConfig& c) { c.ImageFile = "/etc/x.bmp"; }, 2},
      {"imagefile data\\x.bmp", [](manager::TInstallConfig& c) { c.ImageFile = "data\\x.bmp"; }, -1},
      {"targetfile x/..", [](manager::TInstallConfig& c) { c.TargetFile = "x/.."; }, 2},
      {"targetfile d:x.tvp", [](manager::TInstallConfig& c) { c.TargetFile = "d:x.tvp"; }, 2},
      {"packagefile names are members", [](manager::TInstallConfig& c) { c.PackageFile = {"..\\a"}; }, -1},
  };
  for (const auto& c : cases) {
    // A new config for each row keeps one change from leaking into the next. The values set here
    // pass Validate as they are, with Version left at its default.
    manager::TInstallConfig config;
    config.HeaderId = "TVL21";
    config.TavloId = "id";
    config.PackageId = "pkg";
    config.InstallFolder = "Title";
    config.TargetFile = "title.tvp";
    c.change(config);
    // Boxes add up over the loop, so without this the count of 1 below would fail from the second
    // refusal on.
    boxes_.Clear();
    const bool valid = config.Validate();
    EXPECT_EQ(valid, c.message < 0) << c.what;
    if (c.message < 0) {
      EXPECT_TRUE(boxes_.Boxes().empty()) << c.what;
    } else {
      ASSERT_EQ(boxes_.Boxes().size(), 1u) << c.what;
      EXPECT_EQ(boxes_.Boxes()[0].kind, platform::BoxKind::Error) << c.what;
      EXPECT_EQ(boxes_.Boxes()[0].buttons, platform::BoxButtons::Ok) << c.what;
      EXPECT_EQ(boxes_.Boxes()[0].text, texts[c.message]) << c.what;
    }
  }
}

// The text "x" reads as 0, which Validate accepts. The file names no folder or target either, so
// those may be empty.
TEST_F(ValidateTest, FileWithAnUnknownVersionValueCountsAsZero) {
  WriteNative(Native("install.txt"), "version=x\r\nheaderid=TVL21\r\ntavloid=t\r\npackageid=p\r\n");
  manager::TInstallConfig config;
  ASSERT_TRUE(config.LoadFromFile(Native("install.txt")));
  EXPECT_TRUE(config.Validate());
  EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
}  // namespace tavlo::test
