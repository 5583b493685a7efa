// TavloDesk and tvpack as programs: a package made by tvpack installed from
// the command line, and the exit status.
#include "MgrTestUtil.h"
#include "ToolRun.h"

namespace tavlo::test {
namespace {

const std::string kBin = TAVLO_BIN_DIR;

class ProgramTest : public MgrTest {
 protected:
  // A title folder with install.txt and its files.
  std::string TitleFolder(const std::string& settings) {
    const std::string folder = Path("src");
    Write(folder + "/install.txt", settings);
    Write(folder + "/Tavlo.tvs", "script");
    Write(folder + "/pic.bmp", std::string(3000, 'q'));
    Write(folder + "/readme.txt", "read me");
    return folder;
  }
  TRunResult Desk(const std::string& package) {
    return RunProgram({kBin + "/TavloDesk", "--unattended", "--root", Mgr(), package});
  }
};

TEST_F(ProgramTest, TvpackPackageInstallsFromTheCommandLine) {
  const std::string folder = TitleFolder(BaseSettings());
  const auto pack = RunProgram({kBin + "/tvpack", "--compress", "-o", Path("game.tvi"), folder});
  ASSERT_EQ(pack.status, 0) << pack.output;
  const auto compressed = Stored(Path("game.tvi"), "pic.bmp");
  ASSERT_TRUE(compressed);
  EXPECT_EQ(compressed->second, kLinkageCompressed);
  EXPECT_EQ(Stored(Path("game.tvi"), "readme.txt")->second, 0u);

  const auto run = Desk(Path("game.tvi"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Expanded(Mgr("Game/game.tvp"), "pic.bmp"), std::string(3000, 'q'));
  EXPECT_EQ(Read(Mgr("Game/readme.txt")), "read me");
  EXPECT_NE(Read(Mgr("Tavlos.ini")).find("T1"), std::string::npos);
}

TEST_F(ProgramTest, FailedInstallationGivesNonZeroStatus) {
  const std::string folder = TitleFolder(BaseSettings());
  std::filesystem::remove(folder + "/readme.txt");
  const auto pack = RunProgram({kBin + "/tvpack", "-o", Path("bad.tvi"), folder});
  EXPECT_NE(pack.status, 0);
  EXPECT_FALSE(Exists(Path("bad.tvi")));

  MakePackage(Path("bad.tvi"), {{"install.txt", BaseSettings()}, {"Tavlo.tvs", "s"}});
  const auto run = Desk(Path("bad.tvi"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(Cp932ToUtf8(Sj("インストールパッケージが破損しています"))), std::string::npos) << run.output;
  EXPECT_FALSE(Exists(Mgr("Game/game.tvp")));
  EXPECT_EQ(Desk(Path("missing.tvi")).status, 1);
  EXPECT_EQ(RunProgram({kBin + "/TavloDesk", "--unattended", "--root", Mgr()}).status, 0);
}

TEST_F(ProgramTest, UpdatePackageLeavesOutMembersItDoesNotHave) {
  const std::string folder = Path("upd");
  Write(folder + "/install.txt",
        InstallTxt({"headerid=TVL21", "tavloid=T1", "packageid=U", "targetfile=game.tvp", "updateflag=1",
                    "updateid(0)=TVL21", "packagefile(0)=Tavlo.tvs", "packagefile(1)=pic.bmp"}));
  Write(folder + "/Tavlo.tvs", "new script");
  const auto pack = RunProgram({kBin + "/tvpack", folder});
  ASSERT_EQ(pack.status, 0) << pack.output;
  EXPECT_TRUE(Stored(Path("upd.tvu"), "Tavlo.tvs"));
  EXPECT_FALSE(Stored(Path("upd.tvu"), "pic.bmp"));
}

TEST_F(ProgramTest, TvpackRefusesNamesThatLeaveItsFolder) {
  Write(Path("secret.txt"), "secret");
  const std::string names[] = {"..\\secret.txt", "../secret.txt", "sub/../../secret.txt", Path("secret.txt"),
                               "\\secret.txt", "C:\\secret.txt", "C:secret.txt"};
  for (const auto& list : {"packagefile", "copyfile"}) {
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(list) + " " + name);
      const std::string folder = TitleFolder(InstallTxt({"headerid=TVL21", "installfolder=Game", "targetfile=g.tvp",
                                                          "tavloid=T1", "packageid=P1", "title=T",
                                                          std::string(list) + "(0)=" + name}));
      std::filesystem::create_directories(folder + "/sub");
      const auto pack = RunProgram({kBin + "/tvpack", "-o", Path("out.tvi"), folder});
      EXPECT_EQ(pack.status, 1) << pack.output;
      EXPECT_NE(pack.output.find("leaves the folder"), std::string::npos) << pack.output;
      EXPECT_FALSE(Exists(Path("out.tvi")));
    }
  }
}

TEST_F(ProgramTest, OptionsAndHelp) {
  const auto help = RunProgram({kBin + "/TavloDesk", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--unattended"), std::string::npos);
  EXPECT_EQ(RunProgram({kBin + "/TavloDesk", "--version"}).status, 0);
  EXPECT_EQ(RunProgram({kBin + "/TavloDesk", "--bogus"}).status, 2);
  EXPECT_EQ(RunProgram({kBin + "/TavloDesk", "--root"}).status, 2);
  EXPECT_EQ(RunProgram({kBin + "/tvpack"}).status, 2);
}

}  // namespace
}  // namespace tavlo::test
