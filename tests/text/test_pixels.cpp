// Output on the Qt surface: what the tags do to the pixels, shadows,
// scrolling over a picture, long real texts in every mode, and line breaks
// against plain measuring of every candidate.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "tests/text/OpBuilders.h"
#include "platform/qt/QtSurface.h"

namespace tavlo::test {
namespace {

using platform::QImageSurface;

// A long text without tags or line breaks of its own, so that each break seen in these tests comes
// from the layout.
std::string Rashomon() {
  std::ifstream file(TAVLO_TESTDATA "/sjis/rashomon-cp932.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '<' || c == '>' || c == '#'; });
  return text;
}

// Base font of the pixel tests; those that need another face, weight or slant change the returned
// copy.
platform::TFontSpec Gothic(int size, platform::TColor color = platform::clWhite) {
  platform::TFontSpec font;
  font.Name = platform::Sj("ＭＳ ゴシック");
  font.Size = size;
  font.Color = color;
  return font;
}

// Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. A TColor has red and blue
// the other way round, which is why 0xFF0000 is blue as a colour.
uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// A copy of the surface's pixels at one moment; later drawing does not change it, so pictures
// taken before and after can be compared.
struct Picture {
  explicit Picture(const platform::Surface& surface)
      : w(surface.Width()), h(surface.Height()), pixels(static_cast<size_t>(w) * h) {
    // GetPixels fills the picture through one pointer per row, each pointing into the single pixel
    // array.
    std::vector<uint32_t*> rows(h);
    for (int j = 0; j < h; ++j) rows[j] = pixels.data() + static_cast<size_t>(j) * w;
    surface.GetPixels(0, 0, w, h, rows.data());
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
  // The width and height must stay declared before pixels: members are initialised in declaration
  // order, and the array's size is computed from these two.
  int w, h;
  std::vector<uint32_t> pixels;
};

// Ink bounds of pixels that satisfy a test.
struct Ink {
  // The start values let the first hit set all four bounds. With a count of 0 they mean nothing
  // and Height() is negative, so tests check the count first.
  int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  int Height() const { return bottom - top + 1; }
};
template <class Test>
Ink FindInk(const Picture& picture, Test test) {
  Ink ink;
  for (int y = 0; y < picture.h; ++y)
    for (int x = 0; x < picture.w; ++x)
      if (test(picture.At(x, y))) {
        ++ink.count;
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}
// The gap between 60 and 160 leaves out the blended pixels at glyph edges, so a pixel passes at
// most one of these four tests.
bool IsRed(uint32_t p) { return Channel(p, 16) > 160 && Channel(p, 8) < 60 && Channel(p, 0) < 60; }
bool IsGreen(uint32_t p) { return Channel(p, 8) > 160 && Channel(p, 16) < 60 && Channel(p, 0) < 60; }
bool IsBlue(uint32_t p) { return Channel(p, 0) > 160 && Channel(p, 16) < 60 && Channel(p, 8) < 60; }
bool IsLight(uint32_t p) { return Channel(p, 16) > 160 && Channel(p, 8) > 160 && Channel(p, 0) > 160; }

// Real text on a 400 x 120 surface, in an area 100 high. An AutoKeyWaitMs of 0 lets the modes with
// key waits run through without a press.
class PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image.FillRect(0, 0, image.Width(), image.Height(), platform::clBlack);
    image.SetFont(Gothic(16));
    out.Image = &image;
    out.AreaLeft = 10, out.AreaRight = 390;
    out.AreaTop = 10, out.AreaBottom = 110;
    out.AutoKeyWaitMs = 0;
  }
  // Clears the surface first, so the ink found belongs to this text alone. The picture stays on
  // the surface for further checks.
  Ink Draw(const std::string& text, bool (*test)(uint32_t) = IsLight) {
    image.FillRect(0, 0, image.Width(), image.Height(), platform::clBlack);
    EXPECT_TRUE(out.Output(text, player::mmNone));
    return FindInk(Picture(image), test);
  }

  QImageSurface image{400, 120};
  player::TMessageOut out{platform::CreateSurface};
};

TEST_F(PixelTest, ColourTagsColourTheFollowingText) {
  image.FillRect(0, 0, 400, 120, platform::clBlack);
  ASSERT_TRUE(out.Output("<clRed>AAAA<0x00FF00>BBBB", player::mmNone));
  const Picture picture(image);
  const Ink red = FindInk(picture, IsRed), green = FindInk(picture, IsGreen);
  // Without ink the bounds compared below would be meaningless, hence the stop here.
  ASSERT_GT(red.count, 20);
  ASSERT_GT(green.count, 20);
  EXPECT_LT(red.right, green.left);
  // No white pixel means that no character was drawn in the surface's own colour before the first
  // tag took effect.
  EXPECT_EQ(FindInk(picture, IsLight).count, 0);
}

TEST_F(PixelTest, SizeAndStyleTagsShowInTheInk) {
  const Ink plain = Draw("HHHH");
  const Ink big = Draw("<+20>HHHH");
  const Ink bold = Draw("<B>HHHH");
  // Size tags add to the current size, so 16 + 20 - 20 must give the same ink as no tag at all.
  const Ink back = Draw("<+20><-20>HHHH");
  ASSERT_GT(plain.count, 20);
  // 36 points against 16 is a factor of 2.25; asking for more than 1.5 leaves room for rounding
  // and hinting.
  EXPECT_GT(big.Height(), plain.Height() * 3 / 2);
  EXPECT_GT(big.right - big.left, (plain.right - plain.left) * 3 / 2);
  EXPECT_GT(bold.count, plain.count * 11 / 10);
  EXPECT_EQ(back.count, plain.count);
  EXPECT_EQ(image.Font().Size, 16);
}

TEST_F(PixelTest, ShadowLiesRightAndBelow) {
  out.Shadow = true;
  out.ShadowColor = 0xFF0000;  // blue
  // With 32 added to 16 the size is 48, where the shadow offset is 3.
  for (const auto& [tag, offset] : {std::pair<std::string, int>{"", 1}, {"<+32>", 3}}) {
    const Ink blue = Draw(tag + "HH", IsBlue);
    const Ink light = Draw(tag + "HH", IsLight);
    ASSERT_GT(blue.count, 10) << tag;
    // The shadow is the same text moved, so its right and bottom edges stick out by exactly the
    // offset, even where the light text covers the rest of it.
    EXPECT_EQ(blue.right - light.right, offset) << tag;
    EXPECT_EQ(blue.bottom - light.bottom, offset) << tag;
  }
}

TEST_F(PixelTest, BadColourTagLeavesTheRestInTheCurrentColour) {
  BoxRecorder boxes;
  // Shows where "AB" alone ends, so red ink well to the right of it must come from the "CD" after
  // the bad tag.
  const Ink before = Draw("<clRed>AB", IsRed);
  const Ink all = Draw("<clRed>AB<clBogus>CD", IsRed);
  EXPECT_EQ(boxes.Texts(platform::BoxKind::Error).size(), 1u);
  EXPECT_FALSE(out.Busy);
  EXPECT_GT(all.right, before.right + 10);
  // Looks at the last drawing again: the text after the bad tag must not fall back to the font's
  // white.
  EXPECT_EQ(FindInk(Picture(image), IsLight).count, 0);
}

// A picture that is not flat, so that moved or lost background shows.
void PaintBackground(platform::Surface& surface) {
  const int w = surface.Width(), h = surface.Height();
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  std::vector<uint32_t*> rows(h);
  for (int y = 0; y < h; ++y) {
    rows[y] = pixels.data() + static_cast<size_t>(y) * w;
    // Red and green run from 60 to 139 and blue from 60 to 123, so no background pixel passes the
    // red, green, blue or light test, while neighbouring rows and columns differ.
    for (int x = 0; x < w; ++x)
      rows[y][x] = (60 + (x * 3) % 80) << 16 | (60 + (y * 5) % 80) << 8 | (60 + (x + y) % 64);
  }
  surface.PutPixels(0, 0, w, h, rows.data());
}

TEST_F(PixelTest, ScrollMovesTheTextUpOverAnIntactPicture) {
  // Five lines scrolled in a rectangle of three look like the last three
  // written straight onto the picture.
  const int lh = image.TextHeight("L");
  // Room for exactly three lines, so each scroll moves by one whole line and no cut line remains
  // at the top.
  out.AreaBottom = out.AreaTop + 3 * lh;
  out.WaitsActive = false;
  QImageSurface reference(400, 120);
  reference.SetFont(Gothic(16));
  // A second output with its own surface writes the expected picture, using the same area and no
  // scrolling.
  player::TMessageOut direct{platform::CreateSurface};
  direct.Image = &reference;
  direct.AreaLeft = out.AreaLeft, direct.AreaRight = out.AreaRight;
  direct.AreaTop = out.AreaTop, direct.AreaBottom = out.AreaBottom;
  direct.WaitsActive = false;

  // Each scrolling mode is compared with the mode that reveals text in the same steps, by line or
  // by character, but needs no new page for three lines.
  for (const auto& [mode, plainMode] : {std::pair{player::mmLineScroll, player::mmKeyWait}, {player::mmCharScroll, player::mmCharKeyWait}}) {
    // Both surfaces get a fresh background in each round, as the text of the previous one is still
    // on them.
    PaintBackground(reference);
    ASSERT_TRUE(direct.Output("<clYellow>LINE3#<clAqua>LINE4#<clFuchsia>LINE5", plainMode));
    PaintBackground(image);
    ASSERT_TRUE(out.Output("<clRed>LINE1#<clLime>LINE2#<clYellow>LINE3#<clAqua>LINE4#<clFuchsia>LINE5",
                           mode));
    const Picture got(image), want(reference);
    int maxDiff = 0, differing = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
      int diff = 0;
      for (int shift : {0, 8, 16})
        diff = std::max(diff, std::abs(static_cast<int>(Channel(got.pixels[i], shift)) -
                                       static_cast<int>(Channel(want.pixels[i], shift))));
      maxDiff = std::max(maxDiff, diff);
      if (diff > 2) ++differing;
    }
    EXPECT_EQ(maxDiff, 0) << mode;  // drawn again, not mixed from layers
    EXPECT_EQ(differing, 0) << mode;
    // The first two lines are the red and the lime one, so any ink of these colours would be left
    // over from a line that scrolled out.
    EXPECT_EQ(FindInk(got, IsRed).count, 0) << mode;
    EXPECT_EQ(FindInk(got, IsGreen).count, 0) << mode;
    // Yellow belongs to the third line, which must still be there as the top one.
    EXPECT_GT(FindInk(got, [](uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) < 40; }).count, 20) << mode;
  }
}

// Counts pixels whose full 32-bit values differ. Both pictures must have the same size, since the
// second is read at the first one's indexes.
int CountDifferences(const Picture& a, const Picture& b) {
  int differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
  return differing;
}

// Drawing character by character must give the same pixels as drawing whole lines, overhanging
// strokes, shadows and style changes included. The first mode's picture is the measure for the
// others.
TEST_F(PixelTest, EveryModeGivesTheSameFinalPicture) {
  struct Case {
    const char* face;
    int points;
    bool shadow;
    std::string text;
  };
  const Case cases[] = {
      {"ＭＳ Ｐゴシック", 16, false, platform::Sj("羅生門の下で雨やみを待っていた。広い門の下には、この男のほかに誰もいない。")},
      {"ＭＳ Ｐゴシック", 16, true, platform::Sj("ある日の暮方の事である。一人の下人が、羅生門の下で雨やみを待っていた。")},
      {"ＭＳ ゴシック", 12, false, "Fixed <clRed>face<clWhite>, " + platform::Sj("全角とﾊﾝｶｸ") + " <B>bold<N> and <I>italic<N> text."},
      {"ＭＳ Ｐ明朝", 24, false, platform::Sj("大きな<+8>字<-8>と小さな字") + "#" + platform::Sj("二行目「ジ」")},
      {"ＭＳ 明朝", 9, true, platform::Sj("九ポイントの明朝体、影つき。") + "Proportional? No: fixed pitch."},
      {"ＭＳ Ｐゴシック", 36, false, platform::Sj("大きい文字ジ")},
      {"DejaVu Sans", 13, false, "Wavy office fill: AVAWAY To. #iiijjj WWW " + platform::Sj("かな")},
  };
  out.InitialWait = 0;
  for (const Case& c : cases) {
    platform::TFontSpec font = Gothic(c.points);
    font.Name = platform::Sj(c.face);
    out.Shadow = c.shadow;
    out.ShadowColor = 0x203040;
    std::optional<Picture> first;
    // Relies on the mode constants being consecutive, from mmNone up to mmCharScroll.
    for (int mode = player::mmNone; mode <= player::mmCharScroll; ++mode) {
      image.SetFont(font);
      PaintBackground(image);
      ASSERT_TRUE(out.Output(c.text, mode));
      // The texts have to fit the area: a new page would leave a different picture and set
      // RestPosition.
      EXPECT_EQ(out.RestPosition, 0);
      const Picture picture(image);
      if (!first) {
        first = picture;
        // Makes sure there is text to compare, as pictures without any would agree as well.
        EXPECT_GT(FindInk(picture, IsLight).count, 20) << c.face << " " << c.points;
        continue;
      }
      EXPECT_EQ(CountDifferences(picture, *first), 0) << c.face << " " << c.points << " mode " << mode;
    }
  }
}

TEST_F(PixelTest, ScrolledPageIsTheSamePictureAsOneWrittenDirectly) {
  // Seven lines of 21 px in the 110-px message rectangle: after two scrolls
  // (by 16 and by 21) the second line shows its last 5 rows at the top,
  // lines 3 to 7 follow below it.
  QImageSurface screen(640, 480), reference(640, 480);
  std::vector<std::string> lines;
  for (const char* line : {"一行目の文字", "二行目、ジグザグ", "三行目 Mixed text", "<clYellow>四行目<clWhite>の色",
                           "五行目の<B>太字<N>", "六行目です", "七行目「ジ」"})
    lines.push_back(platform::Sj(line));
  // The first line carries no tags, so leaving it out of the second string does not change the
  // font or colour of the lines after it.
  std::string all, lastSix;
  for (size_t i = 0; i < lines.size(); ++i) {
    all += (i ? "#" : "") + lines[i];
    if (i >= 1) lastSix += (i > 1 ? "#" : "") + lines[i];
  }
  platform::TFontSpec font = Gothic(16);
  font.Name = platform::Sj("ＭＳ Ｐゴシック");
  for (const bool shadow : {false, true}) {
    out.Shadow = shadow;
    out.ShadowColor = 0x404040;
  out.InitialWait = 0;
    out.Image = &reference;
    // Six lines of 21 are 126 high, which is 16 more than the rectangle. Starting 16 higher, at
    // 334, makes them end at 460, where the scrolled text ends too.
    out.AreaLeft = 60, out.AreaRight = 580, out.AreaTop = 350 - 16, out.AreaBottom = 460;
    reference.SetFont(font);
    PaintBackground(reference);
    const Picture background(reference);
    ASSERT_TRUE(out.Output(lastSix, player::mmNone));
    // Above the rectangle the picture stays.
    std::vector<const uint32_t*> rows(350);
    for (int y = 0; y < 350; ++y) rows[y] = background.pixels.data() + static_cast<size_t>(y) * 640;
    reference.PutPixels(0, 0, 640, 350, rows.data());
    const Picture want(reference);

    out.Image = &screen;
    out.AreaTop = 350;
    for (const int32_t mode : {player::mmLineScroll, player::mmCharScroll}) {
      // Font and background are set anew for each mode, because the screen still holds the
      // previous mode's result.
      screen.SetFont(font);
      PaintBackground(screen);
      ASSERT_TRUE(out.Output(all, mode));
      EXPECT_EQ(CountDifferences(Picture(screen), want), 0) << "mode " << mode << " shadow " << shadow;
    }
  }
}

TEST_F(PixelTest, KeyWaitMarkBlinksInsideItsBlockAndLeavesTheLineAsItWas) {
  struct Case {
    const char* face;
    bool italic;
    const char* mark;
    const char* line;
  };
  const Case cases[] = {
      {"ＭＳ Ｐゴシック", false, "▼", "ゲームのジ"},  {"ＭＳ Ｐゴシック", true, "▼", "イタリックのジ"},
      {"ＭＳ Ｐゴシック", true, "★", "星のマーク、ジ"}, {"ＭＳ ゴシック", false, "★", "Fixed ff"},
      {"DejaVu Sans", true, "★", "Wolf"},
  };
  out.AreaLeft = 10, out.AreaRight = 390, out.AreaTop = 10, out.AreaBottom = 110;
  int inkInBlocks = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + c.mark + " " + c.line);
    platform::TFontSpec font = Gothic(16);
    font.Name = platform::Sj(c.face);
    font.Italic = c.italic;
    const std::string text = platform::Sj(c.line) + "<KEY>";
    out.KeyWaitChar = platform::Sj(c.mark);
    out.BlinkTime = 1;

    // The line without a mark.
    image.SetFont(font);
    // This first output gives the picture the surface must return to once the mark is erased.
    out.ShowKeyWaitChar = false;
    out.AutoKeyWaitMs = 0;
    PaintBackground(image);
    ASSERT_TRUE(out.Output(text, player::mmKeyWait));
    const Picture plain(image);
    // The place where the mark is expected: directly behind the line and as large as the mark's
    // own text measures.
    const platform::TBlock block{10 + image.TextWidth(platform::Sj(c.line)), 10, image.TextWidth(out.KeyWaitChar),
                                 image.TextHeight(out.KeyWaitChar)};
    const auto inBlock = [&](int x, int y) {
      return x >= block.X && x < block.X + block.W && y >= block.Y && y < block.Y + block.H;
    };
    PaintBackground(image);
    const Picture background(image);
    // Counts pixels of the line that already lie in the mark's block, such as the overhang of a
    // slanted last character. Erasing with the bare background would wipe them out.
    for (int y = block.Y; y < block.Y + block.H; ++y)
      for (int x = block.X; x < block.X + block.W; ++x) inkInBlocks += plain.At(x, y) != background.At(x, y);

    // The mark while it shows: inside its block only.
    out.ShowKeyWaitChar = true;
    // With -1 the wait does not end by time, so the mark is still up when the posted callback
    // takes its picture and then presses.
    out.AutoKeyWaitMs = -1;
    // Optional because a Picture can only be made from a surface, and because an empty one shows
    // that the callback did not run.
    std::optional<Picture> shown;
    platform::PostToMainThread([&] {
      shown.emplace(image);
      out.UserPress();
    });
    ASSERT_TRUE(out.Output(text, player::mmKeyWait));
    ASSERT_TRUE(shown.has_value());
    int inside = 0, outside = 0;
    for (int y = 0; y < plain.h; ++y)
      for (int x = 0; x < plain.w; ++x)
        if (shown->At(x, y) != plain.At(x, y)) ++(inBlock(x, y) ? inside : outside);
    // Proves that the mark was visible when the picture was taken; otherwise the check for changes
    // outside the block would pass for nothing.
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(CountDifferences(Picture(image), plain), 0);

    // Blinking many times changes nothing for good.
    out.AutoKeyWaitMs = 40;
    PaintBackground(image);
    ASSERT_TRUE(out.Output(text, player::mmKeyWait));
    EXPECT_EQ(CountDifferences(Picture(image), plain), 0);
  }
  // Summed over the cases, since a single face need not reach into the block. Were it 0, the
  // comparisons with the plain line would not test the restoring of covered strokes.
  EXPECT_GT(inkInBlocks, 0);  // some line reaches into its mark's block
}

TEST_F(PixelTest, LongTextRunsToTheEndInEveryMode) {
  QImageSurface screen(640, 480);
  screen.SetFont(Gothic(16));
  out.Image = &screen;
  out.AreaLeft = 60, out.AreaRight = 580, out.AreaTop = 350, out.AreaBottom = 460;
  out.InitialWait = 0;
  // Adds a wait after the last character, which the AutoKeyWaitMs of 0 ends at once.
  out.EndWait = true;
  out.ShowKeyWaitChar = true;
  std::string text = Rashomon();
  text.resize(3000);
  while (!text.empty() && platform::IsLeadByte(text.back())) text.pop_back();  // keep characters whole
  for (int mode = player::mmNone; mode <= player::mmCharScroll; ++mode) {
    PaintBackground(screen);
    const Picture before(screen);
    ASSERT_TRUE(out.Output(text, mode)) << mode;
    EXPECT_FALSE(out.Busy);
    const Picture after(screen);
    int inside = 0, outside = 0;
    for (int y = 0; y < after.h; ++y)
      for (int x = 0; x < after.w; ++x) {
        const bool changed = after.At(x, y) != before.At(x, y);
        // The right and bottom edges lie outside the area, so a glyph or mark that reaches column
        // 580 or row 460 counts as an error.
        const bool inArea = x >= out.AreaLeft && x < out.AreaRight && y >= out.AreaTop &&
                            y < out.AreaBottom;
        (inArea ? inside : outside) += changed;
      }
    EXPECT_GT(inside, 2000) << mode;
    EXPECT_EQ(outside, 0) << mode;

    // Only these three modes turn pages; the others cut the text or scroll it and must leave
    // RestPosition at 0.
    const bool pages = mode == player::mmKeyWait || mode == player::mmLineKeyWait || mode == player::mmCharKeyWait;
    if (!pages) {
      EXPECT_EQ(out.RestPosition, 0) << mode;
      continue;
    }
    // The last page begins at RestPosition and fits without a page break.
    ASSERT_GT(out.RestPosition, 1) << mode;
    // RestPosition counts from 1, hence the minus one. It is read before Layout runs, which sets
    // it anew for the shorter text.
    const std::vector<player::TMsgOp> rest = out.Layout(text.substr(out.RestPosition - 1), mode);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), NewPage()), 0) << mode;
    const std::vector<player::TMsgOp> all = out.Layout(text, mode);
    // Full-width text fits 24 characters of 21 pixels in 520, or 48 bytes a line, so 3000 bytes
    // make about 63 lines and far more than five pages of five.
    EXPECT_GE(std::count(all.begin(), all.end(), NewPage()), 5) << mode;
  }
}

TEST_F(PixelTest, ModeNoneCutsTheLongTextAfterThePage) {
  std::string text = Rashomon().substr(0, 2000);
  while (platform::IsLeadByte(text.back())) text.pop_back();
  const std::vector<player::TMsgOp> ops = out.Layout(text, player::mmNone);
  const auto runs = Runs(ops);
  ASSERT_FALSE(runs.empty());
  // The last run must end before the text does, which shows that the rest was cut off and not
  // squeezed in.
  EXPECT_LT(static_cast<size_t>(runs.back().first + runs.back().second), text.size());
  const int lines = static_cast<int>(std::count_if(
      ops.begin(), ops.end(), [](const player::TMsgOp& op) { return op.Op == player::moLineHeight; }));
  EXPECT_EQ(lines, (out.AreaBottom - out.AreaTop) / image.TextHeight("A"));
}

// Line starts as measuring every candidate with the surface gives them.
std::vector<int32_t> PlainLineStarts(const platform::Surface& surface, std::string_view text, int width) {
  // Slow but simple: the whole line is measured again for each further character, so the result
  // does not depend on adding up single widths.
  std::vector<int32_t> starts;
  size_t e = 0;
  while (e < text.size()) {
    starts.push_back(static_cast<int32_t>(e) + 1);
    size_t l = platform::CharLength(text, e);
    while (e + l < text.size()) {
      const size_t next = platform::CharLength(text, e + l);
      // Reaching the width already breaks the line, as in the layout. The first character is taken
      // before this test, so a narrow area cannot stall the loop.
      if (surface.TextWidth(text.substr(e, l + next)) >= width) break;
      l += next;
    }
    e += l;
  }
  return starts;
}

std::vector<int32_t> LineStarts(const std::vector<player::TMsgOp>& ops) {
  std::vector<int32_t> starts;
  // Lets just the first text op after a line height count, so runs split by character give the
  // same list as whole lines.
  bool newLine = false;
  for (const player::TMsgOp& op : ops) {
    if (op.Op == player::moLineHeight) newLine = true;
    if (op.Op == player::moText && newLine) starts.push_back(op.Start), newLine = false;
  }
  return starts;
}

TEST_F(PixelTest, LineBreaksMatchMeasuringEveryCandidate) {
  std::string text = Rashomon().substr(0, 6000);
  while (platform::IsLeadByte(text.back())) text.pop_back();
  // Latin text with pairs such as "WA" and "ff", where kerning or ligatures could make a run's
  // width differ from the sum of its characters.
  text += "The quick brown fox jumps over the lazy dog; WAVE, fill, office... "
          "Mixed text: ABC" + platform::Sj("漢字かなカナ") + " 0123456789 iiiiiiiii WWWWWWWW";
  struct Case {
    std::string face;
    int size;
    bool bold;
    int width;
  };
  const Case cases[] = {
      {platform::Sj("ＭＳ ゴシック"), 16, false, 520}, {platform::Sj("ＭＳ Ｐゴシック"), 13, false, 333},
      {platform::Sj("ＭＳ Ｐ明朝"), 21, true, 97},     {platform::Sj("ＭＳ 明朝"), 9, false, 250},
      {"DejaVu Sans", 15, false, 401},
  };
  for (const Case& c : cases) {
    platform::TFontSpec font = Gothic(c.size);
    font.Name = c.face;
    font.Bold = c.bold;
    image.SetFont(font);
    // A practically endless height keeps the whole text on one page, so the line starts depend on
    // the width alone.
    out.AreaLeft = 0, out.AreaRight = c.width, out.AreaTop = 0, out.AreaBottom = 1 << 30;
    const std::vector<int32_t> want = PlainLineStarts(image, text, c.width);
    EXPECT_EQ(LineStarts(out.Layout(text, player::mmKeyWait)), want) << c.size << " " << c.width;
    // Splitting the text into single characters must not move any line break.
    EXPECT_EQ(LineStarts(out.Layout(text, player::mmCharKeyWait)), want) << c.size << " " << c.width;
  }
}

}  // namespace
}  // namespace tavlo::test
