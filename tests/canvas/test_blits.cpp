/*
 * Checks the canvas copy, blend and stretch routines against slow references that work pixel by
 * pixel. Tables pair a routine with a rule that gives the new pixel from the source and the old
 * destination pixel. The table-driven tests fill canvases from fixed seeds, work out the expected
 * pixels before the routine runs, and then compare the whole destination, so a write outside the
 * block shows as well. Fixed rectangles cover the edges and random ones the combinations, while
 * small tests pin down worked values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/canvas/CanvasTestUtil.h"
#include "player/canvas/Tcblt.h"
#include "player/canvas/Tclayer.h"
#include "player/canvas/Tcstrblt.h"
#include "player/canvas/Truecnvs.h"

namespace tavlo::player {
namespace {

using test::FillPattern;
using test::Pixels;

// The rules compare all 32 bits with the key, so a pixel of this colour with a set fourth byte is
// not a key pixel.
constexpr uint32_t kKey = 0x00FF00FF;

// Halves each byte on its own: the mask clears the bit that the shift brings in from the byte
// above, and the fourth byte too. Two bytes of 255 give 127 + 127 = 254, so no sum carries into
// its neighbour.
uint32_t HalfRule(uint32_t s, uint32_t t) {
  return ((s >> 1) & 0x7F7F7F) + ((t >> 1) & 0x7F7F7F);
}

// Keeps the destination's fourth byte and moves the other three towards the source. The difference
// of the halved bytes, wrapped to 0..255, picks the entry in the level's row of the table. At
// level 31, s 228 and t 100 give 114 - 50 = 64, entry 15 and the result 115.
uint32_t LayerRule(uint32_t s, uint32_t t, int level) {
  uint32_t out = t & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint8_t sb = uint8_t(s >> shift), tb = uint8_t(t >> shift);
    const uint8_t d = uint8_t((sb >> 1) - (tb >> 1));
    out |= uint32_t(uint8_t(tb + TCLayerTbl[level * 256 + d])) << shift;
  }
  return out;
}

struct Routine {
  std::string name;
  std::function<void(const TTC&, TTC&, const TBltRect&)> run;
  std::function<uint32_t(uint32_t, uint32_t)> rule;
};

// The edge test picks entries by index, so its Range(0, 5) must follow the number of entries here.
std::vector<Routine> BltRoutines() {
  return {
      {"KeyedCopy", [](auto& s, auto& d, auto& r) { KeyedCopy(s, d, r, kKey); },
       [](uint32_t s, uint32_t t) { return s == kKey ? t : s; }},
      {"HalfCopy", [](auto& s, auto& d, auto& r) { HalfCopy(s, d, r); }, HalfRule},
      {"KeyedHalfCopy", [](auto& s, auto& d, auto& r) { KeyedHalfCopy(s, d, r, kKey); },
       [](uint32_t s, uint32_t t) { return s == kKey ? t : HalfRule(s, t); }},
      {"LayerCopy31", [](auto& s, auto& d, auto& r) { LayerCopy(s, d, r, 31); },
       [](uint32_t s, uint32_t t) { return LayerRule(s, t, 31); }},
      {"LayerCopy200", [](auto& s, auto& d, auto& r) { LayerCopy(s, d, r, 200); },
       [](uint32_t s, uint32_t t) { return LayerRule(s, t, 200); }},
  };
}

// Source 9 x 7 with key pixels, destination 8 x 6, both with a set fourth
// byte so that its handling shows.
void MakeCanvases(TTC& src, TTC& dst) {
  src.SetSize(9, 7);
  dst.SetSize(8, 6);
  FillPattern(src, 11, true);
  FillPattern(dst, 12, true);
  // Keys lie in the first and the last pixel as well as inside, so a routine that treats an edge
  // pixel differently is caught.
  for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {8, 6}, {4, 4}, {1, 5}}) src.Row(y)[x] = kKey;
}

class BltRoutineTest : public ::testing::TestWithParam<std::tuple<int, TBltRect>> {};

TEST_P(BltRoutineTest, MatchesNaiveReference) {
  const Routine routine = BltRoutines()[std::get<0>(GetParam())];
  const TBltRect r = std::get<1>(GetParam());
  TTC src(1, 1), dst(1, 1);
  MakeCanvases(src, dst);
  const auto sourceBefore = Pixels(src);
  auto expected = Pixels(dst);
  // Clips at the 8 x 6 destination only. The source is read unchecked, so the rectangles listed
  // for this test must lie within its 9 x 7 pixels.
  for (int y = 0; y < r.H; ++y)
    for (int x = 0; x < r.W; ++x) {
      const int dx = r.DX + x, dy = r.DY + y;
      if (dx < 0 || dy < 0 || dx >= 8 || dy >= 6) continue;
      expected[dy * 8 + dx] = routine.rule(src.Pixel(r.SX + x, r.SY + y), expected[dy * 8 + dx]);
    }
  routine.run(src, dst, r);
  EXPECT_EQ(Pixels(dst), expected) << routine.name;
  EXPECT_EQ(Pixels(src), sourceBefore) << routine.name;
}

// Fields run W, H, SX, SY, DX, DY. Offsets -9, 8 and 6 put the block just outside, where nothing
// may change. The 1 x 1 block reads the key pixel at (8, 6), and the last one leaves only three
// pixels of its bottom row visible, in destination row 0.
INSTANTIATE_TEST_SUITE_P(
    EdgeOffsets, BltRoutineTest,
    ::testing::Combine(::testing::Range(0, 5),
                       ::testing::Values(TBltRect{9, 7, 0, 0, 0, 0}, TBltRect{9, 7, 0, 0, -3, -2},
                                         TBltRect{9, 7, 0, 0, 5, 4}, TBltRect{4, 3, 2, 3, 1, 1},
                                         TBltRect{9, 7, 0, 0, -9, 0}, TBltRect{9, 7, 0, 0, 8, 0},
                                         TBltRect{9, 7, 0, 0, 0, 6}, TBltRect{1, 1, 8, 6, 7, 5},
                                         TBltRect{5, 7, 4, 0, -2, -6})));

// A random block of canvases of equal (often odd) widths, so that blocks
// of whole rows, one row and single columns all occur, clipped or not.
struct RandomBlock {
  int srcW, srcH, dstW, dstH;
  TBltRect rect;
};

RandomBlock MakeRandomBlock(std::mt19937& random) {
  // Widths on and beside powers of two leave different remainders in a loop that takes several
  // pixels at a time.
  constexpr int kWidths[] = {1, 2, 7, 8, 9, 31, 33, 64, 65};
  // Both ends are included, so pick(0, 8) reaches all nine widths.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  RandomBlock b{};
  b.srcW = kWidths[pick(0, 8)];
  // Three times out of four the widths are equal, which blocks of whole rows in both canvases
  // need.
  b.dstW = pick(0, 3) == 0 ? kWidths[pick(0, 8)] : b.srcW;
  b.srcH = pick(1, 12);
  b.dstH = pick(1, 12);
  if (pick(0, 2) == 0) {  // whole rows
    b.rect = TBltRect{b.srcW, pick(1, b.srcH), 0, pick(0, b.srcH - 1), 0, pick(-3, b.dstH)};
  } else {
    // Sizes may be 0 or exceed the source by two, and origins may be negative or just past the
    // end, so empty, overhanging and wholly outside blocks occur.
    b.rect = TBltRect{pick(0, b.srcW + 2), pick(0, b.srcH + 2), pick(-2, b.srcW),
                      pick(-2, b.srcH),    pick(-3, b.dstW),    pick(-3, b.dstH)};
  }
  return b;
}

// The expected destination of a rule applied to block `r` (clipped to both
// canvases pixel by pixel).
std::vector<uint32_t> NaiveBlt(const TTC& src, const std::vector<uint32_t>& dstPixels, int dstW,
                               int dstH, const TBltRect& r,
                               const std::function<uint32_t(uint32_t, uint32_t)>& rule) {
  // Starts from the old destination, so skipped pixels keep their value. Each pixel is written at
  // most once, so the rule still sees its old value in out. The source is read live: for a copy
  // within one canvas, pass a snapshot.
  auto out = dstPixels;
  for (int y = 0; y < r.H; ++y)
    for (int x = 0; x < r.W; ++x) {
      const int dx = r.DX + x, dy = r.DY + y, sx = r.SX + x, sy = r.SY + y;
      if (dx < 0 || dy < 0 || dx >= dstW || dy >= dstH) continue;
      if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) continue;
      out[size_t(dy) * dstW + dx] = rule(src.Pixel(sx, sy), out[size_t(dy) * dstW + dx]);
    }
  return out;
}

TEST(BltRoutines, RandomBlocksMatchTheNaiveReference) {
  std::mt19937 random(77);
  const auto routines = BltRoutines();
  for (int round = 0; round < 400; ++round) {
    const RandomBlock b = MakeRandomBlock(random);
    // Each routine gets fresh canvases with the same patterns, but the key positions come from the
    // shared generator. Adding a routine therefore changes the blocks of all later rounds.
    for (const Routine& routine : routines) {
      TTC src(b.srcW, b.srcH), dst(b.dstW, b.dstH);
      FillPattern(src, uint32_t(round), true);
      FillPattern(dst, uint32_t(round) + 1000, true);
      // Up to a fifth of the source becomes key pixels, as positions may repeat; a source of fewer
      // than five pixels gets none.
      for (int k = 0; k < b.srcW * b.srcH / 5; ++k)
        src.Row(int(random() % uint32_t(b.srcH)))[random() % uint32_t(b.srcW)] = kKey;
      const auto expected = NaiveBlt(src, Pixels(dst), b.dstW, b.dstH, b.rect, routine.rule);
      routine.run(src, dst, b.rect);
      ASSERT_EQ(Pixels(dst), expected) << routine.name << " round " << round << " src "
                                       << b.srcW << "x" << b.srcH << " dst " << b.dstW << "x"
                                       << b.dstH << " " << ::testing::PrintToString(b.rect);
    }
  }
}

// Draw against the same reference, also within one canvas, where the block
// is read as it was before the copy whichever way it overlaps.
TEST(TTCDraw, RandomBlocksMatchTheNaiveCopy) {
  std::mt19937 random(78);
  const auto copy = [](uint32_t s, uint32_t) { return s; };
  for (int round = 0; round < 600; ++round) {
    const RandomBlock b = MakeRandomBlock(random);
    TTC src(b.srcW, b.srcH), dst(b.dstW, b.dstH);
    FillPattern(src, uint32_t(round), true);
    FillPattern(dst, uint32_t(round) + 1000, true);
    // Odd rounds draw the canvas onto itself, and dst then goes unused.
    const bool oneCanvas = round % 2 == 1;
    TTC& target = oneCanvas ? src : dst;
    TTC before(1, 1);
    // In those rounds Draw overwrites its own source, so the reference has to read this copy.
    test::CopyPixels(src, before);
    const auto expected = NaiveBlt(before, Pixels(target), target.Width(), target.Height(),
                                   b.rect, copy);
    src.Draw(target, b.rect);
    ASSERT_EQ(Pixels(target), expected) << "round " << round << (oneCanvas ? " one canvas" : "")
                                        << " " << ::testing::PrintToString(b.rect);
  }
}

TEST(KeyedCopy, WithinOneCanvasReadsTheUnchangedSource) {
  TTC canvas(6, 6), copy(6, 6);
  FillPattern(canvas, 5);
  // This key pixel would land on (3, 3), which must therefore keep its old value.
  canvas.Row(1)[1] = kKey;
  test::CopyPixels(canvas, copy);
  auto expected = Pixels(canvas);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t s = copy.Pixel(x, y);
      if (s != kKey) expected[(y + 2) * 6 + x + 2] = s;
    }
  // Source and target share the 2 x 2 square at (2, 2). A plain top-down copy in place would read
  // pixels there that it had already overwritten.
  KeyedCopy(canvas, canvas, TBltRect{4, 4, 0, 0, 2, 2}, kKey);
  EXPECT_EQ(Pixels(canvas), expected);
}

TEST(HalfCopy, OverWhiteGivesHalfPlus127AndAZeroFourthByte) {
  TTC src(16, 4), dst(16, 4);
  FillPattern(src, 7, true);
  // White halves to 127 in each channel, so a source byte of 201 must give 100 + 127 = 227.
  dst.Fill(255, 255, 255);
  HalfCopy(src, dst, TBltRect{16, 4, 0, 0, 0, 0});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t s = src.Pixel(x, y), t = dst.Pixel(x, y);
      EXPECT_EQ(t >> 24, 0u);
      for (int shift = 0; shift < 24; shift += 8)
        EXPECT_EQ((t >> shift) & 0xFF, ((s >> shift) & 0xFF) / 2 + 127);
    }
}

TEST(TCLayerTbl, Examples) {
  EXPECT_EQ(TCLayerTbl[31 * 256 + 64], 15);
  EXPECT_EQ(TCLayerTbl[255 * 256 + 0xFF], 0xFE);
  EXPECT_EQ(TCLayerTbl[255 * 256 + 127], 254);
  EXPECT_EQ(TCLayerTbl[255 * 256 + 128], 0);  // -128 * 510 / 255 = -256, byte 0
  // Row 0 belongs to level 0 and must be zero throughout, so that this level leaves the
  // destination as it is.
  for (int d = 0; d < 256; ++d) EXPECT_EQ(TCLayerTbl[d], 0);
}

TEST(TCLayerTbl, EveryEntryIsTheTruncatedQuotient) {
  for (int level = 0; level < 256; ++level)
    for (int d = -128; d < 128; ++d) {
      // Rounds towards zero, which matters for negative differences: level 31 with d -64 gives
      // -15.56 and so -15, stored as 0xF1, where rounding down would give 0xF0.
      const double q = std::trunc(level * 2.0 * d / 255.0);
      ASSERT_EQ(TCLayerTbl[level * 256 + (d & 0xFF)], uint8_t(int(q) & 0xFF))
          << level << " " << d;
    }
}

// Every pair of source and destination bytes at several levels against the
// formula, computed here without the table.
TEST(LayerCopy, EveryBytePairAtSeveralLevels) {
  TTC src(256, 256), dst(256, 256);
  for (int level : {1, 31, 63, 127, 128, 191, 223, 254, 255}) {
    // The column is the source byte and the row the destination byte, so one call covers all 65536
    // pairs. Both canvases are refilled for each level because LayerCopy overwrites dst. The
    // differing fourth bytes show which one survives.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        src.Row(y)[x] = 0x5A000000u | uint32_t(x) * 0x010101u;
        dst.Row(y)[x] = 0xA5000000u | uint32_t(y) * 0x010101u;
      }
    LayerCopy(src, dst, TBltRect{256, 256, 0, 0, 0, 0}, level);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        // Halves before subtracting, as the table's index does; (x - y) >> 1 would differ for x 2
        // and y 1, giving 0 instead of 1.
        const int d = (x >> 1) - (y >> 1);
        const int expected = (y + int(std::trunc(level * 2.0 * d / 255.0))) & 0xFF;
        const uint32_t t = dst.Pixel(x, y);
        ASSERT_EQ(t, 0xA5000000u | uint32_t(expected) * 0x010101u)
            << "level " << level << " s " << x << " t " << y;
      }
  }
}

TEST(LayerCopy, Level255KeepsOnlyTheDestinationsLowestBit) {
  TTC src(1, 1), dst(1, 1);
  src.Row(0)[0] = 0x00C9C9C9;  // 201
  dst.Row(0)[0] = 0x77646464;  // 100, fourth byte 0x77
  // 201 and 100 halve to 100 and 50; the difference 50 adds 100 to the destination, giving 200.
  // The source's lowest bit is lost in the halving, and the result's lowest bit is the
  // destination's.
  LayerCopy(src, dst, TBltRect{1, 1, 0, 0, 0, 0}, 255);
  EXPECT_EQ(dst.Pixel(0, 0), 0x77C8C8C8u);  // 200
}

TEST(LayerCopy, Level0ChangesNothing) {
  TTC src(5, 5), dst(5, 5);
  FillPattern(src, 1, true);
  FillPattern(dst, 2, true);
  const auto before = Pixels(dst);
  LayerCopy(src, dst, TBltRect{5, 5, 0, 0, 0, 0}, 0);
  EXPECT_EQ(Pixels(dst), before);
}

// Stretched routines against the accumulator walk written out per pixel
// with 32-bit accumulators.
struct StretchRoutine {
  std::string name;
  std::function<void(const TTC&, TTC&, const TStretchRect&)> run;
  std::function<uint32_t(uint32_t, uint32_t)> rule;
};

// The rectangle test below uses Range(0, 4) as indices into this list, so both must change
// together.
std::vector<StretchRoutine> StretchRoutines() {
  return {
      {"StretchCopy", [](auto& s, auto& d, auto& r) { StretchCopy(s, d, r); },
       [](uint32_t s, uint32_t) { return s; }},
      {"KeyedStretchCopy", [](auto& s, auto& d, auto& r) { KeyedStretchCopy(s, d, r, kKey); },
       [](uint32_t s, uint32_t t) { return s == kKey ? t : s; }},
      {"HalfStretchCopy", [](auto& s, auto& d, auto& r) { HalfStretchCopy(s, d, r); }, HalfRule},
      {"KeyedHalfStretchCopy",
       [](auto& s, auto& d, auto& r) { KeyedHalfStretchCopy(s, d, r, kKey); },
       [](uint32_t s, uint32_t t) { return s == kKey ? t : HalfRule(s, t); }},
  };
}

class StretchRoutineTest : public ::testing::TestWithParam<std::tuple<int, TStretchRect>> {};

TEST_P(StretchRoutineTest, MatchesAccumulatorWalk) {
  const StretchRoutine routine = StretchRoutines()[std::get<0>(GetParam())];
  const TStretchRect in = std::get<1>(GetParam());
  TTC src(1, 1), dst(1, 1);
  MakeCanvases(src, dst);
  // The larger destination leaves room for enlarging the 9 x 7 source; it is filled again after
  // the change of size.
  dst.SetSize(20, 16);
  FillPattern(dst, 13, true);
  auto expected = Pixels(dst);
  TStretchRect r;
  // A true result means that nothing is left to draw, and expected stays as it was. Otherwise r
  // holds the clipped block and the steps, so a change in ClipStretchRect changes the expected
  // pixels too.
  if (!ClipStretchRect(src, dst, in, r)) {
    // Positions are 16.16 fixed point: the upper half is the source row or column, the lower half
    // the fraction. Sampling cuts the fraction off and does not round.
    uint32_t rowAcc = uint32_t(r.SY) << 16;
    for (int y = 0; y < r.DH; ++y, rowAcc += uint32_t(r.YStep)) {
      uint32_t colAcc = uint32_t(r.SX) << 16;
      for (int x = 0; x < r.DW; ++x, colAcc += uint32_t(r.XStep)) {
        uint32_t& t = expected[(r.DY + y) * 20 + r.DX + x];
        t = routine.rule(src.Pixel(int(colAcc >> 16), int(rowAcc >> 16)), t);
      }
    }
  }
  routine.run(src, dst, in);
  EXPECT_EQ(Pixels(dst), expected) << routine.name;
}

// Fields run SW, SH, SX, SY, DW, DH, DX, DY. The 27 x 21 target overhangs the 20 x 16 canvas on
// all four sides, and the last one starts at column 20, just past the edge, so nothing may change.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, StretchRoutineTest,
    ::testing::Combine(::testing::Range(0, 4),
                       ::testing::Values(TStretchRect{9, 7, 0, 0, 20, 16, 0, 0},
                                         TStretchRect{9, 7, 0, 0, 4, 3, 2, 2},
                                         TStretchRect{9, 7, 0, 0, 27, 21, -5, -4},
                                         TStretchRect{9, 7, 0, 0, 30, 30, 7, 9},
                                         TStretchRect{4, 3, 5, 4, 13, 11, 3, 1},
                                         TStretchRect{9, 7, 0, 0, 5, 5, -4, 12},
                                         TStretchRect{9, 7, 0, 0, 9, 7, 20, 0})));

// Random stretches of all sizes, including shrinking and rows that repeat,
// against the accumulator walk.
TEST(StretchRoutines, RandomRectanglesMatchTheAccumulatorWalk) {
  std::mt19937 random(79);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto routines = StretchRoutines();
  for (int round = 0; round < 300; ++round) {
    TTC src(pick(1, 40), pick(1, 20)), dst(pick(1, 70), pick(1, 30));
    FillPattern(src, uint32_t(round), true);
    for (int k = 0; k < 10; ++k)
      src.Row(pick(0, src.Height() - 1))[pick(0, src.Width() - 1)] = kKey;
    // The source block always lies inside the source, since its start is at most the size minus
    // its extent. The target may overhang or miss the destination.
    const int sw = pick(1, src.Width()), sh = pick(1, src.Height());
    const TStretchRect in{sw, sh, pick(0, src.Width() - sw), pick(0, src.Height() - sh),
                          pick(1, 90), pick(1, 40), pick(-20, dst.Width()), pick(-10, dst.Height())};
    for (const StretchRoutine& routine : routines) {
      // The routines share one destination, so it is reset before each; otherwise the blending
      // ones would start from the previous result.
      FillPattern(dst, uint32_t(round) + 500, true);
      auto expected = Pixels(dst);
      TStretchRect r;
      if (!ClipStretchRect(src, dst, in, r)) {
        uint32_t rowAcc = uint32_t(r.SY) << 16;
        for (int y = 0; y < r.DH; ++y, rowAcc += uint32_t(r.YStep)) {
          uint32_t colAcc = uint32_t(r.SX) << 16;
          for (int x = 0; x < r.DW; ++x, colAcc += uint32_t(r.XStep)) {
            // Holds the reference at the last column and row should the accumulated position pass
            // the end.
            const int sx = std::min(int(colAcc >> 16), src.Width() - 1);
            const int sy = std::min(int(rowAcc >> 16), src.Height() - 1);
            uint32_t& t = expected[size_t(r.DY + y) * dst.Width() + r.DX + x];
            t = routine.rule(src.Pixel(sx, sy), t);
          }
        }
      }
      routine.run(src, dst, in);
      ASSERT_EQ(Pixels(dst), expected) << routine.name << " round " << round << " "
                                       << ::testing::PrintToString(in);
    }
  }
}

// The sample columns of a 100-pixel row stretched to 50 and to 200.
std::vector<uint32_t> StretchedColumns(int width) {
  TTC src(100, 1), dst(width, 1);
  // Each source pixel stores its own column number, so the result reads as the list of columns
  // sampled.
  for (int x = 0; x < 100; ++x) src.Row(0)[x] = uint32_t(x);
  StretchCopy(src, dst, TStretchRect{100, 1, 0, 0, width, 1, 0, 0});
  return Pixels(dst);
}

TEST(StretchCopy, ShrinkingHalvesTakesOddColumns) {
  const auto columns = StretchedColumns(50);
  // The expected columns fit a step just under 2: position x falls barely short of 2x and is cut
  // to 2x - 1, so 0 is followed by 1, 3 and so on up to 97 at x 49.
  std::vector<uint32_t> expected{0};
  for (uint32_t c = 1; c <= 97; c += 2) expected.push_back(c);
  EXPECT_EQ(columns, expected);
}

TEST(StretchCopy, DoublingRepeatsColumnsWithTheLastSampleInside) {
  const auto columns = StretchedColumns(200);
  ASSERT_EQ(columns.size(), 200u);
  // Here they fit a step just under one half. Position 2 falls short of 1, so column 0 comes three
  // times, and position 199 still lands in column 99, the last of the source.
  const std::vector<uint32_t> head{0, 0, 0, 1, 1, 2, 2, 3};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), columns.begin()));
  const std::vector<uint32_t> tail{97, 98, 98, 99};
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), columns.end() - 4));
}

TEST(StretchCopy, ABlockReachingOutsideTheSourceReadsOnlyTheSource) {
  TTC src(4, 4), dst(8, 8);
  src.Fill(1, 2, 3);
  dst.Fill(0, 0, 0);
  // The block claims 40 x 40 pixels from (2, 2) of a 4 x 4 source. As the source has one colour
  // and the target starts black, a pixel read from elsewhere or left unwritten would show; which
  // source pixel is taken is not fixed.
  StretchCopy(src, dst, TStretchRect{40, 40, 2, 2, 8, 8, 0, 0});
  for (uint32_t p : Pixels(dst)) EXPECT_EQ(p, 0x010203u);
}

}  // namespace
}  // namespace tavlo::player
