// The player on a desktop as a new user meets it: boxes answered while no
// player window is active, the hover state under a pointer that does not
// move, the count-down in the snapshots, and the menu's document opened
// from a title started by a relative path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2e.h"

namespace tavlo::e2e {
namespace {

const std::string kTitleDir = E2E_TITLE_DIR;
constexpr int kPatience = 20000;  // ms; only a hung player takes this long

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

// A title written from UTF-8 lines as the player reads it: CP932, CRLF.
void WriteTitle(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << ToCp932(line) << "\r\n";
}

std::vector<std::string> Head(const std::string& caption, const std::vector<std::string>& more = {}) {
  std::vector<std::string> lines{"/// " + caption, "<Head=\"Tavlo\">", "FileType=TVL21", "CmdVer=16",
                                 "Title=" + caption, "StartBook=本", "StartPage=始め"};
  lines.insert(lines.end(), more.begin(), more.end());
  lines.push_back("<Head End>");
  return lines;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Visible windows with this exact caption.
std::vector<unsigned long> WindowsNamed(const std::string& caption) {
  std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"}));
  std::vector<unsigned long> found;
  for (unsigned long id = 0; ids >> id;) found.push_back(id);
  return found;
}

// A box: a visible window with the caption that is not `except`.
unsigned long WaitForBox(const std::string& caption, unsigned long except) {
  for (int waited = 0; waited <= kPatience; waited += 100) {
    for (unsigned long id : WindowsNamed(caption))
      if (id != except) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

std::string WaitForPicture(int x, int y, int w, int h, const QImage& picture, int px, int py) {
  return e2e::WaitForPicture(x, y, w, h, picture, px, py, kPatience);
}

// The environment variable set for the players started while it lives.
struct ScopedEnv {
  ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(name_); }
  const char* name_;
};

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override { trace = work.Path() + "/trace.txt"; }

  int Expect(const std::vector<std::string>& prefix, int after = 0) {
    const int at = WaitForTrace(trace, prefix, kPatience, static_cast<size_t>(after));
    EXPECT_GE(at, 0) << "the trace never showed " << prefix[0] << " " << prefix.back();
    return at;
  }

  // Ends the title from its last key wait and checks how it ended.
  void EndsAtThePageEnd(Player& player, unsigned long main) {
    Settle();
    Focus(main);
    Key("Return");
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_EQ(player.ExitCode(), 0);
    const auto lines = ReadTrace(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::vector<std::string>{"END", "page-end"}));
  }

  TempFolder work;
  std::string trace;
};

// Answered while no player window is active (nothing was clicked yet), a
// warning box and the text-input box let the script go on.
TEST_F(Desktop, BoxesAnsweredWhileNoPlayerWindowIsActiveLetTheScriptGoOn) {
  WriteTitle(work.Path() + "/t.tvs",
             Concat(Head("Tavlo Boxes", {}), {"<Head=\"StringFlag\">", "名前=なし", "<Head End>",
                                              "<Book=\"本\">", "<Page=\"始め\">",
                                              "Music \"none.mid\",0",
                                              "StrInput \"E2E Input\",\"Name?\",$名前$",
                                              "StrInput \"E2E Again\",\"Name?\",$名前$",
                                              "MsgDlg \"name=&名前&\",0,KeyWait,Normal,0,1,1",
                                              "<Page End>", "<Book End>"}));
  Player player(work.Path(), {"--trace", trace, "t.tvs"});
  const unsigned long main = WaitForWindow("Tavlo Boxes", kPatience);
  ASSERT_NE(main, 0u);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(WindowGeometry(main, x, y, w, h));
  unsigned long box = 0;
  // The main window and the box share the caption; the box is the other one.
  for (int waited = 0; waited <= kPatience && !box; waited += 100) {
    for (unsigned long id : WindowsNamed("Tavlo Boxes")) {
      int bx = 0, by = 0, bw = 0, bh = 0;
      if (WindowGeometry(id, bx, by, bw, bh) && (bw != 640 || bh != 480)) box = id;
    }
    if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(box, 0u) << "no warning box for the missing music";
  Settle();
  Focus(box);
  Key("Escape");
  const int warned = Expect({"BOX", "warning"});
  ASSERT_GE(warned, 0);

  // Cancelled: the name stays and the script goes on to the next box.
  const unsigned long input = WaitForWindow("E2E Input", kPatience);
  ASSERT_NE(input, 0u);
  Settle();
  Focus(input);
  Key("Escape");
  const unsigned long again = WaitForWindow("E2E Again", kPatience);
  ASSERT_NE(again, 0u) << "the script did not go on after the cancelled input box";
  Settle();
  Focus(again);
  Key("ctrl+a");
  Type("Kai");
  Key("Return");
  ASSERT_GE(Expect({"MSG", "name=Kai"}, warned), 0);
  for (const auto& line : ReadTrace(trace)) EXPECT_NE(line, (std::vector<std::string>{"END", "closed"}));
  EndsAtThePageEnd(player, main);
}

// Clickable areas that appear under a pointer that does not move show
// their hover picture at once.
TEST_F(Desktop, AnAreaUnderAStillPointerShowsItsHoverPicture) {
  e2e::Run({"cp", kTitleDir + "/button_red.bmp", work.Path() + "/"});
  const QImage red = LoadPicture(kTitleDir + "/button_red.bmp");
  ASSERT_FALSE(red.isNull());
  WriteTitle(work.Path() + "/t.tvs",
             Concat(Head("Tavlo Hover"), {"<Book=\"本\">", "<Page=\"始め\">",
                                          "MsgDlg \"wait\",0,KeyWait,Normal,0,1,1",
                                          "ClickAble 本,押した,button_red.bmp,3,1,1,0,\"/POS:100,100,220,139\"",
                                          "MouseClick 1", "<Page End>", "<Page=\"押した\">",
                                          "MsgDlg \"pressed\",0,KeyWait,Normal,0,1,1", "<Page End>",
                                          "<Book End>"}));
  Player player(work.Path(), {"--trace", trace, "t.tvs"});
  const unsigned long main = WaitForWindow("Tavlo Hover", kPatience);
  ASSERT_NE(main, 0u);
  int mx = 0, my = 0, w = 0, h = 0;
  ASSERT_TRUE(WindowGeometry(main, mx, my, w, h));
  ASSERT_GE(Expect({"MSG", "wait"}), 0);
  // The pointer rests where the area will appear; a key goes on.
  MouseMove(mx + 160, my + 120);
  Settle();
  Focus(main);
  Key("Return");
  ASSERT_GE(Expect({"LINE", "本/始め:2"}), 0);
  EXPECT_EQ(WaitForPicture(mx + 100, my + 100, 120, 40, red, 0, 40), "") << "no hover picture";
  Click(1);
  ASSERT_GE(Expect({"MSG", "pressed"}), 0);
  EndsAtThePageEnd(player, main);
}

// The snapshot of a count-down wait shows the count-down's face, not the
// white of a window not drawn yet.
TEST_F(Desktop, TheCountDownSnapshotShowsItsFace) {
  WriteTitle(work.Path() + "/t.tvs", Concat(Head("Tavlo Timer"), {"<Book=\"本\">", "<Page=\"始め\">",
                                                                 "MouseClick 0,\"/TIME:2\"",
                                                                 "<Page End>", "<Book End>"}));
  const std::string snapshots = work.Path() + "/snapshots";
  Player player(work.Path(), {"--trace", trace, "--snapshot-dir", snapshots, "t.tvs"});
  ASSERT_TRUE(player.WaitForExit(kPatience));
  EXPECT_EQ(player.ExitCode(), 0);
  bool found = false;
  for (const SnapshotSet& set : ReadSnapshots(snapshots)) {
    const auto timer = set.find(-1);
    if (timer == set.end()) continue;
    found = true;
    const QImage shot = LoadPicture(timer->second);
    ASSERT_FALSE(shot.isNull());
    long face = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == 0x808080) ++face;
    // The grey face around the ring covers about a third of the picture.
    EXPECT_GT(face, shot.width() * shot.height() / 5) << timer->second;
  }
  EXPECT_TRUE(found) << "no snapshot of the count-down";
}

// The document of a title started as "sub/t.tvs" is handed to the
// desktop by its absolute path; an opener that fails is reported.
TEST_F(Desktop, TheDocumentOfATitleStartedByARelativePathOpens) {
  e2e::Run({"mkdir", "-p", work.Path() + "/sub"});
  WriteTitle(work.Path() + "/sub/t.tvs",
             Concat(Head("Tavlo Document", {"Document=doc.txt"}),
                    {"<Head=\"Menu\">", "Save=0", "Load=0", "<Head End>", "<Book=\"本\">",
                     "<Page=\"始め\">", "MsgDlg \"first\",0,KeyWait,Normal,0,1,1",
                     "MsgDlg \"second\",0,KeyWait,Normal,0,1,1", "<Page End>", "<Book End>"}));
  { std::ofstream(work.Path() + "/sub/doc.txt") << "document\n"; }
  const std::string record = work.Path() + "/opened.txt";
  const std::string opener = work.Path() + "/opener.sh";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\n{ printf 'arg=%s\\n' \"$@\"; printf 'cwd=%s\\n' \"$(pwd)\"; } > '" << record
           << ".tmp'\nmv '" << record << ".tmp' '" << record << "'\n"
           << "[ -z \"$FAIL_OPEN\" ]\n";
  }
  e2e::Run({"chmod", "+x", opener});
  const ScopedEnv useOpener("TAVLO_OPENER", opener);

  // The menu's first item is the document (saving and loading are hidden).
  auto openDocument = [&](unsigned long main) {
    int mx = 0, my = 0, w = 0, h = 0;
    ASSERT_TRUE(WindowGeometry(main, mx, my, w, h));
    Settle();
    ASSERT_TRUE(OpenPopupMenu(mx + 300, my + 300, kPatience)) << "no menu";
    Key("Down");
    Key("Return");
  };

  {
    Player player(work.Path(), {"--trace", trace, "sub/t.tvs"});
    const unsigned long main = WaitForWindow("Tavlo Document", kPatience);
    ASSERT_NE(main, 0u);
    ASSERT_GE(Expect({"MSG", "first"}), 0);
    openDocument(main);
    for (int waited = 0; waited < kPatience && ReadFileBytes(record).empty(); waited += 100)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFileBytes(record), "arg=" + work.Path() + "/sub/doc.txt\ncwd=" + work.Path() + "/sub\n");
    Settle();
    Focus(main);
    Key("Return");
    ASSERT_GE(Expect({"MSG", "second"}), 0);
    EndsAtThePageEnd(player, main);
  }

  // The opener fails: a box says so, and the script goes on.
  e2e::Run({"rm", "-f", record, trace});
  const ScopedEnv failing("FAIL_OPEN", "1");
  Player player(work.Path(), {"--trace", trace, "sub/t.tvs"});
  const unsigned long main = WaitForWindow("Tavlo Document", kPatience);
  ASSERT_NE(main, 0u);
  ASSERT_GE(Expect({"MSG", "first"}), 0);
  openDocument(main);
  const unsigned long box = WaitForBox("Tavlo Document", main);
  ASSERT_NE(box, 0u) << "no box for the document that did not open";
  Settle();
  Focus(box);
  Key("Return");
  ASSERT_GE(Expect({"BOX", "warning", "ドキュメントファイルを開けませんでした"}), 0);
  Settle();
  Focus(main);
  Key("Return");
  ASSERT_GE(Expect({"MSG", "second"}), 0);
  EndsAtThePageEnd(player, main);
}

}  // namespace
}  // namespace tavlo::e2e
