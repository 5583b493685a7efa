// Hostile and damaged packages installed end to end: every one is refused
// with its message or stays inside its install folder, and nothing outside
// that folder changes (the whole test tree compared byte for byte).
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "manager/Install.h"
#include "tests/manager/MgrTestUtil.h"
#include "manager/Pkg_list.h"
#include "tests/manager/ToolRun.h"

namespace tavlo::test {
namespace {

namespace fs = std::filesystem;

// The texts are CP932, as the recorded boxes are compared with them byte for byte. This one has
// two lines, and the test that runs the program looks for the first one only.
const std::string kDamaged = platform::Sj("インストールパッケージが破損しています\n構築に必要なファイルが見つかりません");
const std::string kCannotCreate = platform::Sj("インストール先のフォルダにファイルを作成できません");
const std::string kUnsupported =
    platform::Sj("アップデート対象のファイルは、このアップデートパッケージでは対応できないバージョンです");

// Every entry below a folder: files with their bytes, links with their
// targets, folders. Links are never followed.
using TSnapshot = std::map<std::string, std::string>;

// Keys are paths relative to root, so snapshots of one folder at two times compare directly. A
// root that does not exist gives an empty map, since errors go to ec instead of being thrown.
TSnapshot Snapshot(const std::string& root) {
  TSnapshot snapshot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(root).string();
    // Asks about the entry itself. A plain status call would describe a link's target, and a link
    // put in place of a file would go unnoticed.
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      snapshot[relative] = "link:" + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      snapshot[relative] = "folder";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      snapshot[relative] = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return snapshot;
}

// The differences of two snapshots, one line each, for the failure text.
std::string Differences(const TSnapshot& before, const TSnapshot& after) {
  // The first pass finds what was removed or changed, the second what was added. Equal snapshots
  // give an empty text.
  std::string lines;
  for (const auto& [path, what] : before) {
    const auto it = after.find(path);
    if (it == after.end()) lines += "removed " + path + "\n";
    else if (it->second != what) lines += "changed " + path + "\n";
  }
  for (const auto& [path, what] : after)
    if (!before.count(path)) lines += "added " + path + "\n";
  return lines;
}

std::string Lines(const std::vector<std::string>& lines) { return MgrTest::InstallTxt(lines); }

// The folder, target and extra lines go in as raw bytes, so a case can pass names that are invalid
// on purpose. The extra lines come last. packagefile(0) names the script member that Package adds.
std::vector<std::string> Settings(const std::string& folder, const std::vector<std::string>& more = {},
                                  const std::string& target = "game.tvp") {
  std::vector<std::string> lines{"headerid=TVL21", "installfolder=" + folder, "targetfile=" + target,
                                 "tavloid=T1", "packageid=P1", "title=T", "packagefile(0)=Tavlo.tvs"};
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

void PatchLE32(std::string& bytes, size_t at, uint32_t value) {
  // Lowest byte first: 5000 is 0x1388, so the bytes written are 88 13 00 00. The four bytes must
  // already exist, as the string is not extended.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Entry i's offset and size fields.
size_t OffsetField(uint32_t i) { return linkage::kLinkageHeaderSize + linkage::kLinkageEntrySize * i + 264; }
// The cases count entries in the order of the member list: in Package 0 is install.txt, 1 the
// script, and 2 the first copy file.
size_t SizeField(uint32_t i) { return OffsetField(i) + 4; }

class HostileInstallTest : public MgrTest {
 public:
  // The cases below set up their worlds through these.
  using MgrTest::MakePackage;
  using MgrTest::Mgr;
  using MgrTest::Path;
  using MgrTest::Read;
  using MgrTest::Write;

 protected:
  // The base comes first, as the paths need root_. The outside folder lies beside the manager
  // folder and serves as the target of planted links; a write through such a link shows up as a
  // change there.
  void SetUp() override {
    MgrTest::SetUp();
    fs::create_directories(Mgr());
    Write(Path("outside/victim.txt"), "victim");
    fs::create_directories(Path("outside/folder"));
    list_ = std::make_unique<manager::TTavloPackageList>(Mgr("Tavlos.ini"));
  }
  void TearDown() override {
    // The list goes before the folder that holds its file is deleted.
    list_.reset();
    MgrTest::TearDown();
  }

  bool Install(const std::string& package) {
    manager::TPackageInstaller installer(list_.get(), manager::ManagerFolder());
    // Install runs only when the settings were read, so a refusal at either step gives false.
    const bool ok = installer.ReadSettings(package) && installer.Install();
    // The folder is searched again after a failure too, so that Count tells what the manager finds
    // there afterwards.
    list_->Search(manager::ManagerFolder());
    return ok;
  }

 public:
  // A package whose members are install.txt with these lines, the script
  // and the copy files named (each holding its own name).
  std::string Package(const std::string& name, const std::vector<std::string>& lines,
                      const std::vector<std::string>& copies = {}) {
    // The script holds the package's name, which lets a test tell whose script ended up in the
    // title. The copies are independent of the copyfile lines; a case has to name a file in both
    // for it to be found.
    std::vector<TMember> members{{"install.txt", Lines(lines)}, {"Tavlo.tvs", "script " + name, true}};
    for (const auto& copy : copies) members.push_back({copy, "copy " + copy});
    MakePackage(Path("pkg/" + name), members);
    return Path("pkg/" + name);
  }

  // A title installed into mgr/Game before the hostile package comes.
  void InstallEarlier() {
    // A failed ASSERT leaves only this function, which is why the loop over the cases asks
    // HasFatalFailure after making a package.
    ASSERT_TRUE(Install(Package("earlier.tvi", Settings("Game", {"copyfile(0)=readme.txt"}), {"readme.txt"})));
    ASSERT_EQ(list_->Count(), 1);
    boxes_.Clear();
  }

  std::unique_ptr<manager::TTavloPackageList> list_;
};

// One package that has to be refused. The maker gets the fixture as an argument because the table
// is built once, while the world is built anew for each case.
struct THostileCase {
  std::string what;
  // Makes the package (and anything on disk); answers its path.
  std::function<std::string(HostileInstallTest&)> make;
  std::string message;  // the one box expected
  int listed = 0;        // titles listed afterwards (-1: not asked)
};

// Each case builds its world, takes a snapshot, tries the installation and compares. The whole
// temporary root is compared, so the manager folder, the outside folder and the package itself are
// all covered.
TEST_F(HostileInstallTest, RefusedPackagesChangeNothingOutsideTheirFolder) {
  using T = HostileInstallTest;
  const auto plain = [](const std::string& folder, std::vector<std::string> more = {},
                        std::vector<std::string> copies = {}, const std::string& target = "game.tvp") {
    // Captures by value: folder and target may refer to temporaries that are gone when the loop
    // calls the maker.
    return [=](T& t) { return t.Package("p.tvi", Settings(folder, more, target), copies); };
  };
  // One byte more than the 255 that a file name may have on the usual Linux file systems.
  const std::string longName(256, 'g');
  std::string longUtf8;  // 204 bytes in CP932, 304 in UTF-8
  // Each character takes two bytes in CP932 and three in UTF-8. The name stays under 255 bytes as
  // written in the package and passes that limit only when converted, so a check of the CP932
  // length alone would accept it.
  for (int i = 0; i < 100; ++i) longUtf8 += platform::Sj("ア");
  longUtf8 += ".txt";
  const std::vector<THostileCase> cases{
      // The install folder must be one plain folder below the manager folder.
      {"installfolder empty", plain("", {"copyfile(0)=zz.spi"}, {"zz.spi"}), kDamaged},
      {"installfolder .", plain(".", {"copyfile(0)=TavloRun"}, {"TavloRun"}), kDamaged},
      {"installfolder .\\", plain(".\\", {"copyfile(0)=Tavlos.ini"}, {"Tavlos.ini"}), kDamaged},
      {"installfolder ..", plain(".."), kDamaged},
      {"installfolder ..\\outside", plain("..\\outside"), kDamaged},
      {"installfolder a\\..\\..", plain("a\\..\\.."), kDamaged},
      {"installfolder absolute", plain("/tmp"), kDamaged},
      {"installfolder rooted", plain("\\outside"), kDamaged},
      {"installfolder drive letter", plain("C:\\Games"), kDamaged},
      {"installfolder drive-relative", plain("C:Games"), kDamaged},
      {"installfolder with a subfolder", plain("Games\\Game"), kDamaged},
      {"installfolder trailing dot", plain("Game."), kDamaged},
      {"installfolder trailing space", plain("Game "), kDamaged},
      {"installfolder TAVLOS.INI (case)", plain("TAVLOS.INI"), kDamaged},
      {"installfolder tavlorun (case)", plain("tavlorun"), kDamaged},
      {"installfolder plug-in name", plain("x.Spi"), kDamaged},
      {"installfolder over-long", plain(longName), kDamaged},
      {"installfolder not CP932", plain("Game\xFF"), kDamaged},
      {"installfolder with a lone lead byte", plain("Game\x81"), kDamaged},
      // Every file the package writes stays inside the install folder.
      {"copyfile into another title", plain("Game", {"copyfile(0)=..\\Other\\Other.tvp"}, {"..\\Other\\Other.tvp"}),
       kDamaged},
      {"copyfile absolute", plain("Game", {"copyfile(0)=/tmp/x"}, {"/tmp/x"}), kDamaged},
      {"copyfile drive letter", plain("Game", {"copyfile(0)=C:\\x"}, {"C:\\x"}), kDamaged},
      {"targetfile beside the programs", plain("Game", {}, {}, "..\\TavloRun"), kDamaged},
      {"imagefile outside", plain("Game", {"imagefile=..\\..\\outside\\victim.txt"}), kDamaged},
      {"copyfile named like a work file", plain("Game", {"copyfile(0)=MAKE_TVP.TMP"}, {"MAKE_TVP.TMP"}), kDamaged},
      {"copyfile named like a staged file", plain("Game", {"copyfile(0)=$tvnew$0.tmp"}, {"$tvnew$0.tmp"}),
       kDamaged},
      {"copyfile not CP932", plain("Game", {"copyfile(0)=a\xA0\xFF.txt"}, {"a\xA0\xFF.txt"}), kDamaged},
      {"copyfile without a name", plain("Game", {"copyfile(0)=data\\"}, {"data\\"}), kDamaged},
      {"copyfile over-long once UTF-8", plain("Game", {"copyfile(0)=a.txt", "copyfile(1)=" + longUtf8}, {"a.txt", longUtf8}),
       kDamaged},
      {"copyfile naming an existing folder",
       [&](T& t) {
         // The folder is called sub and the copy file SUB, so the clash is found only when case is
         // ignored. The earlier title must still be listed afterwards, hence the 1.
         t.InstallEarlier();
         fs::create_directories(t.Mgr("Game/sub"));
         return t.Package("o.tvi", Settings("Game", {"copyfile(0)=readme.txt", "copyfile(1)=SUB"}), {"readme.txt", "SUB"});
       },
       kDamaged, 1},
      // Links already on disk are never written through.
      {"install folder is a link",
       [&](T& t) {
         // The name Game is valid, and it is the entry on disk that cannot be used, so this case
         // expects the other message.
         fs::create_directory_symlink(t.Path("outside/folder"), t.Mgr("Game"));
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=readme.txt"}), {"readme.txt"});
       },
       kCannotCreate},
      {"subfolder is a link",
       [&](T& t) {
         // Here the install folder is real and only the folder below it is a link, so a check of
         // the install folder alone would not be enough.
         fs::create_directories(t.Mgr("Game"));
         fs::create_directory_symlink(t.Path("outside/folder"), t.Mgr("Game/data"));
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=data\\a.txt"}), {"data\\a.txt"});
       },
       kDamaged},
      {"update into a linked folder",
       [&](T& t) {
         // The title is installed normally, then moved outside and linked back. Its files can
         // still be reached through the link, yet the update has to be refused.
         t.InstallEarlier();
         fs::rename(t.Mgr("Game"), t.Path("outside/Game"));
         fs::create_directory_symlink(t.Path("outside/Game"), t.Mgr("Game"));
         return t.Package("u.tvu", Settings("Upd", {"updateflag=1", "updateid(0)=TVL21"}));
       },
       kUnsupported, -1},
      // Damaged packages: members shorter than their entries.
      {"package cut short",
       [&](T& t) {
         // big.dat is not compressed and comes last, so removing 150,000 bytes from the end leaves
         // about 50,000 of its 200,000 bytes while the entries still promise all of them.
         MakePackage(t.Path("pkg/cut.tvi"), {{"install.txt", Lines(Settings("Game", {"copyfile(0)=big.dat"}))},
                                             {"Tavlo.tvs", "s"},
                                             {"big.dat", std::string(200000, 'b')}});
         const std::string bytes = Read(t.Path("pkg/cut.tvi"));
         Write(t.Path("pkg/cut.tvi"), bytes.substr(0, bytes.size() - 150000));
         return t.Path("pkg/cut.tvi");
       },
       kDamaged},
      {"entry larger than the file",
       [&](T& t) {
         std::string bytes = Read(t.Package("p.tvi", Settings("Game", {"copyfile(0)=readme.txt"}), {"readme.txt"}));
         // Entry 2 is readme.txt, whose real content "copy readme.txt" has 15 bytes. With a size
         // of 5000 it reaches past the end of the file.
         PatchLE32(bytes, SizeField(2), 5000);
         Write(t.Path("pkg/p.tvi"), bytes);
         return t.Path("pkg/p.tvi");
       },
       kDamaged},
      {"offset past the end",
       [&](T& t) {
         std::string bytes = Read(t.Package("p.tvi", Settings("Game")));
         // Entry 1 is the script. The offset is 16 below 2^31: still positive as a signed 32-bit
         // number, but adding a size of 16 or more would no longer fit in one.
         PatchLE32(bytes, OffsetField(1), 0x7FFFFFF0u);
         Write(t.Path("pkg/p.tvi"), bytes);
         return t.Path("pkg/p.tvi");
       },
       kDamaged},
      {"update cut short keeps the earlier title",
       [&](T& t) {
         // The cut takes the readme and most of the script from the update. The earlier title has
         // to keep its files and stay listed.
         t.InstallEarlier();
         MakePackage(t.Path("pkg/u.tvu"),
                     {{"install.txt", Lines(Settings("Game", {"updateflag=1", "updateid(0)=TVL21",
                                                              "copyfile(0)=readme.txt"}))},
                      {"Tavlo.tvs", std::string(200000, 'n')},
                      {"readme.txt", "new readme"}});
         const std::string bytes = Read(t.Path("pkg/u.tvu"));
         Write(t.Path("pkg/u.tvu"), bytes.substr(0, bytes.size() - 150000));
         return t.Path("pkg/u.tvu");
       },
       kDamaged, 1},
      {"overwrite with a damaged copy file keeps the earlier title",
       [&](T& t) {
         t.InstallEarlier();
         std::string bytes =
             Read(t.Package("o.tvi", Settings("Game", {"copyfile(0)=readme.txt", "copyfile(1)=more.txt"}),
                            {"readme.txt", "more.txt"}));
         // Entry 3 is more.txt, 13 bytes long and now claimed to be 1,048,576. The members before
         // it are intact, so an installer that put files in place one by one would already have
         // changed the title when it got here.
         PatchLE32(bytes, SizeField(3), 1 << 20);
         Write(t.Path("pkg/o.tvi"), bytes);
         return t.Path("pkg/o.tvi");
       },
       kDamaged, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for every case.
    TearDown();
    // The framework has already run SetUp once, so each round first tears that world down; the
    // world of the last round is left to the framework's own TearDown.
    SetUp();
    const std::string package = c.make(*this);
    // Stops here when an ASSERT inside the maker failed; otherwise the case would run on a
    // half-made world.
    ASSERT_FALSE(HasFatalFailure());
    // The recorder outlives the world, so boxes of earlier rounds have to go before they are
    // counted.
    boxes_.Clear();
    // Taken after the maker ran, so that planted links and the package belong to the expected
    // state.
    const TSnapshot before = Snapshot(root_);
    EXPECT_FALSE(Install(package));
    // Has to be an ASSERT, because the next line reads the first box.
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, c.message);
    // A new title may leave its empty folder behind, nothing else.
    ::rmdir(Mgr("Game").c_str());
    // rmdir fails on a folder that holds anything and on a link, so a file left behind in Game
    // still shows up in this snapshot.
    const TSnapshot after = Snapshot(root_);
    EXPECT_TRUE(before == after) << Differences(before, after);
    if (c.listed >= 0) {
      EXPECT_EQ(list_->Count(), c.listed);
    }
  }
}

// The counterpart of THostileCase: a package that has to install in spite of what already lies in
// the folder. The files leave out the title and install.txt, which the loop adds for every case.
struct TInsideCase {
  std::string what;
  std::function<std::string(HostileInstallTest&)> make;
  std::map<std::string, std::string> files;  // expected in mgr/Game afterwards
};

// These installations have to succeed without a box. The outside folder must stay as it was, and
// the install folder must hold exactly the expected entries, which also proves that the work files
// are gone.
TEST_F(HostileInstallTest, LinksAndLeftoversInTheFolderAreReplacedNotFollowed) {
  using T = HostileInstallTest;
  // 251 and 4 make 255 bytes, the longest name still accepted.
  const std::string name255 = std::string(251, 'n') + ".txt";
  const std::vector<TInsideCase> cases{
      {"copy file's name is a link to a file outside",
       [](T& t) {
         fs::create_directories(t.Mgr("Game"));
         // Opening readme.txt for writing would follow the link and overwrite victim.txt. The test
         // expects a regular file in its place.
         fs::create_symlink(t.Path("outside/victim.txt"), t.Mgr("Game/readme.txt"));
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=readme.txt"}), {"readme.txt"});
       },
       {{"readme.txt", "copy readme.txt"}}},
      {"target is a link",
       [](T& t) {
         fs::create_directories(t.Mgr("Game"));
         fs::create_symlink(t.Path("outside/victim.txt"), t.Mgr("Game/game.tvp"));
         return t.Package("p.tvi", Settings("Game"));
       },
       {}},
      {"work files are links (left over or planted)",
       [](T& t) {
         fs::create_directories(t.Mgr("Game"));
         // Links under the names the installer uses for its own work files; opening one of them
         // for writing would reach victim.txt.
         for (const char* work : {"make_tvp.tmp", "$LHTEMP$.TMP", "$LDTEMP$.TMP", "$TVNEW$0.TMP", "$TVNEW$1.TMP"})
           fs::create_symlink(t.Path("outside/victim.txt"), t.Mgr(std::string("Game/") + work));
         // This work file belongs in the manager folder itself, not in the title's folder.
         fs::create_symlink(t.Path("outside/victim.txt"), t.Mgr("_install.txt"));
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=readme.txt"}), {"readme.txt"});
       },
       {{"readme.txt", "copy readme.txt"}}},
      {"work files left by a killed installation",
       [](T& t) {
         // The names vary in case and in their number, up to 17, so the cleaning may rely neither
         // on one spelling nor on the numbers a single installation would use.
         for (const char* work : {"make_tvp.tmp", "$ldtemp$.tmp", "$TVNEW$0.TMP", "$TVNEW$17.TMP"})
           Write(t.Mgr(std::string("Game/") + work), "left over");
         // There is an x where a work file has a number, so this file is not one of the
         // installer's and has to survive.
         Write(t.Mgr("Game/$TVNEW$x.TMP"), "not ours");
         return t.Package("p.tvi", Settings("Game"));
       },
       {{"$TVNEW$x.TMP", "not ours"}}},
      {"255-byte copy file name", [&](T& t) {
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=" + name255}), {name255});
       },
       {{name255, "copy " + name255}}},
      {"copy file names that differ in case",
       [](T& t) {
         // Both lines mean the same file, as case is ignored. One file is left, under the first
         // spelling and with the first member's bytes.
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=readme.txt", "copyfile(1)=README.TXT"}),
                          {"readme.txt", "README.TXT"});
       },
       {{"readme.txt", "copy readme.txt"}}},  // members, too, are found without regard to case
      {"copy file into an existing subfolder of another case",
       [](T& t) {
         // The backslash separates folders, and DATA has to find the existing data. A second
         // folder differing only in case would appear as an extra entry.
         fs::create_directories(t.Mgr("Game/data"));
         return t.Package("p.tvi", Settings("Game", {"copyfile(0)=DATA\\a.txt"}), {"DATA\\a.txt"});
       },
       {{"data/a.txt", "copy DATA\\a.txt"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string package = c.make(*this);
    // Only the outside folder is compared, because the manager folder is meant to change here.
    const TSnapshot outside = Snapshot(Path("outside"));
    boxes_.Clear();
    EXPECT_TRUE(Install(package));
    EXPECT_TRUE(boxes_.Boxes().empty()) << (boxes_.Boxes().empty() ? "" : boxes_.Boxes()[0].text);
    EXPECT_TRUE(Snapshot(Path("outside")) == outside) << Differences(outside, Snapshot(Path("outside")));
    // Looks at the name itself, so a remaining link would be noticed even if its target were
    // missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Mgr("_install.txt"))));

    // The folder holds the title and exactly the expected files.
    TSnapshot expected;
    // The bytes come from the disk, so this entry proves only that the title is a regular file: a
    // remaining link would appear as "link:". The script inside is checked further down.
    expected["game.tvp"] = "file:" + Read(Mgr("Game/game.tvp"));
    // The installed settings must equal the package's member byte for byte. If the member cannot
    // be read, the expectation is an empty file and the comparison fails.
    expected["install.txt"] = "file:" + Stored(package, "install.txt").value_or(std::make_pair("", 0u)).first;
    for (const auto& [name, bytes] : c.files) {
      expected[name] = "file:" + bytes;
      // Adds every parent folder of the name: for data/a.txt the slash is at 4, which gives the
      // folder data.
      for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
        expected[name.substr(0, slash)] = "folder";
    }
    const TSnapshot folder = Snapshot(Mgr("Game"));
    EXPECT_TRUE(folder == expected) << Differences(expected, folder);
    // Every case names its package p.tvi, so this is the script that Package wrote into it.
    EXPECT_EQ(Expanded(Mgr("Game/game.tvp"), "Tavlo.tvs"), "script p.tvi");
    ASSERT_EQ(list_->Count(), 1);
  }
}

TEST_F(HostileInstallTest, UpdateOfACutShortPackageKeepsEveryByteOfTheTitle) {
  // A good 200,004-byte build, then an update whose script member is cut.
  MakePackage(Path("pkg/first.tvi"), {{"install.txt", Lines(Settings("Game"))}, {"Tavlo.tvs", std::string(200004, 'g')}});
  ASSERT_TRUE(Install(Path("pkg/first.tvi")));
  MakePackage(Path("pkg/up.tvu"), {{"install.txt", Lines(Settings("Game", {"updateflag=1", "updateid(0)=TVL21"}))},
                                   {"Tavlo.tvs", std::string(200004, 'u')}});
  std::string bytes = Read(Path("pkg/up.tvu"));
  // About 50,004 of the script's 200,004 bytes remain, so the failure comes inside the member and
  // not at its start.
  bytes.resize(bytes.size() - 150000);
  Write(Path("pkg/up.tvu"), bytes);
  // Taken once the cut package is written, so that the package itself is no difference.
  const TSnapshot withPackage = Snapshot(root_);
  EXPECT_FALSE(Install(Path("pkg/up.tvu")));
  EXPECT_TRUE(boxes_.Shown(kDamaged));
  EXPECT_TRUE(Snapshot(root_) == withPackage) << Differences(withPackage, Snapshot(root_));
  // The old script must also still expand in full, as the player would read it.
  EXPECT_EQ(Expanded(Mgr("Game/game.tvp"), "Tavlo.tvs"), std::string(200004, 'g'));
}

// Installs into Game and looks at two other folders: Old, which has no install.txt, and Other,
// which has one. Work files have to go from both, while everything else in them stays.
TEST_F(HostileInstallTest, NextInstallationRemovesWhatAKilledOneLeftAnywhere) {
  for (const char* work : {"Old/make_tvp.tmp", "Old/$LHTEMP$.TMP", "Old/$LDTEMP$.TMP", "Old/$TVNEW$3.TMP",
                           "Other/$tvnew$0.tmp"})
    Write(Mgr(work), "left over");
  Write(Mgr("Other/install.txt"), Lines(Settings("Other", {}, "o.tvp")));
  // Without a number between the dollar sign and the dot this is not a work file name, so it has
  // to be kept.
  Write(Mgr("Other/$TVNEW$.TMP"), "a title's own file");
  Write(Mgr("_install.txt"), "left over");
  fs::create_directories(Mgr("Old/$TVNEW$4.TMP"));  // a folder is never removed
  ASSERT_TRUE(Install(Package("p.tvi", Settings("Game"))));
  const TSnapshot old = Snapshot(Mgr("Old"));
  // Only the folder with the work file's name is left. An empty map on the left makes the failure
  // text list everything found.
  EXPECT_TRUE(old == (TSnapshot{{"$TVNEW$4.TMP", "folder"}})) << Differences({}, old);
  const TSnapshot other = Snapshot(Mgr("Other"));
  EXPECT_TRUE(other == (TSnapshot{{"install.txt", "file:" + Lines(Settings("Other", {}, "o.tvp"))},
                                  {"$TVNEW$.TMP", "file:a title's own file"}}))
      << Differences({}, other);
  EXPECT_FALSE(Exists(Mgr("_install.txt")));
}

TEST_F(HostileInstallTest, InstallTxtIsRenamedIntoPlaceAfterEveryOtherFile) {
  // An earlier title, so that every final name already exists.
  ASSERT_TRUE(Install(Package("a.tvi", Settings("Game", {"copyfile(0)=a.txt", "copyfile(1)=b.txt"}), {"a.txt", "b.txt"})));
  // Non-blocking, so the reading loop further down ends when the queue is empty instead of waiting
  // for more events.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The watch starts after the first installation and so sees only the second. It covers entries
  // directly in Game, and deletions are not asked for, so removing work files at the end cannot
  // become the last event.
  ASSERT_GE(::inotify_add_watch(watch, Mgr("Game").c_str(), IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE), 0);
  ASSERT_TRUE(Install(Package("b.tvi", Settings("Game", {"copyfile(0)=a.txt", "copyfile(1)=b.txt"}), {"a.txt", "b.txt"})));
  // The events are queued by the time Install returns.
  std::vector<std::string> events;
  // The events are read in place through a cast, which needs the buffer aligned like
  // inotify_event.
  alignas(inotify_event) char buffer[16384];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string kind = (event->mask & IN_MOVED_TO) ? "moved" : (event->mask & IN_CREATE) ? "created" : "written";
      // The name is padded with zero bytes up to len, so it is taken as a C string. With a len of
      // 0 there is no name to read.
      events.push_back(kind + " " + std::string(event->len ? event->name : ""));
      // Events vary in length: the next one starts after the fixed part and the len bytes of the
      // name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  // Guards the call of back() below.
  ASSERT_FALSE(events.empty());
  // With install.txt renamed last, an installation that stops earlier leaves the previous
  // install.txt in place.
  EXPECT_EQ(events.back(), "moved install.txt");
  // Keeps the renamed files in order; "moved " has six characters, which substr(6) cuts off.
  std::vector<std::string> moved;
  for (const auto& e : events)
    if (e.rfind("moved ", 0) == 0) moved.push_back(e.substr(6));
  // The copy files come in the order of their lines, then the title, then install.txt.
  EXPECT_EQ(moved, (std::vector<std::string>{"a.txt", "b.txt", "game.tvp", "install.txt"}));
  // A file that is only renamed into place is never created under its final name.
  for (const auto& e : events) EXPECT_EQ(e.find("created a.txt"), std::string::npos) << "written in place: " << e;
}

// After the installation the subfolder is exchanged for a link to a folder that holds a file of
// the same name. Deleting data\a.txt by its path would then remove the outside file.
TEST_F(HostileInstallTest, UninstallNeverDeletesThroughALinkedSubfolder) {
  fs::create_directories(Mgr("Game/data"));
  ASSERT_TRUE(Install(Package("p.tvi", Settings("Game", {"copyfile(0)=data\\a.txt", "copyfile(1)=b.txt"}),
                              {"data\\a.txt", "b.txt"})));
  fs::remove_all(Mgr("Game/data"));
  Write(Path("outside/folder/a.txt"), "keep");
  fs::create_directory_symlink(Path("outside/folder"), Mgr("Game/data"));
  const TSnapshot outside = Snapshot(Path("outside"));
  EXPECT_TRUE(manager::UninstallTitle(Mgr("Game/install.txt"), ""));
  EXPECT_TRUE(Snapshot(Path("outside")) == outside) << Differences(outside, Snapshot(Path("outside")));
  // The link must not stop the rest: the files directly in Game are still removed.
  EXPECT_FALSE(Exists(Mgr("Game/b.txt")));
  EXPECT_FALSE(Exists(Mgr("Game/install.txt")));
  EXPECT_FALSE(Exists(Mgr("Game/game.tvp")));
}

// Runs the real program instead of calling the installer, so it covers the exit status and the
// text printed in place of a box.
TEST_F(HostileInstallTest, UnattendedManagerExitsWithOneOnAHostilePackage) {
  const std::string bin = TAVLO_BIN_DIR;
  struct TCase {
    std::string what;
    std::string package;
  };
  MakePackage(Path("pkg/cut.tvi"), {{"install.txt", Lines(Settings("Game"))}, {"Tavlo.tvs", std::string(9000, 's')}});
  const std::string cut = Read(Path("pkg/cut.tvi"));
  // The script is not compressed, so about 5,000 of its 9,000 bytes remain.
  Write(Path("pkg/cut.tvi"), cut.substr(0, cut.size() - 4000));
  // All packages are made before the first run and share one world. The lambda of the link case is
  // called right here, so its link lies in Game during every run, and the snapshot before each run
  // includes it.
  const TCase cases[] = {
      {"installfolder .", Package("dot.tvi", Settings(".", {"copyfile(0)=TavloRun"}), {"TavloRun"})},
      {"installfolder empty", Package("empty.tvi", Settings("", {"copyfile(0)=zz.spi"}), {"zz.spi"})},
      {"subfolder is a link", [this] {
         fs::create_directories(Mgr("Game"));
         fs::create_directory_symlink(Path("outside/folder"), Mgr("Game/data"));
         return Package("link.tvi", Settings("Game", {"copyfile(0)=data\\a.txt"}), {"data\\a.txt"});
       }()},
      {"cut short", Path("pkg/cut.tvi")},
  };
  // The program's own settings (registry, menus) are not the package's doing.
  const auto world = [this] {
    TSnapshot all;
    // The part's name goes in front of each path, so that equal names in two parts stay apart.
    for (const char* part : {"mgr", "outside", "pkg"})
      for (const auto& [path, what] : Snapshot(Path(part))) all[std::string(part) + "/" + path] = what;
    return all;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TSnapshot before = world();
    // The program inherits the XDG folders that SetUp put in the environment, so its own settings
    // stay in the temporary folder. Without a shell the paths need no quoting.
    const auto run = RunProgram({bin + "/TavloDesk", "--unattended", "--root", Mgr(), c.package});
    // Exactly 1: RunProgram answers -1 when the program did not start and 128 when a signal ended
    // it.
    EXPECT_EQ(run.status, 1) << run.output;
    // Only the text up to the line break is looked for, converted to UTF-8 because the program
    // prints that and not CP932.
    EXPECT_NE(run.output.find(platform::Cp932ToUtf8(kDamaged.substr(0, kDamaged.find('\n')))), std::string::npos)
        << run.output;
    ::rmdir(Mgr("Game").c_str());
    // Takes any error of the removal, so that none is thrown.
    std::error_code ec;
    fs::remove(Mgr("Tavlos.ini"), ec);  // the list written at exit
    const TSnapshot after = world();
    EXPECT_TRUE(before == after) << Differences(before, after);
  }
}

}  // namespace
}  // namespace tavlo::test
