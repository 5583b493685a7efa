// The reader's own keys played with real input on a real X server: quick
// save and load, screenshots, the popup menu's reading section, and that none
// of them changes what the title writes or traces.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/E2e.h"

namespace tavlo::e2e {
namespace {

const std::string kTitleDir = E2E_TITLE_DIR;
constexpr int kPatience = 20000;  // ms; only a hung player takes this long

const char* const kAllMessages[] = {"m1 p=0", "m2 p=7", "m3 p=14", "m4 p=21", "m5",
                                   "m6",     "m7",     "m8",      "m9",      "m10"};

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

bool WaitForFile(const std::string& path, int timeoutMs) {
  return PollUntil([&] { return std::ifstream(path).good(); }, timeoutMs);
}

// The PNG files of a folder, waited for until there are `count` of them.
QStringList WaitForPngs(const std::string& folder, int count, int timeoutMs) {
  QStringList names;
  PollUntil([&] {
    names = QDir(QString::fromStdString(folder)).entryList({"*.png"}, QDir::Files, QDir::Name);
    return names.size() >= count;
  }, timeoutMs);
  return names;
}

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"Reader.tvs", "garden.bmp", "night.bmp"})
      e2e::Run({"cp", kTitleDir + "/" + file, work.Path() + "/"});
    trace = work.Path() + "/trace.txt";
    garden = LoadPicture(kTitleDir + "/garden.bmp");
    night = LoadPicture(kTitleDir + "/night.bmp");
  }

  int Expect(const std::vector<std::string>& prefix, int after = 0) {
    const int at = WaitForTrace(trace, prefix, kPatience, static_cast<size_t>(after));
    EXPECT_GE(at, 0) << "the trace never showed " << prefix[0] << " " << prefix.back();
    return at;
  }

  // Starts the title and finds MainWindow.
  void Start(std::unique_ptr<Player>& player) {
    player = std::make_unique<Player>(work.Path(), std::vector<std::string>{"--trace", trace, "Reader.tvs"});
    main = WaitForWindow("Tavlo Reader", kPatience);
    ASSERT_NE(main, 0u);
    int w = 0, h = 0;
    ASSERT_TRUE(WindowGeometry(main, mx, my, w, h));
  }

  // The auto-mode mark in MainWindow's top-right corner over the night picture.
  bool MarkShown() {
    return CountDifferences(Grab(mx + 540, my, 100, 40), 0, 0, night, 540, 0, 100, 40, 16) > 50;
  }
  bool WaitMark(bool shown) {
    return PollUntil([&] { return MarkShown() == shown; }, kPatience);
  }

  void Press(const std::string& key) {
    Settle();
    Focus(main);
    Key(key);
  }

  TempFolder work;
  std::string trace;
  QImage garden, night;
  unsigned long main = 0;
  int mx = 0, my = 0;
};

TEST_F(Reader, QuickSaveAndLoadRestorePageAndVariables) {
  ASSERT_FALSE(garden.isNull() || night.isNull());
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  const std::string quick = work.Path() + "/Reader.sav.quick";

  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("Return");
  const int second = Expect({"MSG", "m2 p=7"});
  ASSERT_GE(second, 0);
  Press("F5");
  ASSERT_TRUE(WaitForFile(quick, kPatience)) << "no quick slot file";
  // The notice shows in MainWindow's top-left corner, over the garden.
  long covered = 0;
  for (int waited = 0; waited <= kPatience && covered < 200; waited += 100) {
    covered = CountDifferences(Grab(mx, my, 160, 30), 0, 0, garden, 0, 0, 160, 30, 16);
    if (covered < 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(covered, 200) << "no notice";
  const std::string quickBytes = ReadFileBytes(quick);
  EXPECT_NE(quickBytes.find(ToCp932("<Book=\"QuickSave\">")), std::string::npos);
  EXPECT_NE(quickBytes.find(ToCp932("点=7")), std::string::npos);
  EXPECT_FALSE(std::ifstream(work.Path() + "/Reader.sav").good()) << "the title's save file was written";

  Press("Return");
  const int third = Expect({"MSG", "m3 p=14"}, second);
  ASSERT_GE(third, 0);
  Press("F9");
  const int loaded = Expect({"LOAD", "QuickSave"}, third);
  ASSERT_GE(loaded, 0);
  // The script goes on from the line after the saved message.
  ASSERT_GE(Expect({"LINE", "本/始め:5"}, loaded), 0);
  // The counter is the saved one: the next step adds to 7, not to 14.
  Press("Return");
  ASSERT_GE(Expect({"MSG", "m3 p=14"}, loaded), 0);
  EXPECT_EQ(ReadFileBytes(quick), quickBytes) << "a load wrote the quick slot";
  player->Kill();
}

TEST_F(Reader, ScreenshotGoesToThePicturesFolder) {
  ASSERT_FALSE(night.isNull());
  // The pictures folder named by the reader's user-dirs.dirs.
  e2e::Run({"mkdir", "-p", work.Path() + "/.config"});
  std::ofstream(work.Path() + "/.config/user-dirs.dirs")
      << "# written by the test\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("Return");
  Press("Return");
  ASSERT_GE(Expect({"MSG", "m3 p=14"}), 0);
  Press("F12");
  const std::string folder = work.Path() + "/Bilder/Tavlo";
  const QStringList shots = WaitForPngs(folder, 1, kPatience);
  ASSERT_EQ(shots.size(), 1);
  EXPECT_TRUE(shots[0].startsWith("Reader-")) << shots[0].toStdString();
  // Wait until the file is complete: the image reads and shows the night.
  QImage shot;
  for (int waited = 0; waited <= kPatience && shot.isNull(); waited += 100) {
    shot = LoadPicture(folder + "/" + shots[0].toStdString());
    if (shot.isNull()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(shot.isNull());
  // The message window below MainWindow lies in it at its place, as on the
  // screen, with black between.
  const unsigned long message = WaitForWindow("Reader Message", kPatience);
  ASSERT_NE(message, 0u);
  int qx = 0, qy = 0, qw = 0, qh = 0;
  ASSERT_TRUE(WindowGeometry(message, qx, qy, qw, qh));
  const int ox = qx - mx, oy = qy - my;  // a window manager's frame adds its border
  ASSERT_GE(ox, 0);
  ASSERT_GT(oy, 480);
  EXPECT_EQ(shot.size(), QSize(std::max(640, ox + qw), oy + qh));
  EXPECT_EQ(DescribeDifferences(shot, 0, 0, night, 0, 0, 640, 480), "");
  EXPECT_EQ(DescribeDifferences(shot, ox, oy, Grab(qx, qy, qw, qh), 0, 0, qw, qh, 8), "");
  for (const QPoint gap : {QPoint(10, (480 + oy) / 2), QPoint(ox + qw + 20, oy + qh / 2)})
    EXPECT_EQ(shot.pixel(gap), qRgb(0, 0, 0)) << gap.x() << "," << gap.y();
  // A second shot in the same second gets a name of its own.
  Press("F12");
  EXPECT_EQ(WaitForPngs(folder, 2, kPatience).size(), 2);
  player->Kill();
}

TEST_F(Reader, ReadingSectionOfThePopupMenuDoesWhatTheKeysDo) {
  // Auto mode that would wait for ten minutes: only its state is looked at.
  e2e::Run({"mkdir", "-p", work.Path() + "/.config/tavlo"});
  std::ofstream(work.Path() + "/.config/tavlo/reader.ini") << "AutoBaseMs=600000\n";
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  const std::string quick = work.Path() + "/Reader.sav.quick";
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("Return");
  const int second = Expect({"MSG", "m2 p=7"});
  ASSERT_GE(second, 0);

  // Right click, up over Exit to the section, into it; answers its items.
  auto openSection = [&] {
    Settle();
    if (!OpenPopupMenu(mx + 300, my + 300, kPatience)) {
      ADD_FAILURE() << "no menu";
      return QImage();
    }
    Key("Up");
    Key("Up");
    Key("Right");
    const unsigned long section = WaitForWindow("リーダー機能", kPatience);
    int x = 0, y = 0, w = 0, h = 0;
    if (section == 0 || !WindowGeometry(section, x, y, w, h)) return QImage();
    Settle();
    return Grab(x, y, w, h);
  };
  // The section opens at its first item, the backlog; `downs` more steps.
  auto choose = [&](int downs) {
    ASSERT_FALSE(openSection().isNull()) << "no reading section";
    for (int i = 0; i < downs; ++i) Key("Down");
    Key("Return");
  };

  ASSERT_NO_FATAL_FAILURE(choose(3));  // quick save
  ASSERT_TRUE(WaitForFile(quick, kPatience)) << "no quick slot file";
  const std::string quickBytes = ReadFileBytes(quick);
  EXPECT_NE(quickBytes.find(ToCp932("点=7")), std::string::npos);
  EXPECT_FALSE(std::ifstream(work.Path() + "/Reader.sav").good()) << "the title's save file was written";
  Press("Return");
  const int third = Expect({"MSG", "m3 p=14"}, second);
  ASSERT_GE(third, 0);
  ASSERT_NO_FATAL_FAILURE(choose(4));  // quick load
  const int loaded = Expect({"LOAD", "QuickSave"}, third);
  ASSERT_GE(loaded, 0);
  ASSERT_GE(Expect({"LINE", "本/始め:5"}, loaded), 0);
  Press("Return");
  ASSERT_GE(Expect({"MSG", "m3 p=14"}, loaded), 0);

  // The auto item shows the mode ticked once A has turned it on; choosing
  // it turns it off as A does, mark and tick gone.
  const QImage off = openSection();
  ASSERT_FALSE(off.isNull());
  Key("Escape");
  Key("Escape");
  Press("a");
  ASSERT_TRUE(WaitMark(true)) << "A did not turn auto mode on";
  const QImage on = openSection();
  ASSERT_FALSE(on.isNull());
  EXPECT_GT(CountDifferences(on, 0, 0, off, 0, 0, off.width(), off.height(), 16), 0) << "no tick";
  Key("Down");
  Key("Down");
  Key("Return");
  EXPECT_TRUE(WaitMark(false)) << "the auto item left auto mode on";
  const QImage offAgain = openSection();
  EXPECT_EQ(DescribeDifferences(offAgain, 0, 0, off, 0, 0, off.width(), off.height(), 16), "");
  Key("Escape");
  Key("Escape");
  player->Kill();
}

// Pixels of a block that are clearly red (the colour of the third message).
long RedPixels(const QImage& shot) {
  long red = 0;
  for (int j = 0; j < shot.height(); ++j)
    for (int i = 0; i < shot.width(); ++i) {
      const QRgb p = shot.pixel(i, j);
      if (qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90) ++red;
    }
  return red;
}

TEST_F(Reader, BacklogShowsEarlierMessagesAndContinuesNothing) {
  ASSERT_FALSE(night.isNull());
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("Return");
  Press("Return");
  Press("Return");
  const int fourth = Expect({"MSG", "m4 p=21"});
  ASSERT_GE(fourth, 0);
  Settle();
  ASSERT_EQ(RedPixels(Grab(mx, my, 640, 480)), RedPixels(night));

  // Waits until MainWindow shows the backlog (or, with `open` false, the
  // night picture again).
  auto waitFor = [&](bool open) {
    return PollUntil([&] {
      const QImage shot = Grab(mx, my, 640, 480);
      const long differ = CountDifferences(shot, 0, 0, night, 0, 0, 640, 480, 8);
      return open ? differ > 20000 && RedPixels(shot) > RedPixels(night) + 10 : differ == 0;
    }, kPatience);
  };

  // PageUp opens it with the red third message; Return there continues
  // nothing; Escape closes it.
  Press("Prior");
  ASSERT_TRUE(waitFor(true)) << "PageUp showed no backlog with the red message";
  Press("Return");
  Press("Escape");
  ASSERT_TRUE(waitFor(false)) << "Escape did not close the backlog";

  // Wheel up opens it; a right click closes it (and opens no menu).
  MouseMove(mx + 320, my + 240);
  Settle();
  Click(4);
  ASSERT_TRUE(waitFor(true)) << "the wheel showed no backlog";
  Settle();
  Click(3);
  ASSERT_TRUE(waitFor(false)) << "a right click did not close the backlog";
  // Wheel down past the end closes it too.
  Settle();
  Click(4);
  ASSERT_TRUE(waitFor(true));
  Settle();
  Click(5);
  ASSERT_TRUE(waitFor(false)) << "the wheel down did not close the backlog";

  // F1 lays the list of keys over MainWindow; Return there continues
  // nothing; F1 again takes it away.
  auto covered = [&](bool shown) {
    return PollUntil([&] {
      const long differ = CountDifferences(Grab(mx, my, 640, 480), 0, 0, night, 0, 0, 640, 480, 8);
      return shown ? differ > 20000 : differ == 0;
    }, kPatience);
  };
  Press("F1");
  ASSERT_TRUE(covered(true)) << "F1 showed nothing";
  Press("Return");
  Press("F1");
  ASSERT_TRUE(covered(false)) << "F1 did not take the list away";

  // Still the fourth message's wait: the wheel down now continues.
  Settle();
  for (const auto& line : ReadTrace(trace)) ASSERT_NE(line, (std::vector<std::string>{"MSG", "m5"}));
  Click(5);
  ASSERT_GE(Expect({"MSG", "m5"}, fourth), 0);
  player->Kill();
}

TEST_F(Reader, KeysMoveOverTheChoicesAndEnterTakesOne) {
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  int at = 0;
  for (const char* text : kAllMessages) {
    at = Expect({"MSG", text}, at);
    ASSERT_GE(at, 0);
    Press("Return");
  }
  const int shown = Expect({"SELECT", "first"}, at);
  ASSERT_GE(shown, 0);
  // Down from the first choice to the second: a bar marks it.
  const unsigned long select = WaitForWindow("Reader Select", kPatience);
  ASSERT_NE(select, 0u);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(WindowGeometry(select, sx, sy, sw, sh));
  auto orange = [&] {
    const QImage shot = Grab(sx, sy, sw, sh);
    long count = 0;
    for (int j = 0; j < shot.height(); ++j)
      for (int i = 0; i < shot.width(); ++i) {
        const QRgb p = shot.pixel(i, j);
        count += qRed(p) > 200 && qGreen(p) > 100 && qGreen(p) < 160 && qBlue(p) < 60;
      }
    return count;
  };
  Settle();
  EXPECT_EQ(orange(), 0);
  Press("Down");
  long marked = 0;
  for (int waited = 0; waited <= kPatience && marked < 50; waited += 100) {
    marked = orange();
    if (marked < 50) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(marked, 50) << "no highlight";
  // Round to the first and back up.
  Press("Tab");
  Press("Up");
  Press("Return");
  ASSERT_GE(Expect({"MSG", "chose second"}, shown), 0);
  for (const auto& line : ReadTrace(trace)) EXPECT_NE(line, (std::vector<std::string>{"MSG", "chose first"}));
  Press("Return");
  ASSERT_TRUE(player->WaitForExit(kPatience));
  EXPECT_EQ(player->ExitCode(), 0);
}

bool HasTrace(const std::string& path, const std::vector<std::string>& line) {
  for (const auto& traced : ReadTrace(path))
    if (traced == line) return true;
  return false;
}

TEST_F(Reader, ControlSkipsWhatWasReadAndStopsAtTheChoice) {
  {
    // The first reading: Control skips nothing unread.
    std::unique_ptr<Player> player;
    ASSERT_NO_FATAL_FAILURE(Start(player));
    ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
    Settle();
    Focus(main);
    e2e::Run({"xdotool", "keydown", "ctrl"});
    Settle();
    Settle();
    e2e::Run({"xdotool", "keyup", "ctrl"});
    EXPECT_FALSE(HasTrace(trace, {"MSG", "m2 p=7"})) << "an unread message was skipped";
    int at = 0;
    for (const char* text : kAllMessages) {
      at = Expect({"MSG", text}, at);
      ASSERT_GE(at, 0);
      Press("Return");
    }
    ASSERT_GE(Expect({"SELECT", "first"}, at), 0);
    Press("Return");  // Enter without a highlight takes nothing
    Press("Down");
    Press("Return");
    ASSERT_GE(Expect({"MSG", "chose second"}, at), 0);
    Press("Return");
    ASSERT_TRUE(player->WaitForExit(kPatience));
  }
  const QStringList states = QDir(QString::fromStdString(work.Path() + "/.local/share/tavlo/read"))
                                 .entryList({"Reader-*.txt"}, QDir::Files);
  ASSERT_EQ(states.size(), 1) << "no read state";

  // Read before: holding Control runs through all ten key waits to the choice.
  e2e::Run({"rm", "-f", trace});
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Settle();
  Focus(main);
  e2e::Run({"xdotool", "keydown", "ctrl"});
  const int shown = Expect({"SELECT", "first"});
  Settle();
  e2e::Run({"xdotool", "keyup", "ctrl"});
  ASSERT_GE(shown, 0);
  for (const char* text : kAllMessages) EXPECT_TRUE(HasTrace(trace, {"MSG", text})) << text;
  EXPECT_FALSE(HasTrace(trace, {"MSG", "chose first"}));
  EXPECT_FALSE(HasTrace(trace, {"MSG", "chose second"}));
  player->Kill();

  // Tab does the same as a mode, and the mode ends at the choice.
  e2e::Run({"rm", "-f", trace});
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("Tab");
  ASSERT_GE(Expect({"SELECT", "first"}), 0);
  for (const char* text : kAllMessages) EXPECT_TRUE(HasTrace(trace, {"MSG", text})) << text;
  // The mode's mark (top-right) is gone at the choice: MainWindow shows the
  // picture there again.
  EXPECT_EQ(WaitForPicture(mx + 540, my, 100, 40, night, 540, 0, kPatience, 8), "")
      << "the skip mode stayed on at the choice";
  player->Kill();
}

TEST_F(Reader, AutoModeContinuesByItselfUntilAClick) {
  ASSERT_FALSE(night.isNull());
  e2e::Run({"mkdir", "-p", work.Path() + "/.config/tavlo"});
  std::ofstream(work.Path() + "/.config/tavlo/reader.ini") << "AutoBaseMs=300\nAutoPerCharMs=20\n";
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("a");
  ASSERT_GE(Expect({"MSG", "m4 p=21"}), 0);
  // The mark in the top-right corner while it is on.
  EXPECT_TRUE(WaitMark(true)) << "no mark";
  ASSERT_GE(Expect({"MSG", "m6"}), 0);
  MouseMove(mx + 320, my + 240);
  Click(1);
  EXPECT_TRUE(WaitMark(false)) << "the click left auto mode on";
  // Off now: the wait after the click's own step stays (the next one needs a key).
  Settle();
  const int stopped = static_cast<int>(ReadTrace(trace).size());
  Settle();
  Settle();
  Settle();
  const auto lines = ReadTrace(trace);
  int messages = 0;
  for (size_t i = static_cast<size_t>(stopped); i < lines.size(); ++i) messages += lines[i][0] == "MSG";
  EXPECT_EQ(messages, 0) << "auto mode went on after the click";
  EXPECT_FALSE(HasTrace(trace, {"MSG", "m10"}));
  player->Kill();
}

TEST_F(Reader, SlotDialogShowsDateAndPicture) {
  ASSERT_FALSE(garden.isNull());
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("Return");
  const int second = Expect({"MSG", "m2 p=7"});
  ASSERT_GE(second, 0);

  // Right click, the menu item `downs` steps down, then the first slot.
  auto menuSlot = [&](int downs, const std::string& caption, unsigned long& dialog, int& dx, int& dy) {
    Settle();
    ASSERT_TRUE(OpenPopupMenu(mx + 300, my + 300, kPatience)) << "no menu";
    for (int i = 0; i < downs; ++i) Key("Down");
    Key("Return");
    dialog = WaitForWindow(caption, kPatience);
    ASSERT_NE(dialog, 0u) << caption;
    int w = 0, h = 0;
    ASSERT_TRUE(WindowGeometry(dialog, dx, dy, w, h));
    Settle();
    MouseMove(dx + 40, dy + 9);
  };
  unsigned long dialog = 0;
  int dx = 0, dy = 0;
  ASSERT_NO_FATAL_FAILURE(menuSlot(1, "セーブリスト", dialog, dx, dy));
  DoubleClick(1);
  ASSERT_GE(Expect({"SAVE", "SaveData0"}, second), 0);
  const std::string base = work.Path() + "/Reader.sav.SaveData0";
  ASSERT_TRUE(WaitForFile(base + ".txt", kPatience));
  EXPECT_EQ(ReadFileBytes(base + ".txt").rfind("Saved=20", 0), 0u) << ReadFileBytes(base + ".txt");
  const QImage thumbnail = LoadPicture(base + ".png");
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_EQ(thumbnail.size(), QSize(160, 120));
  // The save file holds the slot as always, and nothing of the side files.
  const std::string sav = ReadFileBytes(work.Path() + "/Reader.sav");
  EXPECT_NE(sav.find("<Book=\"SaveData0\">"), std::string::npos);
  EXPECT_EQ(sav.find("Saved="), std::string::npos);

  Press("Return");
  ASSERT_GE(Expect({"MSG", "m3 p=14"}, second), 0);
  ASSERT_NO_FATAL_FAILURE(menuSlot(2, "ロードリスト", dialog, dx, dy));
  Click(1);
  // Beside the list: the slot's picture (the garden, shrunk) and its date.
  const QImage expected = thumbnail;
  EXPECT_EQ(WaitForPicture(dx + 229, dy + 8, 160, 120, expected, 0, 0, kPatience, 24), "")
      << "no picture beside the slot";
  const QImage date = Grab(dx + 229, dy + 132, 160, 30);
  long dark = 0;
  for (int j = 0; j < date.height(); ++j)
    for (int i = 0; i < date.width(); ++i) dark += qGray(date.pixel(i, j)) < 96;
  EXPECT_GT(dark, 20) << "no date beside the slot";
  Key("Escape");
  player->Kill();

  // A slot rewritten since (here: its label) keeps its line but loses the
  // picture and the date.
  std::string changed = ReadFileBytes(work.Path() + "/Reader.sav");
  const std::string label = ToCp932("SaveData0=始め");
  const size_t at = changed.find(label);
  ASSERT_NE(at, std::string::npos);
  changed.replace(at, label.size(), ToCp932("SaveData0=別の"));
  std::ofstream(work.Path() + "/Reader.sav", std::ios::binary | std::ios::trunc) << changed;
  e2e::Run({"rm", "-f", trace});
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  ASSERT_NO_FATAL_FAILURE(menuSlot(2, "ロードリスト", dialog, dx, dy));
  int w = 0, h = 0;
  ASSERT_TRUE(WindowGeometry(dialog, dx, dy, w, h));
  EXPECT_EQ(w, 221) << "a stale side file still showed its preview";
  Key("Escape");
  player->Kill();
}

TEST_F(Reader, SettingsDialogStoresTheReadersSettings) {
  std::unique_ptr<Player> player;
  ASSERT_NO_FATAL_FAILURE(Start(player));
  ASSERT_GE(Expect({"MSG", "m1 p=0"}), 0);
  Press("F2");
  const unsigned long dialog = WaitForWindow("リーダー設定", kPatience);
  ASSERT_NE(dialog, 0u);
  Settle();
  Focus(dialog);
  Key("ctrl+a");
  Type("250");
  // On to the reading-aloud box (skipped over when it is disabled) and tick it.
  for (int i = 0; i < 4; ++i) Key("Tab");
  Key("space");
  Key("Return");
  const std::string ini = work.Path() + "/.config/tavlo/reader.ini";
  ASSERT_TRUE(WaitForFile(ini, kPatience)) << "nothing stored";
  EXPECT_NE(ReadFileBytes(ini).find("TextSpeedPercent=250\n"), std::string::npos) << ReadFileBytes(ini);
  EXPECT_NE(ReadFileBytes(ini).find("AutoBaseMs=1500\n"), std::string::npos);
  EXPECT_NE(ReadFileBytes(ini).find("ReadAloud=1\n"), std::string::npos) << "no speech engine";
  // The title's own settings file knows nothing of it.
  EXPECT_EQ(ReadFileBytes(work.Path() + "/Reader.ini").find("TextSpeed"), std::string::npos);
  // The title goes on as before, read aloud now.
  Press("Return");
  ASSERT_GE(Expect({"MSG", "m2 p=7"}), 0);
  Press("Return");
  ASSERT_GE(Expect({"MSG", "m3 p=14"}), 0);
  EXPECT_TRUE(player->Running());
  player->Kill();
}

// The trace up to the first line with `prefix`, and that line's index.
std::vector<std::vector<std::string>> TraceUpTo(const std::string& path,
                                                const std::vector<std::string>& prefix) {
  const std::vector<std::vector<std::string>> lines = ReadTrace(path);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), lines[i].begin()))
      return {lines.begin(), lines.begin() + static_cast<long>(i) + 1};
  }
  return {};
}

TEST_F(Reader, AdditionsLeaveTheSaveFileAndTraceAlone) {
  // The same steps twice: once plain, once with quick saves, screenshots,
  // the backlog and the key list at every wait.
  struct Run {
    std::string save;
    std::vector<std::vector<std::string>> trace;
  };
  auto play = [&](bool withAdditions) {
    Run run;
    e2e::Run({"rm", "-f", trace, work.Path() + "/Reader.sav", work.Path() + "/Reader.sav.quick"});
    std::unique_ptr<Player> player;
    Start(player);
    if (!player) return run;
    int at = 0;
    for (const char* text : {"m1 p=0", "m2 p=7", "m3 p=14", "m4 p=21"}) {
      at = Expect({"MSG", text}, at);
      if (at < 0) return run;
      if (withAdditions) {
        Press("F5");
        Press("F12");
        Press("Prior");
        Press("Escape");
        Press("F1");
        Press("F1");
      }
      Press("Return");
    }
    if (Expect({"MSG", "m5"}, at) < 0) return run;
    Settle();
    player->Kill();
    run.save = ReadFileBytes(work.Path() + "/Reader.sav");
    run.trace = TraceUpTo(trace, {"MSG", "m5"});
    return run;
  };
  const Run plain = play(false);
  const Run used = play(true);
  ASSERT_FALSE(plain.save.empty()) << "the title wrote no save file";
  ASSERT_FALSE(plain.trace.empty());
  EXPECT_EQ(used.save, plain.save);
  EXPECT_EQ(used.trace, plain.trace);
  EXPECT_TRUE(std::ifstream(work.Path() + "/Reader.sav.quick").good()) << "the additions were not used";
}

}  // namespace
}  // namespace tavlo::e2e
