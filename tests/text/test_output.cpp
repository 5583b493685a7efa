// The output pass on the fake surface: where runs go, shadows, fonts, key
// waits, timed waits, presses and releases, pages and scrolling.
#include <gtest/gtest.h>

#include "platform/EventPump.h"
#include "tests/support/FakeSurface.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "tests/text/OpBuilders.h"

namespace tavlo::test {
namespace {

using platform::PostToMainThread;

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font.Size = 16;
    font.Color = platform::clWhite;
    image.SetFont(font);
    out.Image = &image;
    out.AreaLeft = 10, out.AreaRight = 210;
    out.AreaTop = 5, out.AreaBottom = 105;
  }
  // Shadows and key wait marks are drawn as text too, so they appear in this list in drawing
  // order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& call : image.calls) texts.push_back(call.text);
    return texts;
  }

  // Kept beside the surface's own font so that tests can change it or check that an output has put
  // it back.
  platform::TFontSpec font;
  FakeSurface image{300, 200};
  player::TMessageOut out{MakeFake};
};

// A press has two meanings. During a key wait it ends that wait and turns timed waits on;
// otherwise it turns them off until the release. The release leaves KeyWaiting alone.
TEST(UserInputTest, PressAndReleaseSwitchWaits) {
  struct Case {
    bool keyWaiting, waitsEnabled;
    bool pressKeyWaiting, pressWaitsEnabled;
  };
  const Case cases[] = {
      {false, true, false, false},  // outside a key wait: skip timed waits
      {false, false, false, false},
      {true, true, false, true},    // ends the key wait, waits stay on
      {true, false, false, true},
  };
  player::TMessageOut out{MakeFake};
  for (const Case& c : cases) {
    out.KeyWaiting = c.keyWaiting;
    out.WaitsEnabled = c.waitsEnabled;
    out.UserPress();
    EXPECT_EQ(out.KeyWaiting, c.pressKeyWaiting);
    EXPECT_EQ(out.WaitsEnabled, c.pressWaitsEnabled);
    out.UserRelease();
    EXPECT_EQ(out.KeyWaiting, c.pressKeyWaiting);
    EXPECT_TRUE(out.WaitsEnabled);
  }
}

TEST_F(OutputTest, RunsOfOneLineShareTheirBottomEdge) {
  ASSERT_TRUE(out.Output("A<+16>B", player::mmNone));
  ASSERT_EQ(image.calls.size(), 2u);
  EXPECT_EQ(image.calls[0].x, 10);
  // The line is as high as its tallest run, 34 for size 32, so the 18-high "A" starts at 5 + 34 -
  // 18 = 21 and both runs end at 39.
  EXPECT_EQ(image.calls[0].y, 5 + 34 - 18);
  EXPECT_EQ(image.calls[1].x, 18);
  EXPECT_EQ(image.calls[1].y, 5);
  EXPECT_EQ(image.calls[1].font.Size, 32);
  EXPECT_EQ(image.repaintBlocks.size(), 2u);  // one per run
  EXPECT_TRUE(SameFont(image.Font(), font));  // the tags' font ends with the output
  EXPECT_EQ(out.CurLineHeight, 34);
  EXPECT_FALSE(out.Busy);
  EXPECT_EQ(out.Backup, nullptr);
}

TEST_F(OutputTest, ShadowOffsetGrowsWithTheSize) {
  // The expected offsets fit 1 + size / 24 in whole numbers, held at 4: 23 gives 1, 24 gives 2,
  // and 150 would give 7 but stays at 4.
  const std::pair<int, int> cases[] = {{16, 1}, {23, 1}, {24, 2}, {48, 3}, {72, 4}, {150, 4}};
  out.Shadow = true;
  out.ShadowColor = 0x123456;
  // The largest size needs a taller rectangle than the 100 pixels of the fixture.
  out.AreaBottom = 195;
  for (const auto& [size, offset] : cases) {
    font.Size = size;
    image.SetFont(font);
    image.calls.clear();
    ASSERT_TRUE(out.Output("A", player::mmNone));
    // Two calls for one run: the shadow comes first, so that the text drawn second lies on top of
    // it.
    ASSERT_EQ(image.calls.size(), 2u) << size;
    EXPECT_EQ(image.calls[0].font.Color, 0x123456) << size;
    EXPECT_EQ(image.calls[0].x, 10 + offset) << size;
    EXPECT_EQ(image.calls[0].y, 5 + offset) << size;
    EXPECT_EQ(image.calls[1].font.Color, platform::clWhite) << size;
    EXPECT_EQ(image.calls[1].x, 10) << size;
    EXPECT_EQ(image.calls[1].y, 5) << size;
  }
}

TEST_F(OutputTest, TagsChangeTheDrawingFont) {
  ASSERT_TRUE(out.Output("A<clRed>B<B>C<I>D<N>E<-4>F", player::mmKeyWait));
  // Stops the test if the runs differ, since the checks below index the calls by run.
  ASSERT_EQ(Texts(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  EXPECT_EQ(image.calls[0].font.Color, platform::clWhite);
  EXPECT_EQ(image.calls[1].font.Color, platform::clRed);
  EXPECT_TRUE(image.calls[2].font.Bold);
  EXPECT_TRUE(image.calls[3].font.Italic);
  // The italic tag replaces bold instead of adding to it.
  EXPECT_FALSE(image.calls[3].font.Bold);
  EXPECT_FALSE(image.calls[4].font.Italic || image.calls[4].font.Bold);
  EXPECT_EQ(image.calls[5].font.Size, 12);
  // The colour outlives the style reset and the size change: <N> ends bold and italic but not
  // <clRed>.
  EXPECT_EQ(image.calls[5].font.Color, platform::clRed);
  EXPECT_TRUE(SameFont(image.Font(), font));
}

TEST_F(OutputTest, KeyWaitEndsWithAPress) {
  // The start values are the failing ones, so a callback that did not run would be noticed.
  bool waited = false, nested = true;
  // Posted before the output starts, this runs when Output handles events inside its key wait,
  // after "A" and before "B". Without its press the wait would not end.
  PostToMainThread([&] {
    waited = out.KeyWaiting && image.calls.size() == 1;
    nested = out.Output("X", player::mmNone);  // busy: nothing is drawn
    out.UserPress();
  });
  ASSERT_TRUE(out.Output("A<KEY>B", player::mmKeyWait));
  EXPECT_TRUE(waited);
  EXPECT_FALSE(nested);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(out.Busy);
  EXPECT_FALSE(out.KeyWaiting);
  EXPECT_TRUE(out.Output("C", player::mmNone));
}

TEST_F(OutputTest, AutoKeyWaitEndsKeyWaitsByItself) {
  // No press is posted in this test, so the key waits, including the one EndWait adds, have to end
  // on their own time of 0.
  out.AutoKeyWaitMs = 0;
  out.EndWait = true;
  out.WaitsEnabled = false;
  ASSERT_TRUE(out.Output("A<KEY>B#C", player::mmKeyWait));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B", "C"}));
  // Ending a key wait by time turns timed waits back on, just as a press does.
  EXPECT_TRUE(out.WaitsEnabled);
}

TEST_F(OutputTest, ReplayWithoutWaitsActiveSkipsEveryWait) {
  out.WaitsActive = false;
  // Ten minutes in milliseconds: a wait that was not skipped would hold the test up visibly.
  out.InitialWait = 600000;
  ASSERT_TRUE(out.Output("A<KEY>B<W99>C", player::mmCharKeyWait));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B", "C"}));
  // Adds waits at line breaks and at the end for the second output, again without anything to end
  // them but WaitsActive.
  out.WaitAtBreak = out.EndWait = true;
  ASSERT_TRUE(out.Output("D#E", player::mmLineScroll));
  EXPECT_EQ(Texts().back(), "E");
}

TEST_F(OutputTest, HeldPressSkipsTimedWaitsUpToTheNextKeyWait) {
  out.InitialWait = 600000;  // ten minutes a character unless skipped
  // Pressed outside a key wait, this turns timed waits off before the output begins.
  out.UserPress();
  bool keyWaitHeld = false;
  out.ShowKeyWaitChar = true;
  // The mark is drawn as text, so its call shows that the key wait has begun. The press is posted
  // rather than made here, so it arrives when the wait handles events.
  image.onTextOut = [&](const FakeSurface::Call& call) {
    if (call.text != out.KeyWaitChar) return;  // the mark: inside the key wait
    PostToMainThread([&] {
      // Three calls are "A", "B" and the mark; "C" must not be drawn yet.
      keyWaitHeld = out.KeyWaiting && image.calls.size() == 3;
      out.UserPress();
    });
  };
  // The press that ends the key wait turns timed waits on again, so "C" would take the ten minutes
  // if <FAST> had not switched to this time of 0.
  out.FastWait = 0;
  ASSERT_TRUE(out.Output("AB<FAST><KEY>C", player::mmCharKeyWait));
  EXPECT_TRUE(keyWaitHeld);  // the key wait still waited for its press
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B", out.KeyWaitChar, "C"}));
  EXPECT_TRUE(out.WaitsEnabled);
}

TEST_F(OutputTest, KeyWaitMarkBlinksAtItsPlaceAndIsErased) {
  out.ShowKeyWaitChar = true;
  out.BlinkTime = 5;
  out.AutoKeyWaitMs = 30;
  ASSERT_TRUE(out.Output("ABC<KEY>D", player::mmKeyWait));
  int marks = 0;
  for (const auto& call : image.calls) {
    if (call.text != out.KeyWaitChar) continue;
    ++marks;
    // The mark stands right behind "ABC", three characters of 8 from the left edge at 10.
    EXPECT_EQ(call.x, 10 + 24);
    EXPECT_EQ(call.y, 5);
  }
  // How often the mark shows in 30 ms depends on timing, so only a lower bound is checked.
  EXPECT_GE(marks, 1);
  EXPECT_GE(image.copies, marks);  // every shown mark is erased again
  EXPECT_EQ(Texts().back(), "D");

  image.calls.clear();
  image.copies = 0;
  out.ShowKeyWaitChar = false;
  ASSERT_TRUE(out.Output("ABC<KEY>D", player::mmKeyWait));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"ABC", "D"}));
  EXPECT_EQ(image.copies, 0);
}

TEST_F(OutputTest, NewPageRestoresThePictureAndStartsAtTheTop) {
  // The area is 40 high: two lines take 36 and a third would need 54, so "L3" opens a new page.
  out.AreaBottom = 45;  // two lines of 18
  image.FillRect(0, 0, 300, 200, 0x336699);
  PostToMainThread([&] {
    image.FillRect(50, 50, 10, 10, platform::clRed);  // drawn over while the first page waits
    out.UserPress();
  });
  ASSERT_TRUE(out.Output("L1#L2#L3", player::mmKeyWait));
  ASSERT_EQ(Texts(), (std::vector<std::string>{"L1", "L2", "L3"}));
  EXPECT_EQ(image.calls[0].y, 5);
  EXPECT_EQ(image.calls[1].y, 23);
  EXPECT_EQ(image.calls[2].y, 5);
  // The red square lies below the text area, which ends at 45, so the restore covers more of the
  // picture than the message rectangle.
  EXPECT_EQ(image.Pixel(55, 55), platform::ColorToPixel(0x336699));
  // "L3" starts at the seventh byte of "L1#L2#L3", counted from 1 with the break characters
  // included.
  EXPECT_EQ(out.RestPosition, 7);
}

TEST_F(OutputTest, ModeNoneShowsOnlyWhatFits) {
  out.AreaBottom = 45;
  ASSERT_TRUE(out.Output("L1#L2#L3#L4", player::mmNone));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"L1", "L2"}));
  // Lines that do not fit are dropped without a new page, so there is no last page to point to.
  EXPECT_EQ(out.RestPosition, 0);
}

TEST_F(OutputTest, ScrollDrawsThePageAgainHigherWithTheNewLineAtTheBottom) {
  out.AreaBottom = 45;
  out.EndWait = true;
  out.AutoKeyWaitMs = 0;
  out.WaitsEnabled = false;  // a held press: no line waits
  ASSERT_TRUE(out.Output("L1#L2#L3#L4", player::mmLineScroll));
  // Pairs each text with its height on the surface, so that the whole drawing order can be written
  // as one table.
  struct Shown {
    std::string text;
    int y;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown;
  for (const auto& call : image.calls) shown.push_back({call.text, call.y});
  // Lines of 18 in 40: the first scroll moves up by 14, the second by 18;
  // a line wholly above the rectangle is not drawn again.
  const std::vector<Shown> want = {{"L1", 5},  {"L2", 23}, {"L1", -9}, {"L2", 9},
                                   {"L3", 27}, {"L2", -9}, {"L3", 9},  {"L4", 27}};
  EXPECT_EQ(shown.size(), want.size());
  for (size_t i = 0; i < std::min(shown.size(), want.size()); ++i) {
    EXPECT_EQ(shown[i].text, want[i].text) << i;
    EXPECT_EQ(shown[i].y, want[i].y) << i;
    EXPECT_EQ(image.calls[i].x, 10) << i;
  }
  // LineY counts from the top of the area: the last line is drawn at 27 and the area starts at 5.
  EXPECT_EQ(out.LineY, 22);
  EXPECT_EQ(out.Backup, nullptr);
}

// A repaint covers just the run that was drawn. Character mode reveals three runs and the other
// two modes the whole line; a shadow of 1 pixel widens and heightens each block by 1.
TEST_F(OutputTest, EachRevealedRunRepaintsOnlyItsBlock) {
  struct Case {
    int32_t mode;
    bool shadow;
    std::vector<platform::TBlock> blocks;
  };
  // Runs of 8 px a character, 18 high, at (10, 5); a shadow 1 px off.
  const Case cases[] = {
      {player::mmCharKeyWait, false, {{10, 5, 8, 18}, {18, 5, 8, 18}, {26, 5, 16, 18}}},
      {player::mmCharKeyWait, true, {{10, 5, 9, 19}, {18, 5, 9, 19}, {26, 5, 17, 19}}},
      {player::mmKeyWait, false, {{10, 5, 32, 18}}},
      {player::mmLineScroll, true, {{10, 5, 33, 19}}},
  };
  // Keeps the character mode from pausing after each character.
  out.WaitsEnabled = false;
  for (const Case& c : cases) {
    image.repaintBlocks.clear();
    image.repaints = 0;
    out.Shadow = c.shadow;
    ASSERT_TRUE(out.Output("AB" + platform::Sj("あ"), c.mode));
    // Repaints of the whole surface are counted apart from those of blocks, and none may occur.
    EXPECT_EQ(image.repaints, 0) << c.mode;
    ASSERT_EQ(image.repaintBlocks.size(), c.blocks.size()) << c.mode;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      const platform::TBlock& got = image.repaintBlocks[i];
      const platform::TBlock& want = c.blocks[i];
      EXPECT_EQ(std::tie(got.X, got.Y, got.W, got.H), std::tie(want.X, want.Y, want.W, want.H))
          << c.mode << " " << c.shadow << " run " << i;
    }
  }
}

TEST_F(OutputTest, BadColourTagStillEndsTheOutput) {
  // Records the message boxes raised while it lives, so the error can be counted after the output.
  BoxRecorder boxes;
  const bool done = out.Output("A<clBogus>B", player::mmCharKeyWait);
  EXPECT_TRUE(done);
  EXPECT_EQ(boxes.Texts(platform::BoxKind::Error).size(), 1u);
  EXPECT_FALSE(out.Busy);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"A", "B"}));
  // The unknown colour leaves the font as it was, and the text after the tag is still drawn.
  EXPECT_EQ(image.calls[1].font.Color, platform::clWhite);
  EXPECT_TRUE(out.Output("C", player::mmNone));
}

TEST_F(OutputTest, WithoutImageNothingHappens) {
  out.Image = nullptr;
  EXPECT_FALSE(out.Output("A", player::mmNone));
  // Busy must stay clear after a refused output, or later calls would be refused as nested ones.
  EXPECT_FALSE(out.Busy);
  EXPECT_TRUE(out.Layout("A", player::mmNone).empty());
}

}  // namespace
}  // namespace tavlo::test
