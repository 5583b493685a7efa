// The player on packed titles whose members are damaged: a damaged script
// ends it with a box and a failure status, a damaged picture gives the
// picture box.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Cp932.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using tavlo::test::ReadBytes;
using tavlo::test::WriteBytes;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int RunIn(const fs::path& folder, const std::string& command) {
  const std::string line = "cd " + Quote(folder.string()) + " && XDG_CONFIG_HOME=" +
                           Quote((folder / "config").string()) +
                           " QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy timeout 60 " + command +
                           " > out.txt 2>&1";
  const int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The script is the first member and the picture the last.
std::string MakeTitle(const fs::path& dir, bool compress, const std::string& headLines = "") {
  std::string script;
  for (char c : tavlo::platform::Sj("///\n<Head=\"Tavlo\">\n" + headLines + "<Head End>\n<Book=\"スタートブック\">\n<Page=\"スタートページ\">\n"
                          "Graphic pic.bmp,0,0,0,1,None\nMsgDlg \"after\",0,None\n<Page End>\n<Book End>\n")) {
    if (c == '\n') script += '\r';
    script += c;
  }
  WriteBytes(dir / "Tavlo.tvs", script);
  fs::copy_file(std::string(TAVLO_TESTDATA) + "/bmp/rgb24.bmp", dir / "pic.bmp");
  const std::string command = std::string(TAVLO_BIN_DIR) + "/tvlink create t.tvp --signature TVL21 " +
                              (compress ? "--compress " : "") + "Tavlo.tvs pic.bmp";
  EXPECT_EQ(RunIn(dir, command), 0);
  return ReadBytes(dir / "t.tvp");
}

class DamagedTitleRun : public ::testing::Test {
 protected:
  std::string Play() { return std::string(TAVLO_BIN_DIR) + "/TavloRun --unattended --trace trace.txt t.tvp"; }
  const tavlo::test::TempDir folder{"tavlo-damaged"};
  const fs::path dir = folder.Path();
};

TEST_F(DamagedTitleRun, DamagedScriptEndsThePlayerWithAFailure) {
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    fs::remove_all(dir / "t.tvp");
    fs::remove(dir / "pic.bmp");
    std::string bytes = MakeTitle(dir, compress);
    // Entry 0's size: far more than the file holds.
    bytes[268 + 268 + 3] = 0x40;
    WriteBytes(dir / "t.tvp", bytes);
    EXPECT_EQ(RunIn(dir, Play()), 1) << ReadBytes(dir / "out.txt");
    const std::string trace = ReadBytes(dir / "trace.txt");
    EXPECT_NE(trace.find("BOX\terror\tt.tvpは壊れています\\nTavloプレーヤーを終了します\tOK"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("END\topen-failed"), std::string::npos) << trace;
    // Told once: the early look at the title for its opening picture is quiet.
    const std::string out = ReadBytes(dir / "out.txt");
    const std::string told = "[error] ";
    EXPECT_NE(out.find(told), std::string::npos) << out;
    EXPECT_EQ(out.find(told), out.rfind(told)) << out;
  }
}

TEST_F(DamagedTitleRun, DamagedPictureGivesThePictureBox) {
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "stored");
    fs::remove_all(dir / "t.tvp");
    fs::remove(dir / "pic.bmp");
    std::string bytes = MakeTitle(dir, compress);
    bytes.resize(bytes.size() - 10);
    WriteBytes(dir / "t.tvp", bytes);
    RunIn(dir, Play());
    const std::string trace = ReadBytes(dir / "trace.txt");
    EXPECT_NE(trace.find("BOX\terror\t画像ファイル「pic.bmp」の読み込みに失敗しました"), std::string::npos) << trace;
  }
}

// The opening picture is told of once, at its place in the start-up,
// before the first line; the line drawing it again tells again.
TEST_F(DamagedTitleRun, DamagedOpeningPictureIsToldOnceBeforeTheFirstLine) {
  std::string bytes = MakeTitle(dir, true, "Opening=pic.bmp\n");
  bytes[bytes.size() - 7000] ^= 0x55;  // inside the picture's compressed bits
  WriteBytes(dir / "t.tvp", bytes);
  RunIn(dir, Play());
  const std::string trace = ReadBytes(dir / "trace.txt");
  const size_t firstLine = trace.find("LINE\t");
  ASSERT_NE(firstLine, std::string::npos) << trace;
  const std::string box = "BOX\terror\tzlib decompress fail";
  const size_t first = trace.find(box);
  ASSERT_LT(first, firstLine) << trace;
  EXPECT_EQ(trace.find(box, first + 1), trace.find(box, firstLine)) << trace;
  EXPECT_NE(trace.find(box, firstLine), std::string::npos) << trace;
}

// A small packed title whose script expands past what a document may hold
// is refused with the document's box while the expansion is still bounded.
TEST_F(DamagedTitleRun, ScriptThatExpandsPastTheLimitIsRefused) {
  std::string script = tavlo::platform::Sj("///\r\n<Head=\"Tavlo\">\r\n<Head End>\r\n");
  script.resize(size_t{40} << 20, '\n');
  WriteBytes(dir / "Tavlo.tvs", script);
  ASSERT_EQ(RunIn(dir, std::string(TAVLO_BIN_DIR) + "/tvlink create t.tvp --signature TVL21 --compress Tavlo.tvs"), 0);
  fs::remove(dir / "Tavlo.tvs");
  ASSERT_LT(fs::file_size(dir / "t.tvp"), size_t{1} << 20);
  EXPECT_EQ(RunIn(dir, Play()), 1) << ReadBytes(dir / "out.txt");
  const std::string trace = ReadBytes(dir / "trace.txt");
  EXPECT_NE(trace.find("BOX\terror\tファイルが大きすぎます"), std::string::npos) << trace;
  EXPECT_NE(trace.find("END\topen-failed"), std::string::npos) << trace;
}

}  // namespace
