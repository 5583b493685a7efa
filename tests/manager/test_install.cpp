// Installing, updating and uninstalling titles on packages made here.
#include <sys/stat.h>

#include "manager/Install.h"
#include "tests/manager/MgrTestUtil.h"
#include "manager/Pkg_list.h"
#include "manager/Shortcut.h"

namespace tavlo::test {
namespace {

// Drives the installer with packages written by the tests themselves and judges it by the files
// left in the title folder, the message boxes recorded in boxes_ and the titles found by the list.
// A test usually makes a package, passes it to the fixture's Install(), and that call reads the
// settings, installs and searches the manager folder again. One list_ lives through a whole test,
// so a title installed by a first call is known to the next one, which then becomes an overwrite
// or an update. The tests near the end go below the installer to UpdateIdAccepts and
// InstallContext. Expected Japanese texts pass through platform::Sj, so they are compared in the
// same encoding as the box texts.
const std::string kDamaged = platform::Sj("インストールパッケージが破損しています\n構築に必要なファイルが見つかりません");
const std::string kCannotOpen = platform::Sj("インストール対象のファイルが開けません");
const std::string kNoSettings = platform::Sj("インストール設定ファイルの展開に失敗しました");
const std::string kCannotCreate = platform::Sj("インストール先のフォルダにファイルを作成できません");
const std::string kUnsupported = platform::Sj("アップデート対象のファイルは、このアップデートパッケージでは対応できないバージョンです");

// Install() leaves the kind and caption of its last readable package in kind_ and caption_,
// because the installer itself is a local that is gone when the call returns.
class InstallTest : public MgrTest {
 protected:
  // The base part is set up before the list and, in TearDown, the list is dropped before the base
  // part is taken down, so the list exists only while the test's folders do.
  void SetUp() override {
    MgrTest::SetUp();
    list_ = std::make_unique<manager::TTavloPackageList>(Mgr("Tavlos.ini"));
  }
  void TearDown() override {
    list_.reset();
    MgrTest::TearDown();
  }

  // Returns false at once when the settings cannot be read; kind_ and caption_ then keep their
  // earlier values. Past that point the result is that of the installation itself.
  bool Install(const std::string& package, std::vector<std::pair<manager::InstallStep, manager::StepStyle>>* steps = nullptr) {
    manager::TPackageInstaller installer(list_.get(), manager::ManagerFolder());
    if (!installer.ReadSettings(package)) return false;
    kind_ = installer.Kind();
    caption_ = installer.KindCaption();
    // steps may be null, for tests that don't care about progress, so the callback checks it on
    // each call. The pointer is captured by value; the vector belongs to the test.
    const bool ok = installer.Install([steps](manager::InstallStep step, manager::StepStyle style) {
      if (steps) steps->emplace_back(step, style);
    });
    // The search also follows a failed installation, so a Count() checked afterwards reflects what
    // is on disk and not what the list held before.
    list_->Search(manager::ManagerFolder());
    return ok;
  }

  // The error_code overload turns a missing folder into an empty range instead of an exception, so
  // an empty result means either no folder or no entries. Directory order is unspecified, hence
  // the sort, which lets tests compare with a fixed list. Subfolders would be listed too.
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<manager::TTavloPackageList> list_;
  // Meaningful only after an Install() whose settings were readable; New is just the starting
  // value.
  manager::InstallKind kind_ = manager::InstallKind::New;
  std::string caption_;
};

TEST_F(InstallTest, NewInstallBuildsTheTitlePackageAndExtractsPlainFiles) {
  std::vector<std::pair<manager::InstallStep, manager::StepStyle>> steps;
  ASSERT_TRUE(Install(BasePackage(), &steps));
  EXPECT_EQ(kind_, manager::InstallKind::New);
  EXPECT_EQ(caption_, platform::Sj("種別：新規インストール"));

  const std::string target = Mgr("Game/game.tvp");
  const std::string bytes = Read(target);
  // Stops the test on a short file, since the next checks read the header from offset 8 on.
  ASSERT_GE(bytes.size(), linkage::kLinkageHeaderSize);
  // The length is given because the literal holds zero bytes: five letters and three zeros make
  // the eight-byte signature. Without the 8 the string would end after TVL21.
  EXPECT_EQ(bytes.substr(0, 8), std::string("TVL21\0\0\0", 8));
  // Building the string from a pointer stops at the first zero byte, so this compares the comment
  // without the padding behind it.
  EXPECT_EQ(std::string(bytes.c_str() + 8), "Create by \"Linkage file unit Rev.8c\"");
  linkage::LinkageReader reader(linkage::LinkageMode::Manager);
  ASSERT_TRUE(reader.OpenArchive(target));
  EXPECT_EQ(reader.Count(), 2u);
  EXPECT_EQ(reader.ReadEntry(0)->Name, "Tavlo.tvs");
  EXPECT_EQ(reader.ReadEntry(1)->Name, "pic.bmp");
  // The compressed member keeps its flag and bytes; the player expands it.
  const auto packed = Stored(target, "pic.bmp");
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->second, linkage::kLinkageCompressed);
  // Comparing the stored bytes with those in the source package shows that the member was carried
  // over as it was, not expanded and packed again.
  EXPECT_EQ(packed->first, Stored(Path("base.tvi"), "pic.bmp")->first);
  EXPECT_EQ(Expanded(target, "pic.bmp"), std::string(5000, 'p'));
  EXPECT_EQ(Expanded(target, "Tavlo.tvs"), "script v1");

  EXPECT_EQ(Read(Mgr("Game/readme.txt")), "read me");
  EXPECT_EQ(Read(Mgr("Game/install.txt")), BaseSettings());
  EXPECT_FALSE(Exists(Mgr("_install.txt")));
  // An exact listing also catches temporary build files left behind, which checks on single names
  // would miss.
  EXPECT_EQ(FilesIn(Mgr("Game")), (std::vector<std::string>{"game.tvp", "install.txt", "readme.txt"}));
  EXPECT_TRUE(Exists(platform::ToNativePath(manager::TitleShortcutPath("Tavlos", "T1"))));
  ASSERT_EQ(list_->Count(), 1);
  EXPECT_EQ(list_->Item(0)->Id, "T1");

  // Order matters in this comparison. UpdateCheck is reported struck out for a new installation,
  // while the update test expects the same step in bold.
  const std::vector<std::pair<manager::InstallStep, manager::StepStyle>> expected{
      {manager::InstallStep::UpdateCheck, manager::StepStyle::StruckOut},   {manager::InstallStep::PackageAdd, manager::StepStyle::Bold},
      {manager::InstallStep::FileCopy, manager::StepStyle::Bold},           {manager::InstallStep::CreateShortcut, manager::StepStyle::Bold},
      {manager::InstallStep::MakeUninstall, manager::StepStyle::Bold}};
  EXPECT_EQ(steps, expected);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Both Game and Game(1) hold settings of other titles, so the first free name is Game(2). The
// foreign install.txt must keep its text and no package may appear beside it.
TEST_F(InstallTest, TakenInstallFoldersGetNumberedNames) {
  Write(Mgr("Game/install.txt"), BaseSettings("Game", "OTHER1"));
  Write(Mgr("Game(1)/install.txt"), BaseSettings("Game", "OTHER2"));
  ASSERT_TRUE(Install(BasePackage()));
  EXPECT_TRUE(Exists(Mgr("Game(2)/game.tvp")));
  EXPECT_EQ(Read(Mgr("Game/install.txt")), BaseSettings("Game", "OTHER1"));
  EXPECT_FALSE(Exists(Mgr("Game/game.tvp")));
}

// The second package carries the same title id but names another folder. The title's existing
// folder wins: Elsewhere is not created, yet the new settings text, including that folder name,
// replaces the old one in Game.
TEST_F(InstallTest, ListedTitleIsOverwrittenInItsFolderWhateverInstallfolderSays) {
  ASSERT_TRUE(Install(BasePackage()));
  ASSERT_TRUE(Install(BasePackage("again.tvi", BaseSettings("Elsewhere"), "script v2")));
  EXPECT_EQ(kind_, manager::InstallKind::Overwrite);
  EXPECT_EQ(caption_, platform::Sj("種別：上書きインストール"));
  EXPECT_FALSE(Exists(Mgr("Elsewhere")));
  EXPECT_EQ(Expanded(Mgr("Game/game.tvp"), "Tavlo.tvs"), "script v2");
  EXPECT_EQ(Read(Mgr("Game/install.txt")), BaseSettings("Elsewhere"));
}

// Makes the settings of an update for title T1. The ids become numbered lines in order: {"OTHER",
// "TVL21"} gives updateid(0)=OTHER and updateid(1)=TVL21, and an empty list gives no updateid line
// at all. The folder name Upd differs from the installed Game, so a test can tell which one was
// used.
std::string UpdateSettings(const std::vector<std::string>& ids) {
  std::vector<std::string> lines{"headerid=TVL21", "installfolder=Upd", "targetfile=game.tvp", "tavloid=T1",
                                 "packageid=U1", "title=" + platform::Sj("テスト"), "updateflag=1",
                                 "packagefile(0)=Tavlo.tvs", "packagefile(1)=pic.bmp", "copyfile(0)=patch.txt"};
  for (size_t i = 0; i < ids.size(); ++i) lines.push_back("updateid(" + std::to_string(i) + ")=" + ids[i]);
  return MgrTest::InstallTxt(lines);
}

// The settings list pic.bmp as a packagefile but the update package lacks it, so it has to come
// from the installed game.tvp. Only the second update id fits that build, which shows that one
// match among several is enough.
TEST_F(InstallTest, UpdateTakesMissingMembersFromTheInstalledBuild) {
  ASSERT_TRUE(Install(BasePackage()));
  // Read before the update runs, because the update replaces game.tvp under the same name.
  const auto oldPicture = Stored(Mgr("Game/game.tvp"), "pic.bmp");
  MakePackage(Path("up.tvu"), {{"install.txt", UpdateSettings({"OTHER", "TVL21"})},
                               {"Tavlo.tvs", "script v3", true},
                               {"patch.txt", "patched"}});
  std::vector<std::pair<manager::InstallStep, manager::StepStyle>> steps;
  ASSERT_TRUE(Install(Path("up.tvu"), &steps));
  EXPECT_EQ(kind_, manager::InstallKind::Update);
  EXPECT_EQ(caption_, platform::Sj("種別：アップデートインストール"));
  // front() on an empty vector is undefined, so the test has to stop here if no step was reported.
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), std::make_pair(manager::InstallStep::UpdateCheck, manager::StepStyle::Bold));

  const std::string target = Mgr("Game/game.tvp");
  EXPECT_EQ(Expanded(target, "Tavlo.tvs"), "script v3");
  EXPECT_EQ(Stored(target, "Tavlo.tvs")->second, linkage::kLinkageCompressed);
  // Compares flag and stored bytes together: the old member moves into the new build unchanged.
  EXPECT_EQ(Stored(target, "pic.bmp"), oldPicture);
  EXPECT_EQ(Read(Mgr("Game/patch.txt")), "patched");
  EXPECT_EQ(Read(Mgr("Game/readme.txt")), "read me");
  EXPECT_EQ(Read(Mgr("Game/install.txt")), UpdateSettings({"OTHER", "TVL21"}));
  EXPECT_FALSE(Exists(Mgr("Upd")));
}

// Three ways to match nothing: no id, a different id, and TVL2, which is only a prefix of the
// installed TVL21. Each must fail with one error box, the old package byte for byte the same and
// patch.txt not extracted.
TEST_F(InstallTest, UpdateThatAcceptsNoBuildFailsAndLeavesTheTitleAlone) {
  ASSERT_TRUE(Install(BasePackage()));
  const std::string before = Read(Mgr("Game/game.tvp"));
  for (const auto& ids : std::vector<std::vector<std::string>>{{}, {"TVL22"}, {"TVL2"}}) {
    boxes_.Clear();
    MakePackage(Path("up.tvu"), {{"install.txt", UpdateSettings(ids)}, {"Tavlo.tvs", "x"}, {"patch.txt", "p"}});
    EXPECT_FALSE(Install(Path("up.tvu")));
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, kUnsupported);
    EXPECT_EQ(boxes_.Boxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(Read(Mgr("Game/game.tvp")), before);
    EXPECT_FALSE(Exists(Mgr("Game/patch.txt")));
  }
}

// With no title T1 in the list there is no build to update, and the user gets the same message as
// for an unsupported version.
TEST_F(InstallTest, UpdateOfATitleThatIsNotInstalledFails) {
  MakePackage(Path("up.tvu"), {{"install.txt", UpdateSettings({"TVL21"})}, {"Tavlo.tvs", "x"}});
  EXPECT_FALSE(Install(Path("up.tvu")));
  EXPECT_TRUE(boxes_.Shown(kUnsupported));
  EXPECT_EQ(list_->Count(), 0);
}

TEST_F(InstallTest, UnreadableSettingsAreReportedBeforeAnything) {
  struct TCase {
    const char* what;
    std::vector<TMember> members;
    std::string message;
  };
  // Each case fails for its own reason. The second spells the name INSTALL.TXT and still gets the
  // message about a newer manager, which proves the member was found and its version=2 read. The
  // last has a copyfile of ..\x, which would land outside the title folder.
  const std::vector<TCase> cases{
      {"no install.txt", {{"Tavlo.tvs", "x"}}, kNoSettings},
      {"compared without case", {{"INSTALL.TXT", "version=2\r\n"}},
       platform::Sj("現在のTavloマネージャーでは、このインストールパッケージを処理できません\n新しいバージョンのTavloマネージャーをインストールしてください。")},
      {"no packageid", {{"install.txt", "headerid=A\r\ntavloid=B\r\n"}},
       platform::Sj("インストール処理に必要なＩＤが読みとれません\nこのインストールパッケージは使用できません")},
      {"escaping name", {{"install.txt", "headerid=A\r\ntavloid=B\r\npackageid=C\r\ncopyfile(0)=..\\x\r\n"}},
       kDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.Clear();
    MakePackage(Path("bad.tvi"), c.members);
    manager::TPackageInstaller installer(list_.get(), manager::ManagerFolder());
    EXPECT_FALSE(installer.ReadSettings(Path("bad.tvi")));
    // A refused package leaves no path behind in the installer.
    EXPECT_TRUE(installer.PackagePath().empty());
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, c.message);
  }
  boxes_.Clear();
  manager::TPackageInstaller installer(list_.get(), manager::ManagerFolder());
  EXPECT_FALSE(installer.ReadSettings(Path("missing.tvi")));
  // Calling Install() after a failed ReadSettings must return false without a message of its own;
  // the count of one box below covers both calls.
  EXPECT_FALSE(installer.Install());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, kCannotOpen);
}

TEST_F(InstallTest, MissingMemberFailsAndLeavesNoHalfBuiltPackage) {
  // The two names take different routes: pic.bmp belongs in the title package, readme.txt is
  // extracted as a plain file. Either one missing must leave the title folder without files.
  for (const char* missing : {"pic.bmp", "readme.txt"}) {
    SCOPED_TRACE(missing);
    boxes_.Clear();
    // Rebuilt on each pass, since the erase below removes a member from it.
    std::vector<TMember> members{{"install.txt", BaseSettings()}, {"Tavlo.tvs", "s"}, {"pic.bmp", "p"},
                                 {"readme.txt", "r"}};
    std::erase_if(members, [&](const TMember& m) { return m.name == missing; });
    MakePackage(Path("broken.tvi"), members);
    EXPECT_FALSE(Install(Path("broken.tvi")));
    ASSERT_EQ(boxes_.Boxes().size(), 1u);
    EXPECT_EQ(boxes_.Boxes()[0].text, kDamaged);
    EXPECT_TRUE(FilesIn(Mgr("Game")).empty());
    EXPECT_EQ(list_->Count(), 0);
  }
}

// The copyfiles collide with the title package, the settings and an installed file, and
// absent.txt, listed last, is not in the package. The failure must therefore not have let any of
// the new contents replace the old ones, and the final listing shows that no temporary files stay
// either.
TEST_F(InstallTest, FailedOverwriteLeavesThePreviousInstallationUntouched) {
  const std::string settings = InstallTxt({"headerid=TVL21", "installfolder=Game", "targetfile=game.tvp",
                                           "tavloid=T1", "packageid=P2", "title=T", "packagefile(0)=Tavlo.tvs",
                                           "copyfile(0)=game.tvp", "copyfile(1)=install.txt",
                                           "copyfile(2)=readme.txt", "copyfile(3)=absent.txt"});
  ASSERT_TRUE(Install(BasePackage()));
  const std::string oldBuild = Read(Mgr("Game/game.tvp"));
  MakePackage(Path("over.tvi"), {{"install.txt", settings},
                                 {"Tavlo.tvs", "new"},
                                 {"game.tvp", "plain copy"},
                                 {"readme.txt", "new readme"}});
  EXPECT_FALSE(Install(Path("over.tvi")));
  EXPECT_TRUE(boxes_.Shown(kDamaged));
  EXPECT_EQ(Read(Mgr("Game/game.tvp")), oldBuild);
  EXPECT_EQ(Read(Mgr("Game/install.txt")), BaseSettings());
  EXPECT_EQ(Read(Mgr("Game/readme.txt")), "read me");
  EXPECT_EQ(FilesIn(Mgr("Game")), (std::vector<std::string>{"game.tvp", "install.txt", "readme.txt"}));
  EXPECT_EQ(list_->Count(), 1);
}

// A copyfile may carry the name of the target or of the settings. The generated title package
// takes the place of the text "plain copy", as the size check shows.
TEST_F(InstallTest, CopyfilesNamedLikeTheTargetOrTheSettingsAreReplaced) {
  const std::string settings = InstallTxt({"headerid=TVL21", "installfolder=Game", "targetfile=game.tvp",
                                           "tavloid=T1", "packageid=P2", "title=T", "copyfile(0)=game.tvp",
                                           "copyfile(1)=install.txt"});
  MakePackage(Path("odd.tvi"), {{"install.txt", settings}, {"game.tvp", "plain copy"}});
  ASSERT_TRUE(Install(Path("odd.tvi")));
  // No packagefile: a title package of the header alone.
  const std::string build = Read(Mgr("Game/game.tvp"));
  EXPECT_EQ(build.size(), linkage::kLinkageHeaderSize);
  EXPECT_EQ(Read(Mgr("Game/install.txt")), settings);
}

TEST_F(InstallTest, BuildThatCannotBeCreatedIsReported) {
  // A folder under the name of the temporary build file keeps that file from being created. Game
  // holds no install.txt, so it still counts as free and the installer picks it; otherwise the
  // build would go elsewhere and succeed.
  std::filesystem::create_directories(Mgr("Game/make_tvp.tmp"));
  EXPECT_FALSE(Install(BasePackage()));
  EXPECT_TRUE(boxes_.Shown(kCannotCreate));
  EXPECT_FALSE(Exists(Mgr("Game/game.tvp")));
  EXPECT_FALSE(Exists(Mgr("Game/install.txt")));
}

// The ten letters ABCDEFGHIJ fill the eight-byte signature as ABCDEFGH, and IJ is dropped.
TEST_F(InstallTest, LongHeaderidIsCutToEightBytes) {
  const std::string settings = InstallTxt({"headerid=ABCDEFGHIJ", "installfolder=G", "targetfile=t.tvp",
                                           "tavloid=T", "packageid=P", "title=T"});
  MakePackage(Path("long.tvi"), {{"install.txt", settings}});
  ASSERT_TRUE(Install(Path("long.tvi")));
  EXPECT_EQ(Read(Mgr("G/t.tvp")).substr(0, 8), "ABCDEFGH");
}

TEST_F(InstallTest, UninstallRemovesWhatTheInstallationMade) {
  ASSERT_TRUE(Install(BasePackage()));
  const std::string shortcut = platform::ToNativePath(manager::TitleShortcutPath("Tavlos", "T1"));
  ASSERT_TRUE(Exists(shortcut));
  // A file that the settings don't name, such as a saved game, has to survive, and its folder with
  // it.
  Write(Mgr("Game/save.sav"), "kept");
  EXPECT_TRUE(manager::UninstallTitle(Mgr("Game/install.txt"), "Tavlos"));
  EXPECT_EQ(FilesIn(Mgr("Game")), std::vector<std::string>{"save.sav"});
  EXPECT_FALSE(Exists(shortcut));
  list_->Search(manager::ManagerFolder());
  EXPECT_EQ(list_->Count(), 0);
}

// Settings with version=2 are refused as a whole, so the targetfile they name must not be deleted,
// nor install.txt itself.
TEST_F(InstallTest, UninstallOfUnusableSettingsDeletesNothing) {
  Write(Mgr("Game/install.txt"), "version=2\r\ntargetfile=game.tvp\r\n");
  Write(Mgr("Game/game.tvp"), "x");
  EXPECT_FALSE(manager::UninstallTitle(Mgr("Game/install.txt"), "Tavlos"));
  EXPECT_TRUE(Exists(Mgr("Game/game.tvp")));
  EXPECT_TRUE(Exists(Mgr("Game/install.txt")));
}

TEST_F(InstallTest, UpdateIdAcceptsBuildsBySignatureAndBuilderComment) {
  MakePackage(Path("plain.tvp"), {{"a", "b"}}, "TVL21");
  const std::string built = Path("built.tvp");
  {
    // The block ends the context before the cases below open the file it built.
    manager::InstallContext context;
    ASSERT_TRUE(context.BeginBuild(built, "TVL21", Path("lh"), Path("ld")));
    ASSERT_TRUE(context.CloseContext());
  }
  // An id has to equal the signature: TVL2 does not match TVL21, and an empty id matches nothing.
  // The paths other.tvp and missing.tvp name files this test does not create, and those are
  // refused too.
  struct TCase {
    std::string id, path;
    bool accepted;
  } const cases[] = {
      {"TVL21", built, true},         {"TVL21xyzLONGER", Path("other.tvp"), false},
      {"TVL2", built, false},         {"TVL21", Path("missing.tvp"), false},
      {"", built, false},             {"TVL21", Path("plain.tvp"), true},
  };
  // The writer of the test packages writes the same builder comment.
  for (const auto& c : cases) EXPECT_EQ(manager::UpdateIdAccepts(c.id, c.path), c.accepted) << c.id << " " << c.path;

  // Right signature, wrong comment: a package written by another tool is not accepted, however
  // well the id fits.
  linkage::LinkageWriter writer;
  writer.SetSignature("TVL21");
  writer.SetComment("another tool");
  ASSERT_TRUE(writer.BeginArchive(Path("foreign.tvp"), Path("lh"), Path("ld")));
  ASSERT_TRUE(writer.FinishArchive());
  EXPECT_FALSE(manager::UpdateIdAccepts("TVL21", Path("foreign.tvp")));
  {
    manager::InstallContext context;
    // This context leaves its block without CloseContext, and the check after it relies on the
    // finished file being in place by then.
    ASSERT_TRUE(context.BeginBuild(Path("long.tvp"), "TVL21xyzLONGER", Path("lh"), Path("ld")));
  }
  // Both sides are cut to eight bytes before they are compared: TVL21xyzLONGER and TVL21xyzOTHER
  // both become TVL21xyz.
  EXPECT_TRUE(manager::UpdateIdAccepts("TVL21xyzOTHER", Path("long.tvp")));
}

TEST_F(InstallTest, ContextFindsMembersInThePackageFirstThenInThePreviousBuild) {
  MakePackage(Path("p.tvi"), {{"Same.txt", "from package"}});
  MakePackage(Path("b.tvp"), {{"same.TXT", "from build"}, {"only.txt", "only build"}});
  manager::InstallContext context;
  // With neither a package nor a previous build open, both calls return false.
  EXPECT_FALSE(context.AddMember("Same.txt"));
  EXPECT_FALSE(context.ExtractMember("Same.txt", Path("out.txt")));
  ASSERT_TRUE(context.OpenPackage(Path("p.tvi")));
  ASSERT_TRUE(context.OpenPreviousBuild(Path("b.tvp")));
  // SAME.TXT fits a member in both archives, as names are compared without case; the package is
  // asked first, so its text is the one extracted.
  ASSERT_TRUE(context.ExtractMember("SAME.TXT", Path("out.txt")));
  EXPECT_EQ(Read(Path("out.txt")), "from package");
  ASSERT_TRUE(context.ExtractMember("only.txt", Path("out2.txt")));
  EXPECT_EQ(Read(Path("out2.txt")), "only build");
  EXPECT_FALSE(context.ExtractMember("none.txt", Path("out3.txt")));
  EXPECT_FALSE(context.AddMember("Same.txt"));  // no build yet
  ASSERT_TRUE(context.BeginBuild(Path("new.tvp"), "X", Path("lh"), Path("ld")));
  // The previous build also serves as a source for AddMember, which is how an update fills in
  // members its package lacks.
  EXPECT_TRUE(context.AddMember("only.txt"));
  ASSERT_TRUE(context.CloseContext());
  EXPECT_EQ(Expanded(Path("new.tvp"), "only.txt"), "only build");
  // The two temporary files given to BeginBuild are gone once the context is closed.
  EXPECT_FALSE(Exists(Path("lh")));
  EXPECT_FALSE(Exists(Path("ld")));
}

}  // namespace
}  // namespace tavlo::test
