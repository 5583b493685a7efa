// Graphic run directly on an engine: the pixels of the screen canvas and the
// window image, the backup of a series, effects, history and the error box.
#include <gtest/gtest.h>

#include "tests/engine-msg/MsgTestUtil.h"
#include "tests/support/BoxRecorder.h"

namespace tavlo::test {
namespace {

// The engine writes beside its working folder: a private one.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment({.workInFolder = true}));

// Effects without waiting: time jumps to every frame's deadline.
class TInstantClock final : public player::TFrameClock {
 public:
  uint32_t Now() override { return now_; }
  // The signed difference keeps the comparison right when the counter wraps. From 1000, a deadline
  // of 1040 moves the time to 1041 and one of 990 leaves it alone; a deadline equal to now still
  // advances by one, so the time is strictly past it afterwards.
  void WaitPast(uint32_t deadline) override {
    if (static_cast<int32_t>(deadline - now_) >= 0) now_ = deadline + 1;
  }

 private:
  uint32_t now_ = 1000;
};

// Channel by channel within 2.
bool Near(uint32_t a, uint32_t b) {
  for (const int shift : {0, 8, 16}) {
    // Each channel is cut out before subtracting, so a difference cannot borrow from its neighbour
    // and the top byte plays no part. 0xFF0000 and 0xFD0200 are near, 0xFF0000 and 0xFC0000 are
    // not.
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

// Red tells the column and green the row, so a pixel read back shows which source pixel it came
// from: (2, 1) gives 0x302020. Up to 14 either way each value fits its own channel, and none is
// white, the background of most checks.
uint32_t Gradient(int x, int y) { return 0x100000u * (x + 1) + 0x001000u * (y + 1) + 0x20u; }

// Runs single Graphic lines on a fresh engine and looks at three results: the screen canvas, the
// window's image and the history. The frame clock is replaced so that effects run to their end
// inside the call.
class GraphicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(title_.Created());
    engine().CanvasCtrl->SetFrameClock(&clock_);
  }
  void TearDown() override {
    // clock_ is declared after title_ and so destroyed before it, while title_ still has to shut
    // the engine down; the canvas must let go of the clock first. TearDown also runs after a
    // failed SetUp, hence the check.
    if (title_.Created()) engine().CanvasCtrl->SetFrameClock(nullptr);
  }
  player::TfrmMain& engine() { return title_.Engine(); }
  void Picture(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& px) {
    title_.Title().WriteFile(name, BmpBytes(w, h, px));
  }
  uint32_t ScreenAt(int win, int x, int y) { return title_.Screen(win).Pixel(x, y) & 0xFFFFFF; }
  uint32_t ImageAt(int win, int x, int y) {
    uint32_t p = 0;
    uint32_t* row = &p;
    // GetPixels fills an array of row pointers; for one pixel the address of a single pointer
    // serves as that array.
    title_.Image(win).GetPixels(x, y, 1, 1, &row);
    return p & 0xFFFFFF;
  }
  player::TCmdGraphic LastHistory(int win) {
    EXPECT_FALSE(engine().WindowHistory[win].empty());
    // A function that returns a value cannot use ASSERT, so an empty history is reported above and
    // answered with a default command instead of reaching back().
    if (engine().WindowHistory[win].empty()) return {};
    return player::TCmdCtrl::ParseGraphic(engine().WindowHistory[win].back());
  }

  TDirectEngine title_;
  TInstantClock clock_;
};

TEST_F(GraphicTest, DrawsThePartFromXYAtThePositionAndShowsIt) {
  Picture("g.bmp", 8, 6, Gradient);
  // Starting at (2, 1), 6 x 5 pixels of the 8 x 6 picture remain. Right and bottom of 0 leave the
  // size to the picture, so it covers 10..15 by 20..24.
  engine().Graphic("Graphic \"g.bmp\",2,1,0,1,\"None\",0,0,0,\"/POS:10,20,0,0\"");
  for (int dy = 0; dy <= 4; ++dy)
    for (int dx = 0; dx <= 5; ++dx) {
      ASSERT_EQ(ScreenAt(0, 10 + dx, 20 + dy), Gradient(2 + dx, 1 + dy)) << dx << "," << dy;
      ASSERT_EQ(ImageAt(0, 10 + dx, 20 + dy), Gradient(2 + dx, 1 + dy)) << dx << "," << dy;
    }
  // One pixel beyond the right, bottom and left edges: a size off by one would colour one of
  // these.
  EXPECT_EQ(ScreenAt(0, 16, 20), 0xFFFFFFu);
  EXPECT_EQ(ScreenAt(0, 10, 25), 0xFFFFFFu);
  EXPECT_EQ(ScreenAt(0, 9, 20), 0xFFFFFFu);
  EXPECT_FALSE(engine().Windows[0]->DrawPending);
  const player::TCmdGraphic kept = LastHistory(0);
  // The history keeps the rectangle as drawn, so that a replay draws it in place.
  EXPECT_EQ(kept, player::TCmdCtrl::ParseGraphic("Graphic \"g.bmp\",2,1,0,1,\"None\",0,0,0,\"/POS:10,20,15,24\""));
  // With the canvas wiped, the recorded line alone must bring the picture back to the same place,
  // from its first pixel to its last.
  engine().CanvasCtrl->GetScreenDC(0).Fill(255, 255, 255);
  engine().Graphic(engine().WindowHistory[0].back());
  EXPECT_EQ(ScreenAt(0, 10, 20), Gradient(2, 1));
  EXPECT_EQ(ScreenAt(0, 15, 24), Gradient(7, 5));
  EXPECT_EQ(ScreenAt(0, 0, 0), 0xFFFFFFu);
}

struct TClipCase {
  const char* line;
  int left, top, right, bottom;  // where the picture's part lands
  int sx, sy;                    // its top-left corner in the picture
};

TEST_F(GraphicTest, ClipsTheTargetToThePicture) {
  // The smaller of the rectangle and the rest of the picture wins. X 5 leaves columns 5..7, so
  // three columns land at 0..2; a 100 x 100 rectangle shrinks to 8 x 6. In the last line the
  // bottom equals the top, which leaves the height to the picture: rows 3..5 land at 50..52.
  const TClipCase cases[] = {
      {"Graphic \"g.bmp\",5,0,0,1,\"None\",0,0,0", 0, 0, 2, 5, 5, 0},  // no /POS, X 5
      {"Graphic \"g.bmp\",0,0,0,1,\"None\",0,0,0,\"/POS:0,0,100,100\"", 0, 0, 7, 5, 0, 0},
      {"Graphic \"g.bmp\",1,2,0,1,\"None\",0,0,0,\"/POS:30,40,32,41\"", 30, 40, 32, 41, 1, 2},
      {"Graphic \"g.bmp\",0,3,0,1,\"None\",0,0,0,\"/POS:50,50,90,50\"", 50, 50, 57, 52, 0, 3},
  };
  Picture("g.bmp", 8, 6, Gradient);
  for (const auto& c : cases) {
    // Wiped for each case, because pixels left by the one before would count as wrong.
    engine().CanvasCtrl->GetScreenDC(0).Fill(255, 255, 255);
    engine().Graphic(c.line);
    int wrong = 0, drawn = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        // The whole area is compared, not just the target, so a stray pixel outside the rectangle
        // fails as well.
        const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        const uint32_t expected = inside ? Gradient(c.sx + x - c.left, c.sy + y - c.top) : 0xFFFFFF;
        wrong += ScreenAt(0, x, y) != expected;
        drawn += inside;
      }
    EXPECT_EQ(wrong, 0) << c.line;
    // Guards the table itself: an inverted rectangle would expect only white and could pass with
    // nothing drawn.
    EXPECT_GT(drawn, 0) << c.line;
  }
}

struct THistoryPosCase {
  const char* pos;  // the line's option, empty for none
  player::TPosRect recorded;
};

TEST_F(GraphicTest, HistoryKeepsTheRectangleThatTheWrittenFormWouldLose) {
  const THistoryPosCase cases[] = {
      {"", {0, 0, 0, 0}},
      {",\"/POS:0,0,100,100\"", {0, 0, 100, 100}},  // written as given
      {",\"/POS:10,20,0,0\"", {10, 20, 17, 25}},
      {",\"/POS:0,0,3,0\"", {0, 0, 3, 5}},
  };
  Picture("g.bmp", 8, 6, Gradient);
  for (const auto& c : cases) {
    engine().Graphic(std::string("Graphic \"g.bmp\",0,0,0,1,\"FadeIn\",0,0,0") + c.pos);
    EXPECT_EQ(player::TCmdCtrl::PosRect(LastHistory(0).Options), c.recorded) << c.pos;
  }
}

constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;

// Columns: 0 white, 1 red, 2 magenta; the bottom-left pixel is magenta
// when `magentaCorner`.
std::function<uint32_t(int, int)> KeyPicture(bool magentaCorner) {
  return [magentaCorner](int x, int y) {
    // Tested before the columns, since this pixel lies in column 0 and would otherwise be white.
    if (magentaCorner && x == 0 && y == 2) return kMagenta;
    return x == 0 ? kWhite : x == 1 ? kRed : kMagenta;
  };
}

struct TKeyCase {
  const char* line;
  bool magentaCorner;
  uint32_t white, red, magenta;  // results in columns 0, 1, 2 (rows 0 and 1)
};

TEST_F(GraphicTest, ColourKeyFromTheOptionOrFromTheBottomLeftPixel) {
  // The third number after the name switches the key on, the last one takes it from the
  // bottom-left pixel. The fourth line has both that and /COLOR:clWhite, and the corner wins:
  // magenta vanishes, white stays. In the fifth the key is off, so the last number has no effect.
  const TKeyCase cases[] = {
      {"Graphic \"k.bmp\",0,0,0,1,\"None\",0,0,0", false, kWhite, kRed, kMagenta},
      {"Graphic \"k.bmp\",0,0,1,1,\"None\",0,0,0", false, kBlue, kRed, kMagenta},
      {"Graphic \"k.bmp\",0,0,1,1,\"None\",0,0,0,/COLOR:clRed", false, kWhite, kBlue, kMagenta},
      {"Graphic \"k.bmp\",0,0,1,1,\"None\",0,0,1,/COLOR:clWhite", true, kWhite, kRed, kBlue},
      {"Graphic \"k.bmp\",0,0,0,1,\"None\",0,0,1", true, kWhite, kRed, kMagenta},  // key off
  };
  for (const auto& c : cases) {
    // Rewritten under the same name each time, so the engine has to load the file afresh: the
    // fourth case depends on the new corner.
    Picture("k.bmp", 3, 3, KeyPicture(c.magentaCorner));
    // Blue does not occur in the picture, so a blue pixel can only be background showing through a
    // keyed one.
    engine().CanvasCtrl->GetScreenDC(0).Fill(0, 0, 255);
    engine().Graphic(c.line);
    // Row 2 is left out because its first pixel changes with magentaCorner.
    for (int y = 0; y <= 1; ++y) {
      EXPECT_EQ(ScreenAt(0, 0, y), c.white) << c.line;
      EXPECT_EQ(ScreenAt(0, 1, y), c.red) << c.line;
      EXPECT_EQ(ScreenAt(0, 2, y), c.magenta) << c.line;
      EXPECT_EQ(ImageAt(0, 1, y), c.red) << c.line;
    }
  }
}

TEST_F(GraphicTest, HalfToneBlendsHalfAndHalf) {
  Picture("h.bmp", 4, 4, [](int, int) { return 0x000000u; });
  engine().Graphic("Graphic \"h.bmp\",0,0,0,1,\"None\",0,1,0");
  const uint32_t p = ScreenAt(0, 1, 1);
  // Black over white is 127.5 per channel, so rounding either way is accepted.
  for (const int shift : {0, 8, 16}) {
    const int channel = static_cast<int>((p >> shift) & 0xFF);
    EXPECT_GE(channel, 127);
    EXPECT_LE(channel, 128);
  }
  EXPECT_EQ(ScreenAt(0, 4, 1), 0xFFFFFFu);
  // Half-tone with the colour key: keyed pixels stay, others blend.
  Picture("hk.bmp", 2, 1, [](int x, int) { return x == 0 ? kWhite : 0x808080u; });
  engine().CanvasCtrl->GetScreenDC(0).Fill(0, 0, 0);
  // The white pixel is keyed and leaves the black canvas alone; blended it would be about 127. The
  // grey one, 0x80 over black, comes to 64 or just below.
  engine().Graphic("Graphic \"hk.bmp\",0,0,1,1,\"None\",0,1,0");
  EXPECT_EQ(ScreenAt(0, 0, 0), 0x000000u);
  for (const int shift : {0, 8, 16}) {
    const int channel = static_cast<int>((ScreenAt(0, 1, 0) >> shift) & 0xFF);
    EXPECT_GE(channel, 63);
    EXPECT_LE(channel, 64);
  }
}

TEST_F(GraphicTest, StretchesTheWholePictureIntoTheClippedRectangle) {
  const uint32_t quadrant[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  Picture("q.bmp", 4, 4, [&quadrant](int x, int y) { return quadrant[(y / 2) * 2 + x / 2]; });
  // Four columns and rows are squeezed into three. Only the corners are checked, as the middle
  // pixels could come from either neighbouring quarter.
  engine().Graphic("Graphic \"q.bmp\",0,0,0,1,\"None\",1,0,0,\"/POS:20,30,22,32\"");
  EXPECT_EQ(ScreenAt(0, 20, 30), quadrant[0]);
  EXPECT_EQ(ScreenAt(0, 22, 30), quadrant[1]);
  EXPECT_EQ(ScreenAt(0, 20, 32), quadrant[2]);
  EXPECT_EQ(ScreenAt(0, 22, 32), quadrant[3]);
  EXPECT_EQ(ScreenAt(0, 23, 30), 0xFFFFFFu);
  EXPECT_EQ(ScreenAt(0, 20, 33), 0xFFFFFFu);
  EXPECT_EQ(LastHistory(0).Options.PosRight, 22);
  // A rectangle larger than the picture shrinks to its size: no enlargement.
  engine().CanvasCtrl->GetScreenDC(0).Fill(255, 255, 255);
  // The 100 x 100 rectangle is cut to 4 x 4, so (3, 3) is the last pixel drawn and its neighbours
  // outside stay white.
  engine().Graphic("Graphic \"q.bmp\",0,0,0,1,\"None\",1,0,0,\"/POS:0,0,99,99\"");
  EXPECT_EQ(ScreenAt(0, 3, 3), quadrant[3]);
  EXPECT_EQ(ScreenAt(0, 4, 0), 0xFFFFFFu);
  EXPECT_EQ(ScreenAt(0, 0, 4), 0xFFFFFFu);
}

TEST_F(GraphicTest, HiddenSeriesKeepsTheFirstBackupUntilAnEffectShowsIt) {
  Picture("r.bmp", 10, 10, [](int, int) { return kRed; });
  Picture("b.bmp", 10, 10, [](int, int) { return kBlue; });
  Picture("m.bmp", 10, 10, [](int, int) { return kMagenta; });
  player::TDisplayWindow& window = *engine().Windows[3];
  engine().CanvasCtrl->GetScreenDC(3).Fill(0, 255, 0);
  // Brings the green canvas into the window's image, which the check at (60, 5) relies on later.
  engine().CanvasCtrl->ShowScreen(3, true);

  engine().Graphic("Graphic \"r.bmp\",0,0,0,0,\"None\",0,0,0,\"/POS:0,0,9,9\",/WIN:3");
  EXPECT_TRUE(window.DrawPending);
  engine().Graphic("Graphic \"b.bmp\",0,0,0,0,\"None\",0,0,0,\"/POS:20,0,29,9\",/WIN:3");
  EXPECT_TRUE(window.DrawPending);
  const player::TTC& backup = engine().CanvasCtrl->BackupCanvas();
  // Green where red has already been drawn shows that the second hidden picture did not renew the
  // backup; had it done so, (5, 5) would be red.
  EXPECT_EQ(backup.Pixel(5, 5) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(backup.Pixel(25, 5) & 0xFFFFFF, 0x00FF00u);
  // The image already holds the pictures (shown without a repaint).
  EXPECT_EQ(ImageAt(3, 5, 5), kRed);

  engine().Graphic("Graphic \"m.bmp\",0,0,0,1,\"FadeIn\",0,0,0,\"/POS:40,0,49,9\",/WIN:3");
  EXPECT_FALSE(window.DrawPending);
  EXPECT_EQ(backup.Pixel(5, 5) & 0xFFFFFF, 0x00FF00u);  // the before-image of the whole series
  // The fade ends with its level-255 blend, a step short of the picture.
  EXPECT_PRED2(Near, ImageAt(3, 5, 5), kRed);
  EXPECT_PRED2(Near, ImageAt(3, 25, 5), kBlue);
  EXPECT_PRED2(Near, ImageAt(3, 45, 5), kMagenta);
  // A place no picture has touched yet keeps its colour through the fade, which covers more than
  // the last rectangle.
  EXPECT_EQ(ImageAt(3, 60, 5), 0x00FF00u);

  // The next series starts from what is shown now.
  engine().Graphic("Graphic \"r.bmp\",0,0,0,0,\"None\",0,0,0,\"/POS:60,0,69,9\",/WIN:3");
  // The backup was taken anew, as magenta is now in it, and before this picture was drawn, as (65,
  // 5) is still green. `backup` is the reference fetched earlier, so this also needs the canvas
  // object to stay the same.
  EXPECT_PRED2(Near, backup.Pixel(45, 5) & 0xFFFFFF, kMagenta);
  EXPECT_EQ(backup.Pixel(65, 5) & 0xFFFFFF, 0x00FF00u);

  // Every history line is without its effect.
  ASSERT_EQ(engine().WindowHistory[3].size(), 4u);
  for (const auto& line : engine().WindowHistory[3]) EXPECT_EQ(player::TCmdCtrl::ParseGraphic(line).Effect, 0);
}

TEST_F(GraphicTest, SectionEffectShowsTheRectangle) {
  Picture("m.bmp", 10, 10, [](int, int) { return kMagenta; });
  engine().Graphic("Graphic \"m.bmp\",0,0,0,1,\"ZoomUpSect\",0,0,0,\"/POS:30,30,39,39\"");
  // An exact match, unlike after the fade: this effect ends on the picture's own pixels. The pixel
  // at x = 29, just left of the rectangle, must stay white.
  EXPECT_EQ(ImageAt(0, 35, 35), kMagenta);
  EXPECT_EQ(ImageAt(0, 29, 35), 0xFFFFFFu);
  EXPECT_FALSE(engine().Windows[0]->DrawPending);
  EXPECT_EQ(LastHistory(0).Effect, 0);
}

TEST_F(GraphicTest, OutsideTheWindowNumbersNothingIsDrawnOrRecorded) {
  Picture("m.bmp", 10, 10, [](int, int) { return kMagenta; });
  for (const char* line : {"Graphic \"m.bmp\",0,0,0,1,\"None\",0,0,0,/WIN:6",
                           "Graphic \"m.bmp\",0,0,0,1,\"None\",0,0,0,/WIN:-1"}) {
    engine().Graphic(line);
  }
  // Looks at every window, so a picture sent to another one instead of being dropped is noticed.
  // Without /POS it would start at (0, 0), the pixel checked.
  for (int win = 0; win < player::kWindowCount; ++win) {
    EXPECT_TRUE(engine().WindowHistory[win].empty()) << win;
    EXPECT_NE(ScreenAt(win, 0, 0), kMagenta) << win;
  }
}

TEST_F(GraphicTest, MissingPictureAsksAbortOrIgnoreAndIgnoreChangesNothing) {
  BoxRecorder boxes;
  // The answer has to be set before the command runs, because the box is raised and answered
  // inside the Graphic call.
  boxes.Answer(platform::BoxButtons::AbortIgnore, platform::BoxAnswer::Ignore);
  engine().Graphic("Graphic \"none.bmp\",0,0,0,1,\"None\",0,0,0");
  // Fatal on purpose: the lines below read the first box.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            platform::Sj("画像ファイル「none.bmp」の読み込みに失敗しました\nこのファイルが存在しないか、"
               "このファイルを読み込むためのSusieプラグインが必要です。"));
  EXPECT_EQ(boxes.Boxes()[0].buttons, platform::BoxButtons::AbortIgnore);
  EXPECT_TRUE(engine().WindowHistory[0].empty());
  EXPECT_EQ(ScreenAt(0, 0, 0), 0xFFFFFFu);
  // An empty reason means that the title goes on after Ignore.
  EXPECT_TRUE(engine().EndReason().empty());
}

}  // namespace
}  // namespace tavlo::test
