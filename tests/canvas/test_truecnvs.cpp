/*
 * Checks the TTC pixel canvas: its memory layout, fills, resizing, clipped copies and bitmap
 * loading, and then the two clipping functions on their own. Copies are compared with a plain
 * per-pixel model or a snapshot taken beforehand. The clip tables feed in a rectangle and compare
 * each field of the adjusted one, unless the function reports that nothing is left to draw.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/canvas/CanvasTestUtil.h"
#include "player/canvas/Truecnvs.h"

namespace tavlo::player {
namespace {

using test::FillPattern;
using test::Pixels;

TEST(TTC, RowsAreStoredBottomUp) {
  TTC canvas(3, 4);
  ASSERT_EQ(canvas.LineOffsets().size(), 4u);
  // Offsets are in bytes: 3 pixels of 4 bytes make a 12-byte row, so row 0 starts at 36 and row 3
  // at 0.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(canvas.LineOffsets()[y], 3 * 4 * (3 - y));
  canvas.Row(0)[1] = 0x123456;
  const uint32_t* memory = reinterpret_cast<const uint32_t*>(canvas.Bits());
  EXPECT_EQ(memory[3 * 3 + 1], 0x123456u);  // the top row is last in memory
  EXPECT_EQ(canvas.Pixel(1, 0), 0x123456u);
}

TEST(TTC, PixelOutsideIsBlack) {
  TTC canvas(4, 4);
  canvas.Fill(255, 255, 255);
  // The extreme pair ensures the range check comes before any address is worked out from the
  // coordinates.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {INT_MIN, INT_MAX}})
    EXPECT_EQ(canvas.Pixel(x, y), 0u) << x << "," << y;
  EXPECT_EQ(canvas.Pixel(3, 3), 0xFFFFFFu);
}

TEST(TTC, FillComposesRGB) {
  TTC canvas(2, 2);
  canvas.Fill(0x12, 0x34, 0x56);
  for (uint32_t p : Pixels(canvas)) EXPECT_EQ(p, 0x123456u);
}

TEST(TTC, SetSizeKeepsPixelsOnlyAtTheSameSize) {
  TTC canvas(4, 3);
  canvas.Fill(1, 2, 3);
  canvas.SetSize(4, 3);
  EXPECT_EQ(canvas.Pixel(3, 2), 0x010203u);
  // 3 x 4 has as many pixels as 4 x 3, so this shows that the dimensions decide, not the pixel
  // count; the new canvas starts black.
  canvas.SetSize(3, 4);
  EXPECT_EQ(canvas.Width(), 3);
  EXPECT_EQ(canvas.Height(), 4);
  EXPECT_EQ(canvas.Pixel(2, 3), 0u);
}

TEST(TTC, UnholdableSizeGivesAnEmptyCanvas) {
  TTC canvas(4, 4);
  // This would need 40,000,000,000 bytes, more than a 32-bit size can express. The canvas drops to
  // 0 x 0 instead of keeping its old size.
  canvas.SetSize(100000, 100000);
  EXPECT_EQ(canvas.Width(), 0);
  EXPECT_EQ(canvas.Height(), 0);
  canvas.SetSize(-5, 7);
  EXPECT_EQ(canvas.Width(), 0);
  // An empty canvas must accept fills and serve as source or target of a draw without touching
  // memory.
  canvas.Fill(1, 1, 1);
  canvas.FillRect(0, 0, 10, 10, 1);
  TTC other(5, 5);
  canvas.DrawAt(other, 0, 0);
  other.DrawAt(canvas, 0, 0);
  EXPECT_EQ(canvas.Pixel(0, 0), 0u);
}

TEST(TTC, FillRectIsClippedToTheCanvas) {
  TTC canvas(5, 4);
  canvas.Fill(0, 0, 0);
  // Columns -2..1 and rows 2..11 are asked for; columns 0..1 and rows 2..3 remain. The colour is
  // stored as given, with no swap of red and blue.
  canvas.FillRect(-2, 2, 4, 10, 0xABCDEF);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(canvas.Pixel(x, y), (x < 2 && y >= 2) ? 0xABCDEFu : 0u) << x << "," << y;
}

// Draw clips to both canvases: a naive copy of the pixels that exist in both.
class TTCDraw : public ::testing::TestWithParam<TBltRect> {};

TEST_P(TTCDraw, MatchesNaiveCopy) {
  const TBltRect r = GetParam();
  TTC src(7, 5), dst(6, 8);
  FillPattern(src, 1, true);
  FillPattern(dst, 2, true);
  auto expected = Pixels(dst);
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < 6; ++dx) {
      // 64-bit arithmetic is needed because dx - INT_MIN does not fit in an int.
      const int64_t x = int64_t(dx) - r.DX, y = int64_t(dy) - r.DY;
      const int64_t sx = r.SX + x, sy = r.SY + y;
      if (x < 0 || y < 0 || x >= r.W || y >= r.H || sx < 0 || sy < 0 || sx >= 7 || sy >= 5)
        continue;
      expected[dy * 6 + dx] = src.Pixel(int(sx), int(sy));
    }
  src.Draw(dst, r);
  EXPECT_EQ(Pixels(dst), expected);
}

// The fields run W, H, SX, SY, DX, DY. In {3, 3, 2, 1, 5, 7} only the corner pixel (5, 7) is hit,
// taken from source (2, 1). In the last case the right edge is INT_MIN + INT_MAX = -1, so nothing
// may be copied and the sum must not wrap.
INSTANTIATE_TEST_SUITE_P(Offsets, TTCDraw,
                         ::testing::Values(TBltRect{7, 5, 0, 0, 0, 0}, TBltRect{7, 5, 0, 0, -3, -2},
                                           TBltRect{7, 5, 0, 0, 4, 6}, TBltRect{3, 3, 2, 1, 5, 7},
                                           TBltRect{4, 4, -2, -1, 0, 0}, TBltRect{9, 9, 3, 3, 1, 1},
                                           TBltRect{7, 5, 0, 0, 6, 0}, TBltRect{0, 5, 0, 0, 0, 0},
                                           TBltRect{-3, 5, 0, 0, 2, 0},
                                           TBltRect{INT_MAX, INT_MAX, 0, 0, INT_MIN, 0}));

TEST(TTC, DrawWithinOneCanvasHandlesOverlap) {
  TTC canvas(4, 6);
  FillPattern(canvas, 3);
  // Rows 2 and 3 are both source and target. A plain top-down copy would overwrite row 2 before
  // reading it for row 4, so the result is compared with this snapshot.
  const auto before = Pixels(canvas);
  canvas.Draw(canvas, TBltRect{4, 4, 0, 0, 0, 2});  // rows 0..3 down to 2..5
  for (int y = 2; y < 6; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.Pixel(x, y), before[(y - 2) * 4 + x]);
}

TEST(TTC, CopyBitmapTakesAPartAndClearsTheFourthByte) {
  platform::TBitmap bitmap;
  bitmap.Width = 4;
  bitmap.Height = 3;
  for (uint32_t i = 0; i < 12; ++i) bitmap.Pixels.push_back(0xFF000000u | i);
  TTC canvas(2, 2);
  canvas.Fill(9, 9, 9);
  // Column 3 of rows 1 and 2 holds 1 * 4 + 3 = 7 and 2 * 4 + 3 = 11. Column 4 does not exist, so
  // canvas column 1 keeps its fill.
  CopyBitmapToCanvas(bitmap, 3, 1, 2, 2, canvas, 0, 0);  // only column 3 exists
  EXPECT_EQ(canvas.Pixel(0, 0), 7u);
  EXPECT_EQ(canvas.Pixel(0, 1), 11u);
  EXPECT_EQ(canvas.Pixel(1, 0), 0x090909u);
  // Unlike the partial copy, this resizes the canvas to the bitmap.
  LoadBitmapIntoCanvas(bitmap, canvas);
  EXPECT_EQ(canvas.Width(), 4);
  EXPECT_EQ(canvas.Height(), 3);
  EXPECT_EQ(canvas.Pixel(2, 1), 6u);
}

// ClipBltRect against a 10 x 8 destination.
struct BltClipCase {
  TBltRect in;
  // The expected return value: true means no pixel is left, and then the output rectangle is not
  // compared.
  bool nothing;
  TBltRect out;
};
class ClipBlt : public ::testing::TestWithParam<BltClipCase> {};

TEST_P(ClipBlt, Table) {
  const auto& c = GetParam();
  TTC src(40, 40), dst(10, 8);
  TBltRect out;
  ASSERT_EQ(ClipBltRect(src, dst, c.in, out), c.nothing);
  if (c.nothing) return;
  EXPECT_EQ(out.W, c.out.W);
  EXPECT_EQ(out.H, c.out.H);
  EXPECT_EQ(out.SX, c.out.SX);
  EXPECT_EQ(out.SY, c.out.SY);
  EXPECT_EQ(out.DX, c.out.DX);
  EXPECT_EQ(out.DY, c.out.DY);
}

// Cutting the left or top by n moves the source start by n as well: DX -3 turns W 5 into 2 and SX
// 1 into 4. The same holds the other way round: SX -2 moves DX to 2 and leaves W 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipBlt,
    ::testing::Values(BltClipCase{{5, 4, 1, 2, 3, 2}, false, {5, 4, 1, 2, 3, 2}},
                      BltClipCase{{5, 4, 1, 2, -3, -1}, false, {2, 3, 4, 3, 0, 0}},
                      BltClipCase{{5, 4, 0, 0, 8, 6}, false, {2, 2, 0, 0, 8, 6}},
                      BltClipCase{{20, 20, 5, 5, -2, -3}, false, {10, 8, 7, 8, 0, 0}},
                      BltClipCase{{5, 4, 0, 0, -5, 0}, true, {}},
                      BltClipCase{{5, 4, 0, 0, 0, -4}, true, {}},
                      BltClipCase{{5, 4, 0, 0, 10, 0}, true, {}},
                      BltClipCase{{5, 4, 0, 0, 0, 8}, true, {}},
                      BltClipCase{{1, 1, 0, 0, 9, 7}, false, {1, 1, 0, 0, 9, 7}},
                      // reaching outside the source: kept inside it
                      BltClipCase{{5, 4, -2, 38, 0, 0}, false, {3, 2, 0, 38, 2, 0}},
                      BltClipCase{{5, 4, 3, -1, 1, 2}, false, {5, 3, 3, 0, 1, 3}}));

// ClipStretchRect against a 100 x 80 destination.
struct StretchClipCase {
  TStretchRect in;
  bool nothing;
  TStretchRect out;
};
class ClipStretch : public ::testing::TestWithParam<StretchClipCase> {};

TEST_P(ClipStretch, Table) {
  const auto& c = GetParam();
  TTC src(200, 200), dst(100, 80);
  TStretchRect out;
  ASSERT_EQ(ClipStretchRect(src, dst, c.in, out), c.nothing);
  if (c.nothing) return;
  EXPECT_EQ(out.SW, c.out.SW);
  EXPECT_EQ(out.SH, c.out.SH);
  EXPECT_EQ(out.SX, c.out.SX);
  EXPECT_EQ(out.SY, c.out.SY);
  EXPECT_EQ(out.DW, c.out.DW);
  EXPECT_EQ(out.DH, c.out.DH);
  EXPECT_EQ(out.DX, c.out.DX);
  EXPECT_EQ(out.DY, c.out.DY);
  EXPECT_EQ(out.XStep, c.out.XStep);
  EXPECT_EQ(out.YStep, c.out.YStep);
}

// Steps are the source / destination ratio times 65535, truncated, taken from the sizes before
// clipping; SW and SH stay as given. In the second case the ratios are 0.5 and 1.5: DX -30 moves
// SX by 15, DY -7 moves SY by trunc(10.5) = 10, and DW 200 - 30 = 170 is cut to 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipStretch,
    ::testing::Values(
        // 100 -> 50: XStep trunc(2.0 * 65535); 100 -> 200: 32767
        StretchClipCase{{100, 100, 0, 0, 50, 200, 0, 0}, false,
                        {100, 100, 0, 0, 50, 80, 0, 0, 131070, 32767}},
        // negative DX/DY: the source start moves by trunc(DX * F)
        StretchClipCase{{100, 60, 0, 0, 200, 40, -30, -7}, false,
                        {100, 60, 15, 10, 100, 33, 0, 0, 32767, 98302}},
        // one third: trunc(-10 * 0.33333334) = -3
        StretchClipCase{{30, 30, 4, 0, 90, 30, -10, 0}, false,
                        {30, 30, 7, 0, 80, 30, 0, 0, 21845, 65535}},
        // right and bottom edges
        StretchClipCase{{10, 10, 0, 0, 50, 50, 70, 60}, false,
                        {10, 10, 0, 0, 30, 20, 70, 60, 13107, 13107}},
        StretchClipCase{{10, 10, 0, 0, 20, 20, -20, 0}, true, {}},
        StretchClipCase{{10, 10, 0, 0, 20, 20, 100, 0}, true, {}},
        StretchClipCase{{10, 10, 0, 0, 20, 20, 0, 80}, true, {}}));

TEST(ClipStretch, ZeroDestinationWidthIsVisibleButEmpty) {
  TTC src(10, 10), dst(10, 10);
  TStretchRect out;
  // DW 0 at a positive DX passes the visibility test with nothing to draw.
  EXPECT_FALSE(ClipStretchRect(src, dst, TStretchRect{10, 10, 0, 0, 0, 5, 3, 0}, out));
  // A false return therefore does not promise a pixel to draw; code that uses the result has to
  // cope with a width of 0.
  EXPECT_EQ(out.DW, 0);
  // Here the right edge is -4 + 0, left of the canvas, so the same empty width is reported as
  // invisible.
  EXPECT_TRUE(ClipStretchRect(src, dst, TStretchRect{10, 10, 0, 0, -4, 5, 3, 0}, out));
}

}  // namespace
}  // namespace tavlo::player
