// The demo title played to its end by autoplay on a real X server: the
// trace must show every command, message mode and effect, and the windows'
// pictures at the waits must be exactly what the title's pictures make.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/E2e.h"

namespace tavlo::e2e {
namespace {

// Folder of the demo title, fixed at build time by the DEMO_DIR macro. The player is started on
// Demo.tvp from here, and the expected pictures are loaded from the same folder.
const std::string kDemo = DEMO_DIR;

QImage Demo(const char* name) { return LoadPicture(kDemo + "/" + name); }

// A picture drawn with a colour key over another, as the player composes it.
void KeyedOver(QImage& target, const QImage& picture, int left, int top, QRgb key) {
  // Pixels past the right or bottom edge of the target are skipped, but nothing checks the other
  // two edges, so left and top must not be negative. The key is compared without its alpha byte.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y) & 0xFFFFFF;
      if (p != (key & 0xFFFFFF) && left + x < target.width() && top + y < target.height())
        target.setPixel(left + x, top + y, 0xFF000000 | p);
    }
}

// Half-tone: each channel of both pictures halved and added.
QImage HalfTone(const QImage& picture, int px, int py, const QImage& under, int ux, int uy, int w,
                int h) {
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t s = picture.pixel(px + x, py + y) & 0xFFFFFF;
      const uint32_t t = under.pixel(ux + x, uy + y) & 0xFFFFFF;
      // The shift moves the lowest bit of one channel into the top bit of the next, and the mask
      // 0x7F7F7F clears it. Each half is then at most 0x7F, so a sum reaches at most 0xFE and
      // never carries into its neighbour. Halving before adding drops the odd bits: 0x03 and 0x05
      // give 1 + 2 = 3, not 4.
      out.setPixel(x, y, 0xFF000000 | (((s >> 1) & 0x7F7F7F) + ((t >> 1) & 0x7F7F7F)));
    }
  return out;
}

// One expected state of the screen. The predicate gets all windows captured at a single wait; the
// name only serves the failure message.
struct Checkpoint {
  std::string name;
  std::function<bool(const SnapshotSet&)> matches;
};

// A window that was not captured at this wait gives a null picture, which the callers must test
// for before they compare.
QImage Snapshot(const SnapshotSet& set, int window) {
  const auto it = set.find(window);
  return it == set.end() ? QImage() : LoadPicture(it->second);
}

// Window `window` equals `picture` over the block (x, y, w, h), both at the
// same place.
bool Same(const SnapshotSet& set, int window, const QImage& picture, int x, int y, int w, int h,
          int tolerance = 0) {
  const QImage shot = Snapshot(set, window);
  return !shot.isNull() && CountDifferences(shot, x, y, picture, x, y, w, h, tolerance) == 0;
}

// Only the area of the picture is compared, so a larger window still matches when its top-left
// part is equal.
bool Whole(const SnapshotSet& set, int window, const QImage& picture, int tolerance = 0) {
  return Same(set, window, picture, 0, 0, picture.width(), picture.height(), tolerance);
}

// One play of the demo serves every test of the suite.
struct DemoRun {
  // The snapshots are only paths into this folder and Demo.sav is read from it later, so it has to
  // live until the last test of the suite is done.
  TempFolder work;
  bool finished = false;
  int exitCode = -1;
  std::vector<std::vector<std::string>> trace;
  std::vector<SnapshotSet> snapshots;
};

class DemoAutoplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run = new DemoRun;
    Player player(run->work.Path(), {"--unattended", "--autoplay=50", "--snapshot-dir",
                                   run->work.Path() + "/snap", "--trace",
                                   run->work.Path() + "/trace.txt", kDemo + "/Demo.tvp"});
    // The trace and the snapshots are read only after the player has ended, so they are complete.
    // After two minutes the player is killed and finished stays false; the tests assert on that
    // first, so a hang is reported as such.
    run->finished = player.WaitForExit(120000);
    run->exitCode = player.ExitCode();
    run->trace = ReadTrace(run->work.Path() + "/trace.txt");
    run->snapshots = ReadSnapshots(run->work.Path() + "/snap");
  }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }

  // Looks for the text anywhere in the fourth field of a LINE entry whose third field is "held".
  // The size is tested first because other trace lines may have fewer fields.
  static bool HeldLineWith(const std::string& text) {
    for (const auto& line : run->trace)
      if (line.size() >= 4 && line[0] == "LINE" && line[2] == "held" &&
          line[3].find(text) != std::string::npos)
        return true;
    return false;
  }
  static bool HeldLineEndingWith(const std::string& text) {
    // The length test must come before the subtraction: the sizes are unsigned, and a line shorter
    // than the text would wrap to a huge position.
    for (const auto& line : run->trace)
      if (line.size() >= 4 && line[0] == "LINE" && line[2] == "held" && line[3].size() >= text.size() &&
          line[3].compare(line[3].size() - text.size(), text.size(), text) == 0)
        return true;
    return false;
  }
  static bool Has(const std::string& kind, const std::string& text) {
    for (const auto& line : run->trace)
      if (line.size() >= 2 && line[0] == kind && line[1].find(text) != std::string::npos) return true;
    return false;
  }

  // Set by SetUpTestSuite and shared by all tests, which only read it, so they can run in any
  // order.
  static DemoRun* run;
};

DemoRun* DemoAutoplay::run = nullptr;

TEST_F(DemoAutoplay, PlaysToThePageEndWithoutAnyMessageBox) {
  ASSERT_TRUE(run->finished) << "the demo did not end under autoplay";
  EXPECT_EQ(run->exitCode, 0);
  // back() on an empty trace is undefined, so this has to stop the test first.
  ASSERT_FALSE(run->trace.empty());
  EXPECT_EQ(run->trace.back(), (std::vector<std::string>{"END", "page-end"}));
  for (const auto& line : run->trace)
    EXPECT_NE(line[0], "BOX") << "a message box: " << (line.size() > 2 ? line[2] : "");
}

TEST_F(DemoAutoplay, RunsEveryCommandModeAndEffect) {
  ASSERT_TRUE(run->finished);
  // The trailing space ends the word: without it "ClickAble" would be found in a ClickAbleClear
  // line and "Music" in a MusicStop line.
  for (const char* word : {"MsgDlg ", "Graphic ", "Music ", "Sound ", "MusicStop", "WaitTime ",
                           "FlagCtrl ", "SelectDlg ", "PageJump ", "MouseClick ", "ValueCtrl ",
                           "StringCtrl ", "ClickAble ", "ClickAbleClear ", "StrInput ",
                           "WindowShow ", "System "})
    EXPECT_TRUE(HeldLineWith(word)) << word;
  for (const char* kind : {"Call,", "Return", "SaveNameSet,", "AllDataSave,", "AllDataLoad,",
                           "ValDataSave,", "ValDataLoad,", "StrDataSave,", "StrDataLoad,",
                           "MenuCtrl,"})
    EXPECT_TRUE(HeldLineWith(std::string("System ") + kind)) << kind;
  // The leading comma matters as well: ",KeyWait," is not found in ",Line-KeyWait,".
  for (const char* mode : {",None,", ",KeyWait,", ",Line-KeyWait,", ",Line-Scroll,",
                           ",Char-KeyWait,", ",Char-Scroll,"})
    EXPECT_TRUE(HeldLineWith(std::string(mode))) << mode;
  // An effect may be followed by more arguments or be the last one on its line, hence the two
  // searches. Both keep FadeIn from being satisfied by FadeInSect, since the name must be followed
  // by a comma or by the end of the line.
  for (const char* effect : {"FadeIn", "LeftTo", "TopTo", "RndPanel", "Mosaic", "Wave", "ZoomUp",
                             "ZoomDown", "Blind", "Square", "FadeInSect", "LeftToSect",
                             "TopToSect", "RndPanelSect", "MosaicSect", "WaveSect", "ZoomUpSect",
                             "ZoomDownSect"})
    EXPECT_TRUE(HeldLineWith(std::string(",1,") + effect + ",") ||
                HeldLineEndingWith(std::string(",1,") + effect))
        << effect;
  for (const char* option : {"/TIME:", "/TIMEHIDE:", "/IF:", "/IFS:", "/POS:", "/COLOR:",
                             "/SIZE:", "/WIN:"})
    EXPECT_TRUE(HeldLineWith(option)) << option;
}

TEST_F(DemoAutoplay, VariablesConditionsAndTheSavedRecordGiveTheirResults) {
  ASSERT_TRUE(run->finished);
  // (3 x 7 - 1) / 3 = 6, remainder by 4 = 2.
  EXPECT_TRUE(Has("MSG", "計算の結果は 2、"));
  // Of the two outcomes of a condition, one message must appear and the other must be absent; the
  // first check alone would also pass if both branches ran.
  EXPECT_TRUE(Has("MSG", "花が咲いています"));
  EXPECT_FALSE(Has("MSG", "花はありません"));
  EXPECT_TRUE(Has("MSG", "勇気は 2 以上、名前に「旅」があります"));
  EXPECT_FALSE(Has("MSG", "新しい名前"));  // the unattended input box keeps 旅人
  EXPECT_TRUE(Has("MSG", "季節は 春から夏へ。"));
  // Courage was 3, so 3 + 10 = 13; the load checked below brings it back to 3.
  EXPECT_TRUE(Has("MSG", "勇気を 10 増やしました: 13。"));
  EXPECT_TRUE(Has("SAVE", "デモの記録"));
  EXPECT_TRUE(Has("LOAD", "デモの記録"));
  // The load took courage back to 3; the path was kept apart and read back.
  EXPECT_TRUE(Has("MSG", "ロードしたので勇気は 3 に戻りました。道は「迷い道」でした。"));
  EXPECT_TRUE(Has("MSG", "サブページを呼び出しました"));

  // The save file is CP932, so the expected texts are converted before the bytes are searched.
  const std::string sav = ReadFileBytes(run->work.Path() + "/Demo.sav");
  EXPECT_NE(sav.find(ToCp932("<Book=\"デモの記録\">")), std::string::npos);
  EXPECT_NE(sav.find(ToCp932("デモの記録=旅人 の旅 (1 回目)")), std::string::npos);
  EXPECT_NE(sav.find(ToCp932("ロード済み=1")), std::string::npos);
  EXPECT_NE(sav.find(ToCp932("最後の道=迷い道")), std::string::npos);
}

TEST_F(DemoAutoplay, WindowsShowThePicturesExactlyAtTheWaits) {
  ASSERT_TRUE(run->finished);
  // The 27 checkpoints below each use up a snapshot of their own.
  ASSERT_GT(run->snapshots.size(), 40u);
  const QImage garden = Demo("garden.bmp"), night = Demo("night.bmp"), title = Demo("title.bmp");
  const QImage chara = Demo("chara.bmp"), flower = Demo("flower.png");
  const QImage red = Demo("button_red.bmp"), blue = Demo("button_blue.bmp");
  const QImage msgframe = Demo("msgframe.bmp"), selframe = Demo("selframe.bmp");
  const QImage map = Demo("map.bmp"), clock = Demo("clock.bmp"), panel = Demo("panel.bmp");
  ASSERT_FALSE(garden.isNull() || chara.isNull() || flower.isNull() || panel.isNull());

  // The garden with the girl (keyed by her bottom-left pixel) and the flower
  // (keyed by magenta), shown by a fade whose last step may keep the
  // lowest bit of the picture before.
  QImage composite = garden.copy();
  KeyedOver(composite, chara, 240, 150, chara.pixel(0, chara.height() - 1));
  KeyedOver(composite, flower, 60, 300, 0xFF00FF);
  // The result is only the 160 x 120 block, so it is compared from its own corner (0, 0), while
  // the window is read at (440, 20).
  const QImage halfSky = HalfTone(night, 440, 20, composite, 440, 20, 160, 120);

  // The order is the order in which the demo shows these states, since the search at the end only
  // moves forward.
  std::vector<Checkpoint> checkpoints = {
      {"message window frame", [&](const SnapshotSet& s) {
         // Text starts at y 8; antialiased edges may reach a row or two above it.
         return Same(s, 1, msgframe, 0, 0, 520, 6) && Same(s, 1, msgframe, 0, 106, 520, 4);
       }},
      {"garden, girl and flower", [&](const SnapshotSet& s) { return Whole(s, 0, composite, 1); }},
      {"half-tone sky", [&](const SnapshotSet& s) {
         const QImage shot = Snapshot(s, 0);
         return !shot.isNull() && CountDifferences(shot, 440, 20, halfSky, 0, 0, 160, 120, 1) == 0 &&
                CountDifferences(shot, 240, 150, composite, 240, 150, 160, 150, 1) == 0;
       }},
      {"status window", [&](const SnapshotSet& s) {
         // Only the top and bottom six rows are compared, as for the message window's frame.
         return Same(s, 5, panel, 0, 0, 240, 6) && Same(s, 5, panel, 0, 54, 240, 6);
       }},
      {"three-state buttons, normal state", [&](const SnapshotSet& s) {
         // The first 40 rows of a button picture are its normal state. The garden must be plain
         // down to row 179, which also shows that the half-tone block and the upper part of the
         // girl are gone.
         const QImage shot = Snapshot(s, 0);
         return !shot.isNull() && CountDifferences(shot, 160, 180, red, 0, 0, 120, 40) == 0 &&
                CountDifferences(shot, 360, 180, blue, 0, 0, 120, 40) == 0 &&
                CountDifferences(shot, 0, 0, garden, 0, 0, 640, 180) == 0;
       }},
      {"map and clock windows with the count-down", [&](const SnapshotSet& s) {
         // Entry -1 is the count-down, which must have been captured at the same wait as the two
         // windows.
         return s.count(-1) == 1 && Whole(s, 3, map) && Same(s, 4, clock, 0, 0, 160, 84);
       }},
      {"timed choice", [&](const SnapshotSet& s) {
         return s.count(-1) == 1 && Same(s, 2, selframe, 0, 0, 400, 12);
       }},
      {"before the effects", [&](const SnapshotSet& s) { return Whole(s, 0, garden); }},
  };
  const char* effects[] = {"FadeIn", "LeftTo", "TopTo", "RndPanel", "Mosaic", "Wave",
                           "ZoomUp", "ZoomDown", "Blind", "Square", "FadeInSect", "LeftToSect",
                           "TopToSect", "RndPanelSect", "MosaicSect", "WaveSect", "ZoomUpSect",
                           "ZoomDownSect"};
  for (int k = 0; k < 18; ++k) {
    // Night and garden take turns, so a snapshot that matched one effect cannot also pass for the
    // next. Square (k = 9) leaves the garden, and FadeInSect (k = 10) then brings night into the
    // rectangle.
    const QImage& after = k % 2 == 0 ? night : garden;
    const int tolerance = (k == 0 || k == 10) ? 1 : 0;  // the fades
    if (k < 10) {
      // The reference is bound to night or garden, which outlive the loop; tolerance ends with
      // each pass and so is captured by value.
      checkpoints.push_back({effects[k], [&after, tolerance](const SnapshotSet& s) {
                               return Whole(s, 0, after, tolerance);
                             }});
    } else {
      // Sect effects change the rectangle 160,120 .. 479,359 only; the
      // garden of Square stays around it.
      checkpoints.push_back({effects[k], [&after, &garden, tolerance](const SnapshotSet& s) {
                               // The four strips above, below, left and right of the rectangle
                               // complete the 640 x 480 window. They get no tolerance, because a
                               // Sect effect must not touch them.
                               return Same(s, 0, after, 160, 120, 320, 240, tolerance) &&
                                      Same(s, 0, garden, 0, 0, 640, 120) &&
                                      Same(s, 0, garden, 0, 360, 640, 120) &&
                                      Same(s, 0, garden, 0, 120, 160, 240) &&
                                      Same(s, 0, garden, 480, 120, 160, 240);
                             }});
    }
  }
  checkpoints.push_back({"the title again at the end", [&](const SnapshotSet& s) { return Whole(s, 0, title); }});

  size_t next = 0;
  for (const Checkpoint& checkpoint : checkpoints) {
    // Takes the earliest match and goes on behind it: if the search starts at 5 and snapshot 8
    // matches, the next one starts at 9. Waits that match nothing are skipped, but states shown in
    // the wrong order fail.
    size_t i = next;
    while (i < run->snapshots.size() && !checkpoint.matches(run->snapshots[i])) ++i;
    ASSERT_LT(i, run->snapshots.size()) << "no wait after snapshot " << next << " shows: " << checkpoint.name;
    next = i + 1;
  }
}

}  // namespace
}  // namespace tavlo::e2e
