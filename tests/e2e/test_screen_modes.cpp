// Full screen and enlarged windows on a real X server, bare or under
// openbox (TAVLO_E2E_WM=openbox): the message window stays above the
// picture, scaled and placed as the windowed title enlarged; the toggle
// keys leave the settings alone; with --scale 2 every window, offset and
// dialog doubles and clicks reach the area under the pointer.
#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/E2e.h"

namespace tavlo::e2e {
namespace {

constexpr int kPatience = 20000;  // ms; only a hung player takes this long
constexpr int kScreenW = 1024, kScreenH = 768;
// The title: a 256 x 160 picture of four coloured quarters, a 160 x 30
// message window at (16, 120) from it. On the 1024 x 768 screen the picture
// fills the width four times enlarged, 64 pixels from the top.
constexpr int kPictureW = 256, kPictureH = 160;
constexpr int kMessageX = 16, kMessageY = 120, kMessageW = 160, kMessageH = 30;
constexpr int kFullZoom = 4, kFullTop = 64;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

// Under a window manager, waits (once per window) until the manager has
// framed it: before that its client area is where the frame will be.
void WaitForFrame(unsigned long window) {
  static std::set<unsigned long> framed;
  const char* wm = std::getenv("TAVLO_E2E_WM");
  if (!wm || std::string(wm) != "openbox" || framed.count(window)) return;
  for (int waited = 0; waited <= 5000; waited += 50) {
    if (Run({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}).find('=') != std::string::npos) break;
    Pause(50);
  }
  framed.insert(window);
}

// The client area on the screen as the X server has it (a window manager's
// frame does not mislead it), once the window has its frame.
Rect ClientRect(unsigned long window) {
  WaitForFrame(window);
  std::istringstream out(Run({"xwininfo", "-id", std::to_string(window)}));
  Rect r;
  std::string line;
  while (std::getline(out, line)) {
    auto value = [&](const char* key, int& v) {
      const size_t at = line.find(key);
      if (at != std::string::npos) v = std::atoi(line.c_str() + at + std::string(key).size());
    };
    value("Absolute upper-left X:", r.x);
    value("Absolute upper-left Y:", r.y);
    value("Width:", r.w);
    value("Height:", r.h);
  }
  return r;
}

// The window manager's frame: left and top widths (0 without one).
std::array<int, 2> FrameOffset(unsigned long window) {
  const std::string out = Run({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
  int left = 0, right = 0, top = 0;
  const size_t eq = out.find('=');
  if (eq != std::string::npos) std::sscanf(out.c_str() + eq + 1, " %d, %d, %d", &left, &right, &top);
  return {left, top};
}

// The player's popup menu on the screen: its size, or an empty area.
Rect WaitForPopup(int timeoutMs) {
  Rect r;
  if (!e2e::WaitForPopup(timeoutMs, r.w, r.h)) return {};
  return r;
}

// Polls until the window's client area is `expected` (its corner up to
// `slack` pixels off); answers the last one seen.
Rect WaitForClientRect(unsigned long window, const Rect& expected, int slack = 0) {
  Rect seen;
  for (int waited = 0; waited <= kPatience; waited += 100) {
    seen = ClientRect(window);
    if (seen.w == expected.w && seen.h == expected.h && std::abs(seen.x - expected.x) <= slack &&
        std::abs(seen.y - expected.y) <= slack)
      break;
    Pause(100);
  }
  return seen;
}

// Polls the screen until the block `at` shows `picture` from (px, py);
// answers how the last look differed ("" when it matched).
std::string WaitForPicture(const Rect& at, const QImage& picture, int px = 0, int py = 0) {
  return e2e::WaitForPicture(at.x, at.y, at.w, at.h, picture, px, py, kPatience);
}

QImage Enlarged(const QImage& picture, int factor) {
  return picture.scaled(picture.width() * factor, picture.height() * factor, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

QImage Black(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

// Openbox for the runs that ask for a window manager, unless one runs.
class WindowManager : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* wanted = std::getenv("TAVLO_E2E_WM");
    if (!wanted || std::string(wanted) != "openbox" || Running()) return;
    home_ = std::make_unique<TempFolder>();
    openbox_ = std::make_unique<Player>(home_->Path(), std::vector<std::string>{}, "openbox");
    for (int waited = 0; waited <= kPatience && !Running(); waited += 100) Pause(100);
    ASSERT_TRUE(Running()) << "openbox did not start";
  }
  void TearDown() override {
    openbox_.reset();
    home_.reset();
  }

 private:
  // A manager's check window that still exists (the root keeps the
  // property after a manager has gone) and its list of supported hints.
  static bool Running() {
    const std::string check = Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    const size_t hash = check.find('#');
    if (hash == std::string::npos) return false;
    std::string id;
    std::istringstream(check.substr(hash + 1)) >> id;
    int status = 1;
    Run({"xprop", "-id", id, "_NET_WM_NAME"}, &status);
    return status == 0 && Run({"xprop", "-root", "_NET_SUPPORTED"}).find("_NET_WM_STATE") != std::string::npos;
  }
  std::unique_ptr<TempFolder> home_;
  std::unique_ptr<Player> openbox_;
};

[[maybe_unused]] auto* const kWindowManager = ::testing::AddGlobalTestEnvironment(new WindowManager);

// The title in a fresh folder: its picture, a button picture and a script.
class ScreenModes : public ::testing::Test {
 protected:
  void SetUp() override {
    picture = QImage(kPictureW, kPictureH, QImage::Format_RGB32);
    const QRgb quarters[] = {qRgb(200, 40, 40), qRgb(40, 40, 200), qRgb(40, 160, 40), qRgb(220, 200, 40)};
    for (int y = 0; y < kPictureH; ++y)
      for (int x = 0; x < kPictureW; ++x)
        picture.setPixel(x, y, quarters[(y < kPictureH / 2 ? 0 : 2) + (x < kPictureW / 2 ? 0 : 1)]);
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(
        QString::fromStdString(work.Path() + "/main.bmp"), "BMP"));
    QImage button(40, 20, QImage::Format_RGB888);
    button.fill(qRgb(255, 255, 255));
    ASSERT_TRUE(button.save(QString::fromStdString(work.Path() + "/button.bmp"), "BMP"));
    trace = work.Path() + "/trace.txt";
    snapshots = work.Path() + "/snaps";
    e2e::Run({"mkdir", "-p", snapshots});
  }

  // The script with `extra` lines before the first message; `afterClick`
  // runs when the area is clicked.
  void WriteTitle(const std::string& extra, const std::string& afterClick = "") {
    const std::string script =
        "/// screen modes\n"
        "<Head=\"Tavlo\">\nFileType=TVL21\nCmdVer=16\nTitle=FS Main\nImageWidth=256\nImageHeight=160\n"
        "StartBook=本\nStartPage=始め\n<Head End>\n"
        "<Head=\"MessageWindow\">\nImageWidth=160\nImageHeight=30\nRelativeToMainX=16\n"
        "RelativeToMainY=120\nTitle=FS Message\n<Head End>\n"
        "<Book=\"本\">\n<Page=\"始め\">\n"
        "Graphic main.bmp,0,0,0,1,None\n"
        "WindowShow 1,\"/WIN:1\"\n" +
        extra +
        "MsgDlg \"hello\",0,KeyWait,Normal,0,1,1,\"/WIN:1\",\"/COLOR:clBlack\"\n"
        "MsgDlg \"second\",0,KeyWait,Normal,0,1,1,\"/WIN:1\",\"/COLOR:clBlack\"\n"
        "ClickAble 本,押した,button.bmp,1,1,1,0,\"/POS:100,100,139,119\"\n"
        "ClickAble 本,違う,button.bmp,1,1,1,0,\"/POS:180,20,219,39\"\n"
        "MouseClick 1\n"
        "<Page End>\n"
        "<Page=\"押した\">\n" +
        afterClick +
        "MsgDlg \"pressed\",0,KeyWait,Normal,0,1,1,\"/WIN:1\",\"/COLOR:clBlack\"\n"
        "<Page End>\n"
        "<Page=\"違う\">\n"
        "MsgDlg \"wrong\",0,KeyWait,Normal,0,1,1,\"/WIN:1\",\"/COLOR:clBlack\"\n"
        "<Page End>\n<Book End>\n";
    std::ofstream(work.Path() + "/fs.tvs", std::ios::binary) << ToCp932(script);
  }

  std::unique_ptr<Player> Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--trace", trace, "--snapshot-dir", snapshots});
    args.push_back("fs.tvs");
    return std::make_unique<Player>(work.Path(), args);
  }

  int Expect(const std::vector<std::string>& prefix, int after = 0) {
    const int at = WaitForTrace(trace, prefix, kPatience, static_cast<size_t>(after));
    EXPECT_GE(at, 0) << "the trace never showed " << prefix[0] << " " << prefix.back();
    return at;
  }

  // The message window's picture at the first wait, as the player wrote it
  // (the trace line of the message may come before it).
  QImage MessagePicture() {
    QImage text;
    PollUntil([&] {
      const auto sets = ReadSnapshots(snapshots);
      if (sets.empty() || !sets.front().count(1)) return false;
      text = LoadPicture(sets.front().at(1));
      return !text.isNull();
    }, kPatience);
    return text;
  }

  // The message window's client area for a frame at `frame`.
  static Rect MessageAt(unsigned long message, int frameX, int frameY, int zoom) {
    const auto [left, top] = FrameOffset(message);
    return {frameX + left, frameY + top, kMessageW * zoom, kMessageH * zoom};
  }

  // The screen as the windowed title enlarged `zoom` times, MainWindow's
  // picture at `main`: the picture above the message window, the message
  // window in full. `slack`: how far the message window may lie off its
  // place (Qt places windows in its own pixels, so when it enlarges them a
  // frame of an odd width is rounded).
  void ExpectTitleShown(const Rect& main, unsigned long message, int zoom, int slack = 0) {
    const QImage text = MessagePicture();
    ASSERT_FALSE(text.isNull()) << "no snapshot of the message window";
    const Rect messageRect = MessageAt(message, main.x + kMessageX * zoom, main.y + kMessageY * zoom, zoom);
    const Rect seen = WaitForClientRect(message, messageRect, slack);
    EXPECT_LE(std::abs(seen.x - messageRect.x), slack) << seen << " instead of " << messageRect;
    EXPECT_LE(std::abs(seen.y - messageRect.y), slack) << seen << " instead of " << messageRect;
    EXPECT_EQ(seen.w, messageRect.w);
    EXPECT_EQ(seen.h, messageRect.h);
    EXPECT_EQ(WaitForPicture(seen, Enlarged(text, zoom)), "") << "the message is not shown above";
    const Rect above{main.x, main.y, kPictureW * zoom, kMessageY * zoom};
    EXPECT_EQ(WaitForPicture(above, Enlarged(picture, zoom)), "") << "the picture is not shown";
  }

  void ExpectFullScreen(unsigned long main, unsigned long message) {
    const Rect screen{0, 0, kScreenW, kScreenH};
    ASSERT_EQ(WaitForClientRect(main, screen), screen);
    EXPECT_EQ(WaitForPicture({0, 0, kScreenW, kFullTop}, Black(kScreenW, kFullTop)), "") << "top margin";
    ExpectTitleShown({0, kFullTop, kScreenW, kPictureH * kFullZoom}, message, kFullZoom);
  }

  void PressIn(unsigned long window, const std::string& key) {
    Focus(window);
    Key(key);
  }

  // From the first message to the end of the page: Space, Space, a click
  // at (105, 105) of the picture shown at `picture` (only the first area
  // holds that point, once it is mapped back), Space.
  void PlayToTheEnd(Player& player, unsigned long main, const Rect& shown, int zoom, int extraLines) {
    PressIn(main, "space");
    const int second = Expect({"MSG", "second"});
    ASSERT_GE(second, 0);
    PressIn(main, "space");
    const int waiting = Expect({"LINE", "本/始め:" + std::to_string(6 + extraLines)}, second);
    ASSERT_GE(waiting, 0);
    ClickUntil(shown.x + 105 * zoom, shown.y + 105 * zoom, {"LINE", "本/押した:0"}, waiting);
    ASSERT_GE(Expect({"MSG", "pressed"}, waiting), 0);
    PressIn(main, "space");
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_EQ(player.ExitCode(), 0);
    const auto lines = ReadTrace(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::vector<std::string>{"END", "page-end"}));
    for (const auto& line : lines) EXPECT_NE(line.size() > 1 ? line[1] : "", "wrong");
  }

  // Clicks at (x, y) until the trace shows `prefix` after line `after`: a
  // window manager busy with focus may take a first click for itself.
  void ClickUntil(int x, int y, const std::vector<std::string>& prefix, int after) {
    MouseMove(x, y);
    for (int attempt = 0; attempt < 3; ++attempt) {
      Click(1);
      if (WaitForTrace(trace, prefix, 5000, static_cast<size_t>(after)) >= 0) return;
    }
    ADD_FAILURE() << "no click reached " << prefix.back();
  }

  // The window menu on the screen with --scale `scale`, opened at the
  // first message.
  Rect MenuAtScale(int scale) {
    const std::string saved = trace;
    trace = work.Path() + "/menu" + std::to_string(scale) + ".txt";
    auto player = Start({"--scale", std::to_string(scale)});
    Rect menu;
    if (Expect({"MSG", "hello"}) >= 0) {
      const unsigned long main = WaitForWindow("FS Main", kPatience);
      const Rect at = ClientRect(main);
      MouseMove(at.x + 20 * scale, at.y + 20 * scale);
      Click(3);
      menu = WaitForPopup(kPatience);
      Key("Escape");
    }
    player->Kill();
    trace = saved;
    return menu;
  }

  std::string Settings() { return ReadFileBytes(work.Path() + "/fs.ini"); }

  TempFolder work;
  std::string trace, snapshots;
  QImage picture;
};

const Rect kFullPicture{0, kFullTop, kScreenW, kPictureH* kFullZoom};

using FullScreen = ScreenModes;

TEST_F(FullScreen, TheSettingTakesEffectAtTheNextStartWithTheMessageAbove) {
  WriteTitle("System MenuCtrl,Config\n");
  {
    auto player = Start();
    const unsigned long dialog = WaitForWindow("環境設定", kPatience);
    ASSERT_NE(dialog, 0u);
    // From the font name to the screen-mode choice, on to "change", and OK.
    Focus(dialog);
    Key("Tab");
    Key("Down");
    Key("Return");
    ASSERT_GE(Expect({"MSG", "hello"}), 0);
    const unsigned long main = WaitForWindow("FS Main", kPatience);
    ASSERT_NE(main, 0u);
    const Rect windowed = ClientRect(main);
    ASSERT_EQ(windowed.w, kPictureW) << "the setting is for the next start";
    PlayToTheEnd(*player, main, windowed, 1, 1);
  }
  ASSERT_NE(Settings().find("DisplayChange=1"), std::string::npos) << Settings();

  trace = work.Path() + "/trace2.txt";
  snapshots = work.Path() + "/snaps2";
  e2e::Run({"mkdir", "-p", snapshots});
  WriteTitle("");
  auto player = Start();
  ASSERT_GE(Expect({"MSG", "hello"}), 0);
  const unsigned long main = WaitForWindow("FS Main", kPatience);
  const unsigned long message = WaitForWindow("FS Message", kPatience);
  ASSERT_NE(main, 0u);
  ASSERT_NE(message, 0u);
  ExpectFullScreen(main, message);
  // Escape leaves a full screen the title started with, F11 goes back.
  PressIn(main, "Escape");
  Rect windowed;
  for (int waited = 0; waited <= kPatience; waited += 100) {
    windowed = ClientRect(main);
    if (windowed.w == kPictureW && windowed.h == kPictureH) break;
    Pause(100);
  }
  ASSERT_EQ(windowed.w, kPictureW);
  ASSERT_EQ(windowed.h, kPictureH);
  ExpectTitleShown(windowed, message, 1);
  PressIn(main, "F11");
  ExpectFullScreen(main, message);
  PlayToTheEnd(*player, main, kFullPicture, kFullZoom, 0);
  EXPECT_NE(Settings().find("DisplayChange=1"), std::string::npos) << Settings();
}

TEST_F(FullScreen, TheKeysToggleAndLeaveTheSettingsAlone) {
  WriteTitle("");
  auto player = Start();
  ASSERT_GE(Expect({"MSG", "hello"}), 0);
  const unsigned long main = WaitForWindow("FS Main", kPatience);
  const unsigned long message = WaitForWindow("FS Message", kPatience);
  ASSERT_NE(main, 0u);
  ASSERT_NE(message, 0u);
  const Rect windowed = ClientRect(main);
  ASSERT_EQ(windowed.w, kPictureW);
  ASSERT_EQ(windowed.h, kPictureH);
  ExpectTitleShown(windowed, message, 1);

  struct Step {
    const char* key;
    bool full;
  } const steps[] = {{"F11", true}, {"Escape", false}, {"alt+Return", true}, {"F11", false},
                     {"Escape", false}, {"F11", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    PressIn(main, step.key);
    if (step.full) {
      ExpectFullScreen(main, message);
    } else {
      // Back where it was, the message window with it.
      EXPECT_EQ(WaitForClientRect(main, windowed), windowed);
      ExpectTitleShown(windowed, message, 1);
    }
  }
  // The script goes on by the keys in full screen, and clicks map back.
  PlayToTheEnd(*player, main, kFullPicture, kFullZoom, 0);
  EXPECT_EQ(Settings().find("DisplayChange=1"), std::string::npos) << Settings();
}

using Scale = ScreenModes;

TEST_F(Scale, TwoDoublesEveryWindowAndClicksReachTheAreaUnderThePointer) {
  WriteTitle("", "System MenuCtrl,Version\n");
  auto player = Start({"--scale", "2"});
  ASSERT_GE(Expect({"MSG", "hello"}), 0);
  const unsigned long main = WaitForWindow("FS Main", kPatience);
  const unsigned long message = WaitForWindow("FS Message", kPatience);
  ASSERT_NE(main, 0u);
  ASSERT_NE(message, 0u);
  const Rect at = ClientRect(main);
  ASSERT_EQ(at.w, 2 * kPictureW);
  ASSERT_EQ(at.h, 2 * kPictureH);
  const auto [frameLeft, frameTop] = FrameOffset(main);
  ExpectTitleShown(at, message, 2, (frameLeft % 2 || frameTop % 2) ? 2 : 0);

  PressIn(main, "space");
  const int second = Expect({"MSG", "second"});
  ASSERT_GE(second, 0);
  PressIn(main, "space");
  const int waiting = Expect({"LINE", "本/始め:6"}, second);
  ASSERT_GE(waiting, 0);
  // (105, 105) of the picture: inside the first area only once mapped back.
  ClickUntil(at.x + 2 * 105, at.y + 2 * 105, {"LINE", "本/押した:0"}, waiting);

  // Dialogs are enlarged alike.
  const unsigned long about = WaitForWindow("バージョン情報", kPatience);
  ASSERT_NE(about, 0u);
  const Rect box = ClientRect(about);
  EXPECT_GE(box.w, 2 * 281);
  EXPECT_GE(box.h, 2 * 188);
  PressIn(about, "Return");
  ASSERT_GE(Expect({"MSG", "pressed"}, waiting), 0);
  PressIn(main, "space");
  ASSERT_TRUE(player->WaitForExit(kPatience));
  for (const auto& line : ReadTrace(trace)) EXPECT_NE(line.size() > 1 ? line[1] : "", "wrong");
}

TEST_F(Scale, TheWindowMenuIsEnlargedAlike) {
  WriteTitle("");
  const Rect normal = MenuAtScale(1);
  const Rect doubled = MenuAtScale(2);
  ASSERT_GT(normal.w, 0) << "no menu at scale 1";
  ASSERT_GT(doubled.w, 0) << "no menu at scale 2";
  // Text is measured anew at the larger size: a pixel or two either way.
  EXPECT_NEAR(doubled.w, 2 * normal.w, 4) << normal << " and " << doubled;
  EXPECT_NEAR(doubled.h, 2 * normal.h, 4) << normal << " and " << doubled;
}

}  // namespace
}  // namespace tavlo::e2e
