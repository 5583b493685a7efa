// A small title played with real input on a real X server: clicks, Space
// and Enter, the text-input box, the clickable area's hover picture, the
// window menu's save and load with the slot dialogs, and a choice.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/E2e.h"

namespace tavlo::e2e {
namespace {

const std::string kTitleDir = E2E_TITLE_DIR;
constexpr int kPatience = 20000;  // ms; only a hung player takes this long

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

std::string WaitForPicture(int x, int y, int w, int h, const QImage& picture, int px, int py) {
  return e2e::WaitForPicture(x, y, w, h, picture, px, py, kPatience);
}

// Number of dark pixels (text written in black) in a block of the screen.
long DarkPixels(int x, int y, int w, int h) {
  const QImage shot = Grab(x, y, w, h);
  long dark = 0;
  for (int j = 0; j < shot.height(); ++j)
    for (int i = 0; i < shot.width(); ++i)
      if (qGray(shot.pixel(i, j)) < 96) ++dark;
  return dark;
}

class Interactive : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"E2E.tvs", "garden.bmp", "night.bmp", "button_red.bmp"})
      e2e::Run({"cp", kTitleDir + "/" + file, work.Path() + "/"});
    trace = work.Path() + "/trace.txt";
    garden = LoadPicture(kTitleDir + "/garden.bmp");
    night = LoadPicture(kTitleDir + "/night.bmp");
    red = LoadPicture(kTitleDir + "/button_red.bmp");
  }

  // Waits for a trace line after `after`; fails the test when none comes.
  int Expect(const std::vector<std::string>& prefix, int after = 0) {
    const int at = WaitForTrace(trace, prefix, kPatience, static_cast<size_t>(after));
    EXPECT_GE(at, 0) << "the trace never showed " << prefix[0] << " " << prefix.back();
    return at;
  }

  // Right click in MainWindow, then the menu item `downs` steps down.
  void MenuItem(int downs) {
    ASSERT_TRUE(OpenPopupMenu(mx + 300, my + 300, kPatience)) << "no menu";
    for (int i = 0; i < downs; ++i) Key("Down");
    Key("Return");
  }

  // Double click on the first slot of the save or load list.
  void PickFirstSlot(const std::string& caption) {
    const unsigned long dialog = WaitForWindow(caption, kPatience);
    ASSERT_NE(dialog, 0u) << caption;
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WindowGeometry(dialog, x, y, w, h));
    MouseMove(x + 40, y + 9);
    DoubleClick(1);
  }

  TempFolder work;
  std::string trace;
  QImage garden, night, red;
  int mx = 0, my = 0;
};

TEST_F(Interactive, ClicksKeysDialogsSaveLoadAndAChoice) {
  ASSERT_FALSE(garden.isNull() || night.isNull() || red.isNull());
  Player player(work.Path(), {"--trace", trace, "E2E.tvs"});
  const unsigned long main = WaitForWindow("Tavlo E2E", kPatience);
  ASSERT_NE(main, 0u);
  int w = 0, h = 0;
  ASSERT_TRUE(WindowGeometry(main, mx, my, w, h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);

  // A left click ends the first key wait.
  ASSERT_GE(Expect({"MSG", "click"}), 0);
  EXPECT_EQ(WaitForPicture(mx, my, 640, 480, garden, 0, 0), "");
  Settle();
  MouseMove(mx + 320, my + 240);
  Click(1);

  // LeftTo ends on the night picture, exactly; Space goes on.
  ASSERT_GE(Expect({"MSG", "space"}), 0);
  EXPECT_EQ(WaitForPicture(mx, my, 640, 480, night, 0, 0), "");
  Settle();
  Focus(main);
  Key("space");

  // Square ends on the garden; Enter goes on. The key is still down when
  // the text-input box comes up, so the box takes its release.
  ASSERT_GE(Expect({"MSG", "enter"}), 0);
  EXPECT_EQ(WaitForPicture(mx, my, 640, 480, garden, 0, 0), "");
  Settle();
  Focus(main);
  KeyDown("Return");
  const unsigned long input = WaitForWindow("E2E Input", kPatience);
  KeyUp("Return");
  ASSERT_NE(input, 0u);
  Focus(input);
  Key("ctrl+a");
  Type("Kai");
  Key("Return");
  const int named = Expect({"MSG", "name=Kai"});
  ASSERT_GE(named, 0);
  const unsigned long message = WaitForWindow("E2E Message", kPatience);
  ASSERT_NE(message, 0u);
  int tx = 0, ty = 0, tw = 0, th = 0;
  ASSERT_TRUE(WindowGeometry(message, tx, ty, tw, th));
  Settle();
  EXPECT_GT(DarkPixels(tx, ty, tw, th), 20) << "the message is not written";

  // Save through the window menu into the first slot.
  MenuItem(1);
  PickFirstSlot("セーブリスト");
  ASSERT_GE(Expect({"SAVE", "SaveData0"}, named), 0);
  const std::string sav = ReadFileBytes(work.Path() + "/E2E.sav");
  EXPECT_NE(sav.find("<Book=\"SaveData0\">"), std::string::npos);
  EXPECT_NE(sav.find(ToCp932("SaveData0=始め")), std::string::npos);
  EXPECT_NE(sav.find(ToCp932("名前=Kai")), std::string::npos);

  // On to the clickable area: normal state, then the hover state.
  Settle();
  MouseMove(mx + 320, my + 400);
  Click(1);
  const int waiting = Expect({"LINE", "本/始め:11"}, named);
  ASSERT_GE(waiting, 0);
  EXPECT_EQ(WaitForPicture(mx + 100, my + 100, 120, 40, red, 0, 0), "");
  EXPECT_EQ(DescribeDifferences(Grab(mx, my, 640, 100), 0, 0, garden, 0, 0, 640, 100), "");
  MouseMove(mx + 160, my + 120);
  EXPECT_EQ(WaitForPicture(mx + 100, my + 100, 120, 40, red, 0, 40), "") << "no hover picture";
  Click(1);
  const int counted = Expect({"MSG", "count=1 points=5"}, waiting);
  ASSERT_GE(counted, 0);

  // Load the slot: the script goes on after the saved message, the picture
  // is rebuilt and the area comes back.
  Settle();
  MenuItem(2);
  PickFirstSlot("ロードリスト");
  const int loaded = Expect({"LOAD", "SaveData0"}, counted);
  ASSERT_GE(loaded, 0);
  ASSERT_GE(Expect({"LINE", "本/始め:11"}, loaded), 0);
  EXPECT_EQ(WaitForPicture(mx + 100, my + 100, 120, 40, red, 0, 0), "");
  EXPECT_EQ(DescribeDifferences(Grab(mx, my, 640, 100), 0, 0, garden, 0, 0, 640, 100), "");
  MouseMove(mx + 150, my + 115);
  Click(1);
  // The save file's own counter survived the load; the points were reset and added again.
  const int again = Expect({"MSG", "count=2 points=5"}, loaded);
  ASSERT_GE(again, 0);
  Settle();
  Focus(main);
  Key("Return");

  // The choice: click the second line of the selection window.
  ASSERT_GE(Expect({"SELECT", "first"}, again), 0);
  const unsigned long select = WaitForWindow("E2E Select", kPatience);
  ASSERT_NE(select, 0u);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(WindowGeometry(select, sx, sy, sw, sh));
  Settle();
  const QImage choices = Grab(sx, sy, sw, sh);
  // Rows holding text: the second run of them is the second choice.
  int runs = 0, secondTop = -1, secondBottom = -1;
  bool inText = false;
  for (int y = 0; y < choices.height(); ++y) {
    bool dark = false;
    for (int x = 0; x < choices.width() && !dark; ++x) dark = qGray(choices.pixel(x, y)) < 96;
    if (dark && !inText && ++runs == 2) secondTop = y;
    if (!dark && inText && runs == 2 && secondBottom < 0) secondBottom = y;
    inText = dark;
  }
  ASSERT_GT(secondTop, 0) << "the choices are not drawn";
  if (secondBottom < 0) secondBottom = choices.height();
  MouseMove(sx + 12, sy + (secondTop + secondBottom) / 2);
  Click(1);
  ASSERT_GE(Expect({"MSG", "chose second"}, again), 0);
  Settle();
  MouseMove(mx + 320, my + 240);
  Click(1);

  // The page ends: so does the player.
  ASSERT_TRUE(player.WaitForExit(kPatience));
  EXPECT_EQ(player.ExitCode(), 0);
  const auto lines = ReadTrace(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (std::vector<std::string>{"END", "page-end"}));
  for (const auto& line : lines) EXPECT_NE(line[0], "BOX") << (line.size() > 2 ? line[2] : "");
}

}  // namespace
}  // namespace tavlo::e2e
