// Runs the player program the way users and the desktop start it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The status stays -1 unless the command line exits normally, and out holds standard output and
// standard error together.
struct Result {
  int status = -1;
  std::string out;
};

// A file that cannot be opened gives an empty string, so a missing trace shows up as a failed
// comparison, not as an error here.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A single quote cannot be escaped inside single quotes, so it closes the text, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line in `folder` with a private configuration folder.
Result RunIn(const fs::path& folder, const std::string& command) {
  // The command is pasted in unquoted so that it can carry options; callers quote their own paths.
  // A hanging player is ended by timeout after 60 seconds and shows as a failing status.
  const std::string line = "cd " + Quote(folder.string()) + " && XDG_CONFIG_HOME=" +
                           Quote((folder / "config").string()) +
                           " QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy timeout 60 " +
                           command + " > out.txt 2>&1";
  Result r;
  const int raw = std::system(line.c_str());
  // std::system returns a wait status, not the exit code, so the code has to be taken out of it.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadText(folder / "out.txt");
  return r;
}

class TavloRunTest : public ::testing::Test {
 protected:
  // The lines land inside the start page, and the text must end with a newline, or the page's end
  // tag would join the last line.
  void WriteScript(const fs::path& path, const std::string& utf8Lines) {
    std::string text = "///\n<Head=\"Tavlo\">\n<Head End>\n<Book=\"スタートブック\">\n"
                       "<Page=\"スタートページ\">\n" + utf8Lines + "<Page End>\n<Book End>\n";
    std::string cp932;
    // Carriage returns are added after the conversion, byte by byte. That works because a newline
    // byte cannot be the second half of a CP932 character.
    for (char c : tavlo::platform::Sj(text)) {
      if (c == '\n') cp932 += '\r';
      cp932 += c;
    }
    std::ofstream(path, std::ios::binary) << cp932;
  }

  std::string Player() const { return std::string(TAVLO_BIN_DIR) + "/TavloRun"; }
  const tavlo::test::TempDir folder{"tavlo-run"};
  // Built from folder, so it must stay declared after it.
  const fs::path dir = folder.Path();
};

}  // namespace

TEST_F(TavloRunTest, HelpVersionAndUsageErrors) {
  Result help = RunIn(dir, Player() + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: TavloRun"), std::string::npos);
  Result version = RunIn(dir, Player() + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("TavloRun"), std::string::npos);
  // An unknown option, a bad value, an option without its value and two titles at once. The
  // leading blank separates each from the program's path.
  for (const char* bad : {" --bogus", " --autoplay=x", " --trace", " a.tvs b.tvs"}) {
    Result r = RunIn(dir, Player() + bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << bad;
  }
}

TEST_F(TavloRunTest, ScriptRunsItsLinesInOrderAndEndsAtThePageEnd) {
  WriteScript(dir / "t.tvs", "// start\nMsgDlg \"一\",0,None\nPageJump スタートブック,p2\n");
  // PageJump leaves the start page for p2, which does not exist: the player ends.
  Result r = RunIn(dir, Player() + " --unattended --trace trace.txt t.tvs");
  EXPECT_EQ(r.status, 0) << r.out;
  // The whole trace is compared, so an extra or misplaced event fails too. The comment line is
  // traced like a command, and the message follows the line that shows it.
  EXPECT_EQ(ReadText(dir / "trace.txt"),
            "LINE\tスタートブック/スタートページ:0\theld\t// start\n"
            "LINE\tスタートブック/スタートページ:1\theld\tMsgDlg \"一\",0,None\n"
            "MSG\t一\n"
            "LINE\tスタートブック/スタートページ:2\theld\tPageJump スタートブック,p2\n"
            "END\tpage-end\n");
}

TEST_F(TavloRunTest, MissingTitleIsReportedWithAFailureStatus) {
  Result r = RunIn(dir, Player() + " --unattended --trace trace.txt missing.tvs");
  EXPECT_NE(r.status, 0);
  const std::string trace = ReadText(dir / "trace.txt");
  // The trace writes the line break in the box text as a backslash and an n, which keeps the event
  // on one line.
  EXPECT_NE(trace.find("BOX\terror\tmissing.tvsが見つかりません\\nTavloプレーヤーを終了します\tOK"),
            std::string::npos) << trace;
  EXPECT_NE(trace.find("END\topen-failed"), std::string::npos);
}

TEST_F(TavloRunTest, WithoutArgumentsOpensThePackageNamedLikeTheProgram) {
  fs::create_directories(dir / "prog");
  // The copy's new name is what matters: started as Story, the program looks for Story.tvp. It
  // runs from the parent folder, so the package has to be found beside the program and not in the
  // working folder.
  fs::copy_file(Player(), dir / "prog" / "Story");
  WriteScript(dir / "Tavlo.tvs", "MsgDlg \"packed\",0,None\n");
  const std::string pack = std::string(TAVLO_BIN_DIR) + "/tvlink create " +
                           Quote((dir / "prog" / "Story.tvp").string()) +
                           " --signature TVL21TST --compress " + Quote((dir / "Tavlo.tvs").string());
  ASSERT_EQ(RunIn(dir, pack).status, 0);
  Result r = RunIn(dir, (dir / "prog" / "Story").string() + " --unattended --trace trace.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(ReadText(dir / "trace.txt").find("MSG\tpacked"), std::string::npos);
  // The title's settings file lands beside the package.
  EXPECT_TRUE(fs::exists(dir / "prog" / "Story.ini"));
}
