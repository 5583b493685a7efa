// The layout pass on the fake surface: line breaks, tags, pages.
#include <gtest/gtest.h>

#include "tests/support/FakeSurface.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "tests/text/OpBuilders.h"

namespace tavlo::test {
namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Lays text out on a 300 by 200 fake surface, in an area 200 by 100 unless a test calls SetArea.
// Expected lists are compared op by op, with X in pixels from the left edge of the area and Start
// as a byte position counted from 1.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::TFontSpec font;
    font.Size = 16;  // one-byte 8 px, double-byte 16 px, lines 18 px
    image.SetFont(font);
    out.Image = &image;
    SetArea(200, 100);
  }
  // The area starts at (10, 5) and not at the origin, so expected X values of 0 also show that
  // positions are relative to the area.
  void SetArea(int w, int h) {
    out.AreaLeft = 10, out.AreaRight = 10 + w;
    out.AreaTop = 5, out.AreaBottom = 5 + h;
  }

  // Declared before out, so it is destroyed after it; out holds a plain pointer to it.
  FakeSurface image{300, 200};
  player::TMessageOut out{MakeFake};
};

TEST_F(LayoutTest, BreakMarkEndsLineAndIsNotDrawn) {
  // Each line opens with its height, 16 + 2 = 18. The mark is byte 4, so the second run starts at
  // 5.
  EXPECT_EQ(out.Layout("ABC#DEF", player::mmKeyWait),
            (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 3), Height(18), NextLine(), TextRun(0, 5, 3)}));
}

TEST_F(LayoutTest, SingleCharacterIsShown) {
  EXPECT_EQ(out.Layout("A", player::mmNone), (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 1)}));
  // One Japanese character is two bytes in CP932, and Length counts bytes.
  EXPECT_EQ(out.Layout(platform::Sj("あ"), player::mmKeyWait), (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 2)}));
  EXPECT_TRUE(out.Layout("", player::mmKeyWait).empty());
}

TEST_F(LayoutTest, GreedyBreaksAtTheRectangleWidth) {
  // A line takes a character while its width with the next one stays
  // strictly below the width.
  struct Case {
    int width;
    std::string text;
    Pairs runs;
  };
  // With 8-pixel characters, four take 32, which is below 33 but not below 32, so the same text
  // breaks after four or after three. In the mixed case, 8 + 16 + 16 = 40 fits in 41 but not in
  // 40.
  const std::vector<Case> cases = {
      {33, "ABCDEFGHIJ", {{1, 4}, {5, 4}, {9, 2}}},
      {32, "ABCDEFGHIJ", {{1, 3}, {4, 3}, {7, 3}, {10, 1}}},
      {200, "ABCDEFGHIJ", {{1, 10}}},
      {40, platform::Sj("Aあいう"), {{1, 3}, {4, 4}}},
      {41, platform::Sj("Aあいう"), {{1, 5}, {6, 2}}},
      {24, platform::Sj("AあBい"), {{1, 1}, {2, 2}, {4, 1}, {5, 2}}},
      // Wider than the rectangle: each character on a line of its own.
      {10, platform::Sj("あい"), {{1, 2}, {3, 2}}},
      {0, "AB", {{1, 1}, {2, 1}}},
      // The next character is measured even when it is a mark.
      {33, "ABCD#EF", {{1, 4}, {6, 2}}},
      {32, "ABC#DEF", {{1, 3}, {5, 3}}},
  };
  for (const Case& c : cases) {
    // The height of 1000 keeps page breaks out of the way, so the width alone decides the runs.
    SetArea(c.width, 1000);
    EXPECT_EQ(Runs(out.Layout(c.text, player::mmKeyWait)), c.runs) << c.text << " in " << c.width;
  }
}

TEST_F(LayoutTest, DoubleByteCharactersAreNeverSplit) {
  std::string text;
  // One single-byte character, then two double-byte ones, repeated: 30 characters in 50 bytes.
  // Breaks at varying widths therefore fall at both odd and even byte positions.
  for (int i = 0; i < 30; ++i) text += (i % 3 == 0) ? std::string("x") : platform::Sj("漢");
  for (int width = 1; width < 120; width += 7) {
    SetArea(width, 100000);
    for (int mode : {player::mmKeyWait, player::mmCharKeyWait}) {
      // The one-based byte where the next run must start. As the text has no marks or tags, the
      // runs must join without gap or overlap.
      size_t next = 1;
      for (const auto& [start, length] : Runs(out.Layout(text, mode))) {
        ASSERT_EQ(static_cast<size_t>(start), next) << width;
        // Walks the run character by character from its zero-based start; each character that
        // begins in the run must also end in it.
        for (size_t i = start - 1; i < static_cast<size_t>(start - 1 + length); i += platform::CharLength(text, i))
          ASSERT_LE(i + platform::CharLength(text, i), static_cast<size_t>(start - 1 + length));
        next = start + length;
      }
      // The runs together must cover the whole text, so after the last one next stands just past
      // byte 50.
      EXPECT_EQ(next, text.size() + 1);
    }
  }
}

TEST_F(LayoutTest, TagsBecomeOpsWithTheirValues) {
  struct Case {
    std::string tag;
    int32_t op, value;
  };
  // A number takes at most two digits, so "+123" gives 12, and a missing number gives 0. Names are
  // case-sensitive and, for B, must match in full: "b" and "Bold" give moNone. "Wait" still counts
  // as a W tag, with value 0. Colour values hold red in the low byte, as clRed shows.
  const std::vector<Case> cases = {
      {"+4", player::moSizeUp, 4},      {"+40", player::moSizeUp, 40},    {"+123", player::moSizeUp, 12},
      {"-3", player::moSizeDown, 3},    {"+x", player::moSizeUp, 0},      {"B", player::moStyleBold, 0},
      {"I", player::moStyleItalic, 0},  {"N", player::moStyleNormal, 0},  {"FAST", player::moSpeedFast, 0},
      {"NORMAL", player::moSpeedNormal, 0}, {"SLOW", player::moSpeedSlow, 0}, {"KEY", player::moKeyWait, 0},
      {"W15", player::moTagPause, 15},  {"Wait", player::moTagPause, 0},  {"clRed", player::moColor, 0x0000FF},
      {"0x00FF00", player::moColor, 0x00FF00}, {"b", player::moNone, 0}, {"Bold", player::moNone, 0},
      {"key", player::moNone, 0},       {"zz", player::moNone, 0},
  };
  for (const Case& c : cases) {
    const std::vector<player::TMsgOp> ops = out.Layout("A<" + c.tag + ">C", player::mmKeyWait);
    // The four ops are the line height, the run for A, the tag and the run for C.
    ASSERT_EQ(ops.size(), 4u) << c.tag;
    EXPECT_EQ(ops[1], TextRun(0, 1, 1)) << c.tag;
    // The tag's op carries the x where it takes effect, here 8, after the one character before it.
    EXPECT_EQ(ops[2], Op(c.op, c.value, 8)) << c.tag;
    EXPECT_EQ(ops[3].Op, player::moText) << c.tag;
    // "A<", the tag and ">" take up size + 3 bytes, so C follows at size + 4; for "+4" that is
    // byte 6.
    EXPECT_EQ(ops[3].Start, static_cast<int32_t>(c.tag.size()) + 4) << c.tag;
  }
}

TEST_F(LayoutTest, TagFontsTakeEffectForMeasuring) {
  // 16 + 16 points: characters 16 px, the line as high as the big text.
  EXPECT_EQ(out.Layout("A<+16>BC", player::mmKeyWait),
            (std::vector<player::TMsgOp>{Height(34), TextRun(0, 1, 1), Op(player::moSizeUp, 16, 8), TextRun(8, 7, 2)}));
  // Bold characters are one pixel wider: four fit in 37, not in 36.
  SetArea(37, 1000);
  EXPECT_EQ(Runs(out.Layout("<B>ABCDEFGH", player::mmKeyWait)), (Pairs{{4, 4}, {8, 4}}));
  SetArea(36, 1000);
  // Four bold characters take 4 * 9 = 36, which is not strictly below 36, so each full line holds
  // three. The runs start at 4 because "<B>" fills bytes 1 to 3.
  EXPECT_EQ(Runs(out.Layout("<B>ABCDEFGH", player::mmKeyWait)), (Pairs{{4, 3}, {7, 3}, {10, 2}}));
  // The image gets its font back.
  EXPECT_EQ(image.Font().Size, 16);
  EXPECT_FALSE(image.Font().Bold);
}

TEST_F(LayoutTest, CharacterModeWaitsBeforeEachCharacter) {
  // A, the switch to bold, two waits (the tag adds one), then C in bold.
  EXPECT_EQ(out.Layout("A<B>C", player::mmCharKeyWait),
            (std::vector<player::TMsgOp>{Height(18), Wait(60), TextRun(0, 1, 1), Op(player::moStyleBold, 0, 8),
                                 Wait(60), Wait(60), TextRun(8, 5, 1)}));
  // The wait a tag adds already has the new speed: after FAST both waits are 20, and after SLOW
  // both are 120.
  EXPECT_EQ(out.Layout("AB<FAST>C<SLOW>D", player::mmCharScroll),
            (std::vector<player::TMsgOp>{Height(18), Wait(60), TextRun(0, 1, 1), Wait(60), TextRun(8, 2, 1),
                                 Op(player::moSpeedFast, 0, 16), Wait(20), Wait(20), TextRun(16, 9, 1),
                                 Op(player::moSpeedSlow, 0, 24), Wait(120), Wait(120), TextRun(24, 16, 1)}));
  // The speed set by the last tag remains in CurrentWait after the layout ends.
  EXPECT_EQ(out.CurrentWait, 120);
}

TEST_F(LayoutTest, LineModesWaitAfterEachLine) {
  // Values unlike the default of 60 and 20 show which setting each wait comes from. The first line
  // ends with the initial 300; the FAST tag opens the second line, so that one ends with 60. Here
  // the tag adds no wait of its own.
  out.InitialWait = 300;
  out.FastWait = 60;
  EXPECT_EQ(out.Layout("AB#<FAST>CD", player::mmLineKeyWait),
            (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 2), Wait(300), Height(18), NextLine(),
                                 Op(player::moSpeedFast), TextRun(0, 10, 2), Wait(60)}));
}

TEST_F(LayoutTest, LessThanWithoutGreaterThanSkipsTheNextCharacter) {
  struct Case {
    std::string text;
    Pairs runs;
  };
  // An unclosed "<" takes one whole character with it: one byte in "A<BC", so C at 4 is next, but
  // two in the Japanese case, so B at 5 is. In "A<>x>B" the tag runs from byte 2 to the ">" at
  // byte 5, which leaves B at 6. In "<>" the skipped character is the ">" itself.
  const std::vector<Case> cases = {
      {"A<BC", {{1, 1}, {4, 1}}},
      {"A<", {{1, 1}}},
      {platform::Sj("A<あB"), {{1, 1}, {5, 1}}},
      {"A<>x>B", {{1, 1}, {6, 1}}},  // the ">" must lie two places after the "<"
      {"<>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Runs(out.Layout(c.text, player::mmKeyWait)), c.runs) << c.text;
  const std::vector<player::TMsgOp> ops = out.Layout("A<BC", player::mmKeyWait);
  // The skipped part still leaves a moNone op, at x 8 behind the A.
  EXPECT_EQ(ops[2], Op(player::moNone, 0, 8));
}

TEST_F(LayoutTest, WaitAtBreakPutsAKeyWaitAtTheMark) {
  // In mmKeyWait the key wait comes out ahead of the line's run, with x 0. In the character mode
  // below, the characters are already out when the mark is reached, so the wait follows them at x
  // 16.
  out.WaitAtBreak = true;
  EXPECT_EQ(out.Layout("ABC#DEF", player::mmKeyWait),
            (std::vector<player::TMsgOp>{Height(18), Key(0), TextRun(0, 1, 3), Height(18), NextLine(),
                                 TextRun(0, 5, 3)}));
  const std::vector<player::TMsgOp> chars = out.Layout("AB#C", player::mmCharKeyWait);
  EXPECT_EQ(chars, (std::vector<player::TMsgOp>{Height(18), Wait(60), TextRun(0, 1, 1), Wait(60), TextRun(8, 2, 1),
                                        Key(16), Height(18), NextLine(), Wait(60), TextRun(0, 4, 1)}));
}

TEST_F(LayoutTest, PagesInKeyWaitModes) {
  SetArea(200, 40);  // two lines of 18 fit
  out.EndWait = true;
  const std::string text = "L1#L2#L3#L4#L5";
  // The third line would end at 54, past the height of 40, so its height op is followed by a key
  // wait at the end of the previous line and a new page. The last key wait comes from EndWait and
  // has no page after it.
  EXPECT_EQ(out.Layout(text, player::mmKeyWait),
            (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 2), Height(18), NextLine(), TextRun(0, 4, 2),
                                 Height(18), Key(16), NewPage(), TextRun(0, 7, 2), Height(18),
                                 NextLine(), TextRun(0, 10, 2), Height(18), Key(16), NewPage(),
                                 TextRun(0, 13, 2), Key(16)}));
  // The byte where the last page begins: four lines of three bytes each, with their marks, come
  // before "L5".
  EXPECT_EQ(out.RestPosition, 13);
  for (int mode : {player::mmLineKeyWait, player::mmCharKeyWait}) {
    const std::vector<player::TMsgOp> ops = out.Layout(text, mode);
    // Five lines at two to a page need two page turns, whatever the waits in between.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), NewPage()), 2) << mode;
    EXPECT_EQ(out.RestPosition, 13) << mode;
  }
}

TEST_F(LayoutTest, ModeNoneDropsWhatDoesNotFit) {
  SetArea(200, 40);
  out.EndWait = true;
  // L3 and L4 are dropped without a page turn or a height op, and the end wait stands after L2.
  EXPECT_EQ(out.Layout("L1#L2#L3#L4", player::mmNone),
            (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 2), Height(18), NextLine(), TextRun(0, 4, 2),
                                 Key(16)}));
  // Stays 0, since no new page was begun.
  EXPECT_EQ(out.RestPosition, 0);
  // At a height of 10 not even the first line of 18 fits, and this mode then gives no ops at all.
  SetArea(200, 10);
  out.EndWait = false;
  EXPECT_TRUE(out.Layout("AB", player::mmNone).empty());
}

TEST_F(LayoutTest, ScrollModesScrollInsteadOfPaging) {
  SetArea(200, 40);
  // Two lines fit. From the third on, a scroll by the line height takes the place of NextLine, and
  // each line, the last included, is followed by its wait.
  const std::vector<player::TMsgOp> ops = out.Layout("L1#L2#L3#L4", player::mmLineScroll);
  EXPECT_EQ(ops, (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 2), Wait(60), Height(18), NextLine(),
                                      TextRun(0, 4, 2), Wait(60), Height(18), Scroll(18),
                                      TextRun(0, 7, 2), Wait(60), Height(18), Scroll(18),
                                      TextRun(0, 10, 2), Wait(60)}));
  // Scrolling begins no new page, so the position stays 0.
  EXPECT_EQ(out.RestPosition, 0);
}

TEST_F(LayoutTest, LineTallerThanAnEmptyPageStaysOnIt) {
  SetArea(200, 10);
  // The first line is too high for the area but is kept, because a new page would give it no more
  // room. The second finds the page occupied and turns it, so the last page starts at byte 4.
  EXPECT_EQ(out.Layout("AB#CD", player::mmKeyWait),
            (std::vector<player::TMsgOp>{Height(18), TextRun(0, 1, 2), Height(18), Key(16), NewPage(),
                                 TextRun(0, 4, 2)}));
  EXPECT_EQ(out.RestPosition, 4);
  // The same holds when scrolling: no Scroll comes before a first line that is too high.
  EXPECT_EQ(out.Layout("AB", player::mmCharScroll),
            (std::vector<player::TMsgOp>{Height(18), Wait(60), TextRun(0, 1, 1), Wait(60), TextRun(8, 2, 1)}));
}

TEST_F(LayoutTest, EndWaitAtTheEndOfTheLastLine) {
  out.EndWait = true;
  // Three characters of 8 pixels put the key wait at x 24.
  EXPECT_EQ(out.Layout("ABC", player::mmKeyWait).back(), Key(24));
  EXPECT_EQ(out.Layout("ABC", player::mmCharKeyWait).back(), Key(24));
  // An empty text has no line and so no height op, but the end wait is still given, at x 0.
  EXPECT_EQ(out.Layout("", player::mmKeyWait), (std::vector<player::TMsgOp>{Key(0)}));
}

TEST_F(LayoutTest, BadColourTagIsReportedAndIgnored) {
  // Must exist before the layout runs, so that the error boxes go to it and are not shown.
  BoxRecorder boxes;
  const std::vector<player::TMsgOp> ops = out.Layout("A<clNoSuchColour>B<0xZZ>C", player::mmKeyWait);
  const std::vector<std::string> errors = boxes.Texts(platform::BoxKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("clNoSuchColour"), std::string::npos);
  EXPECT_NE(errors[1].find("0xZZ"), std::string::npos);
  // The rejected tags still take up their bytes: the first fills 2 to 17, so B is at 18, and the
  // second fills 19 to 24, so C is at 25.
  EXPECT_EQ(Runs(ops), (Pairs{{1, 1}, {18, 1}, {25, 1}}));
  EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const player::TMsgOp& op) { return op.Op == player::moColor; }), 0);
}

TEST_F(LayoutTest, LongLinesMeasureEachCharacterOnce) {
  // A warm layout measures about once per line, not once per character.
  std::string text(4000, 'a');
  SetArea(401, 1000000);  // 50 characters a line
  // This first pass warms up the measuring; the count is set to zero after it, so only the second
  // pass is judged.
  out.Layout(text, player::mmKeyWait);
  image.measures = 0;
  const std::vector<player::TMsgOp> ops = out.Layout(text, player::mmKeyWait);
  ASSERT_EQ(Runs(ops).size(), 80u);
  // The last of 80 runs starts after 79 * 50 = 3950 bytes. make_pair matches because both numbers
  // are int.
  EXPECT_EQ(Runs(ops)[79], std::make_pair(3951, 50));
  // Allows three measurements a line, 240 in all; one for each character would take 4000.
  EXPECT_LE(image.measures, 3 * 80);
}

}  // namespace
}  // namespace tavlo::test
