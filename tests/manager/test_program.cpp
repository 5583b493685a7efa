// TavloDesk and tvpack as programs: a package made by tvpack installed from
// the command line, and the exit status.
#include "tests/manager/MgrTestUtil.h"
#include "tests/manager/ToolRun.h"

namespace tavlo::test {
namespace {

// Runs the built programs as child processes and judges them by exit status, printed output and
// the files they leave. The usual path is a source folder written by TitleFolder, packed by tvpack
// and then installed by Desk into the test's own manager folder. The expected statuses are 0 for
// success, 1 for work that failed or was refused and 2 for a bad command line. The last test goes
// through the desktop's own tools and is skipped where they are absent.
const std::string kBin = TAVLO_BIN_DIR;

class ProgramTest : public MgrTest {
 protected:
  // A title folder with install.txt and its files.
  std::string TitleFolder(const std::string& settings) {
    // The same folder is used on each call and its four files are written anew, so a loop can call
    // this again with other settings.
    const std::string folder = Path("src");
    Write(folder + "/install.txt", settings);
    Write(folder + "/Tavlo.tvs", "script");
    Write(folder + "/pic.bmp", std::string(3000, 'q'));
    Write(folder + "/readme.txt", "read me");
    return folder;
  }
  // --root keeps the run inside the test's manager folder, and --unattended lets it finish with
  // nobody there to answer.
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
  EXPECT_EQ(compressed->second, linkage::kLinkageCompressed);
  // A zero flag means stored as it is: readme.txt stays unpacked although --compress was given.
  EXPECT_EQ(Stored(Path("game.tvi"), "readme.txt")->second, 0u);

  const auto run = Desk(Path("game.tvi"));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Expanded(Mgr("Game/game.tvp"), "pic.bmp"), std::string(3000, 'q'));
  EXPECT_EQ(Read(Mgr("Game/readme.txt")), "read me");
  EXPECT_NE(Read(Mgr("Tavlos.ini")).find("T1"), std::string::npos);
}

TEST_F(ProgramTest, FailedInstallationGivesNonZeroStatus) {
  const std::string folder = TitleFolder(BaseSettings());
  // The settings still name readme.txt, so tvpack must refuse, and it must not leave a partial
  // package behind.
  std::filesystem::remove(folder + "/readme.txt");
  const auto pack = RunProgram({kBin + "/tvpack", "-o", Path("bad.tvi"), folder});
  EXPECT_NE(pack.status, 0);
  EXPECT_FALSE(Exists(Path("bad.tvi")));

  // Written by the test helper, because tvpack itself would not make a package with members
  // missing.
  MakePackage(Path("bad.tvi"), {{"install.txt", BaseSettings()}, {"Tavlo.tvs", "s"}});
  const auto run = Desk(Path("bad.tvi"));
  EXPECT_EQ(run.status, 1);
  // The message is held as CP932 but the program prints UTF-8, so the text is converted before the
  // search.
  EXPECT_NE(run.output.find(platform::Cp932ToUtf8(platform::Sj("インストールパッケージが破損しています"))), std::string::npos) << run.output;
  EXPECT_FALSE(Exists(Mgr("Game/game.tvp")));
  EXPECT_EQ(Desk(Path("missing.tvi")).status, 1);
  // Starting without a package is not an error.
  EXPECT_EQ(RunProgram({kBin + "/TavloDesk", "--unattended", "--root", Mgr()}).status, 0);
}

TEST_F(ProgramTest, UpdatePackageLeavesOutMembersItDoesNotHave) {
  const std::string folder = Path("upd");
  Write(folder + "/install.txt",
        InstallTxt({"headerid=TVL21", "tavloid=T1", "packageid=U", "targetfile=game.tvp", "updateflag=1",
                    "updateid(0)=TVL21", "packagefile(0)=Tavlo.tvs", "packagefile(1)=pic.bmp"}));
  Write(folder + "/Tavlo.tvs", "new script");
  // Without -o the package lands beside the folder under its name; updateflag=1 gives the ending,
  // so upd becomes upd.tvu. The missing pic.bmp is tolerated here, while a full package with a
  // missing file is refused.
  const auto pack = RunProgram({kBin + "/tvpack", folder});
  ASSERT_EQ(pack.status, 0) << pack.output;
  EXPECT_TRUE(Stored(Path("upd.tvu"), "Tavlo.tvs"));
  EXPECT_FALSE(Stored(Path("upd.tvu"), "pic.bmp"));
}

TEST_F(ProgramTest, TvpackRefusesNamesThatLeaveItsFolder) {
  // The file really exists, so a refusal cannot be put down to a missing file.
  Write(Path("secret.txt"), "secret");
  const std::string names[] = {"..\\secret.txt", "../secret.txt", "sub/../../secret.txt", Path("secret.txt"),
                               "\\secret.txt", "C:\\secret.txt", "C:secret.txt"};
  for (const auto& list : {"packagefile", "copyfile"}) {
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(list) + " " + name);
      const std::string folder = TitleFolder(InstallTxt({"headerid=TVL21", "installfolder=Game", "targetfile=g.tvp",
                                                          "tavloid=T1", "packageid=P1", "title=T",
                                                          std::string(list) + "(0)=" + name}));
      // Lets sub/../../secret.txt resolve on disk: up from sub to src, then up once more to the
      // folder that holds secret.txt.
      std::filesystem::create_directories(folder + "/sub");
      const auto pack = RunProgram({kBin + "/tvpack", "-o", Path("out.tvi"), folder});
      EXPECT_EQ(pack.status, 1) << pack.output;
      // Status 1 alone could come from some other failure, so the reason is checked as well.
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

// The first start registers the file types; a title then opens from the
// file manager through the generic xdg-open (no desktop of its own), which
// takes the first word of the handler's Exec as the program.
TEST_F(ProgramTest, ARegisteredScriptOpensThroughTheGenericXdgOpen) {
  for (const char* tool : {"xdg-open", "xdg-mime", "mimetype", "update-mime-database"})
    if (!ToolAvailable(tool)) GTEST_SKIP() << tool << " is not installed";
  // A start without a package, only for its side effect of registering the file types.
  const auto first = RunProgram({kBin + "/TavloDesk", "--unattended", "--root", Mgr()});
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_TRUE(Exists(Path("data/applications/tavlo-tavlorun.desktop"))) << first.output;

  std::string script;
  for (const char c : platform::Sj("///\n<Head=\"Tavlo\">\n<Head End>\n<Book=\"本\">\n<Page=\"始め\">\n<Page End>\n<Book End>\n")) {
    // Turns each line end into CR LF. Going byte by byte is fine in CP932, where the second byte
    // of a character is 0x40 or above and so cannot be a newline.
    if (c == '\n') script += '\r';
    script += c;
  }
  Write(Path("title/story.tvs"), script);
  const std::string trace = Path("trace.txt");
  // These variables would make xdg-open choose the opener of a particular desktop instead of its
  // generic path.
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
    ::unsetenv(name);
  // A display name makes xdg-open look for a handler; the player itself runs offscreen.
  ::setenv("DISPLAY", ":tavlo-no-display", 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("TAVLO_TRACE", trace.c_str(), 1);
  const auto open = RunProgram({"xdg-open", Path("title/story.tvs")});
  ::unsetenv("TAVLO_TRACE");
  ::unsetenv("DISPLAY");
  EXPECT_EQ(open.status, 0) << open.output;
  // The trace is the proof that the player ran the script; the status of xdg-open only speaks for
  // the launch.
  EXPECT_NE(Read(trace).find("END"), std::string::npos) << open.output;
}

}  // namespace
}  // namespace tavlo::test
