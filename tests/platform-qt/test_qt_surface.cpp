/*
 * Checks pixel access, filling, copying, text and PNG saving of QImageSurface on small pictures in
 * memory. Most tests draw, then read back with GetPixels, through a Block, PixelAt or
 * CountPixelsNot, and compare with the white a new surface starts with or with a colour filled in
 * before. Two byte orders meet here: fill and font colours have red in the low byte, pixels have
 * it in the third, so 0x00FF0000 is blue as a fill and red as a pixel. Each test makes its own
 * surfaces, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <vector>

#include "platform/Cp932.h"
#include "platform/qt/QtSurface.h"

namespace tavlo::platform {
namespace {

// A w x h block of pixels with row pointers for Put/GetPixels.
struct Block {
  // Row j starts at pixels[j * w]. The row pointers refer to this object's own vector, so a Block
  // is used in place: a copy's rows would still point into the first one.
  Block(int w, int h, uint32_t fill = 0) : w(w), pixels(static_cast<size_t>(w) * h, fill), rows(h) {
    for (int j = 0; j < h; ++j) rows[j] = pixels.data() + static_cast<size_t>(j) * w;
  }
  uint32_t& at(int x, int y) { return rows[y][x]; }
  const uint32_t* const* in() const { return rows.data(); }
  uint32_t* const* out() { return rows.data(); }
  int w;
  std::vector<uint32_t> pixels;
  std::vector<uint32_t*> rows;
};

// GetPixels leaves positions outside the surface untouched, so a coordinate off the picture
// answers the fill value, whose high byte no pixel read back has.
uint32_t PixelAt(const Surface& surface, int x, int y) {
  Block one(1, 1, 0xDEADBEEF);
  surface.GetPixels(x, y, 1, 1, one.out());
  return one.at(0, 0);
}

// Compares whole 32-bit values, so a pixel with a nonzero high byte counts as different too.
int CountPixelsNot(const Surface& surface, uint32_t value) {
  Block all(surface.Width(), surface.Height());
  surface.GetPixels(0, 0, surface.Width(), surface.Height(), all.out());
  int count = 0;
  for (uint32_t p : all.pixels) count += (p != value);
  return count;
}

TEST(QImageSurface, StartsWhiteWithTheGivenSize) {
  QImageSurface surface(7, 5);
  EXPECT_EQ(surface.Width(), 7);
  EXPECT_EQ(surface.Height(), 5);
  EXPECT_EQ(surface.Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(CountPixelsNot(surface, 0xFFFFFF), 0);
}

TEST(QImageSurface, PixelsRoundTripWithAlphaByteZero) {
  QImageSurface surface(4, 3);
  Block block(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) block.at(x, y) = 0x00102030u + static_cast<uint32_t>(y * 4 + x);
  block.at(3, 2) = 0xAB123456;  // a stray high byte is ignored
  surface.PutPixels(0, 0, 4, 3, block.in());

  // The two views differ in the high byte: the QImage reports opaque alpha, while GetPixels
  // answers zero there.
  EXPECT_EQ(qAlpha(surface.Image().pixel(1, 1)), 0xFF);
  EXPECT_EQ(surface.Image().pixel(1, 0) & 0xFFFFFF, 0x102031u);

  // Starts with all bits set, so a high byte that GetPixels failed to clear would show.
  Block back(4, 3, 0xFFFFFFFF);
  surface.GetPixels(0, 0, 4, 3, back.out());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t expected = (y == 2 && x == 3) ? 0x123456u : 0x00102030u + y * 4 + x;
      EXPECT_EQ(back.at(x, y), expected) << x << "," << y;
      EXPECT_EQ(back.at(x, y) >> 24, 0u);
    }
}

TEST(QImageSurface, BlocksOfAnyWidthRoundTripAndLeaveTheRestAlone) {
  // Widths lie below, on and above multiples of 4, up to the full 17. Some blocks start at an
  // offset, so writing past either side would hit white pixels.
  struct Case {
    int x, y, w, h;
  } cases[] = {{0, 0, 1, 1}, {1, 2, 3, 2}, {0, 0, 4, 1}, {3, 1, 5, 3}, {2, 0, 13, 4}, {0, 0, 17, 5}};
  for (const Case& c : cases) {
    QImageSurface surface(17, 5);
    Block block(c.w, c.h);
    // The sequence wraps modulo 2^32 and its seed comes from the block's size, so each case gets
    // the same values on each run.
    uint32_t value = 0x9E3779B9u * static_cast<uint32_t>(c.w * 7 + c.h);
    for (uint32_t& p : block.pixels) p = value = value * 1664525u + 1013904223u;  // high bytes too
    surface.PutPixels(c.x, c.y, c.w, c.h, block.in());
    Block back(17, 5, 0x12345678);
    surface.GetPixels(0, 0, 17, 5, back.out());
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 17; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        // For the case {1, 2, 3, 2}, surface pixel (2, 3) must hold block pixel (1, 1), while (4,
        // 3) lies just past the right edge, 1 + 3, and stays white.
        const uint32_t expected = inside ? block.at(x - c.x, y - c.y) & 0xFFFFFFu : 0xFFFFFFu;
        ASSERT_EQ(back.at(x, y), expected) << c.w << ": " << x << "," << y;
        ASSERT_EQ(qAlpha(surface.Image().pixel(x, y)), 0xFF) << c.w << ": " << x << "," << y;
      }
  }
}

TEST(QImageSurface, PutAndGetClipAtTheEdges) {
  QImageSurface surface(4, 4);
  Block block(3, 3, 0x00FF0000);
  block.at(0, 0) = 0x000000FF;  // lands outside
  block.at(1, 1) = 0x0000FF00;  // lands on (0, 0)
  // Block pixel (x, y) lands on (x - 1, y - 1), so just its lower right 2 x 2 part shows, on (0,
  // 0) to (1, 1). Clipping must skip the hidden pixels of the block, not shift them into view.
  surface.PutPixels(-1, -1, 3, 3, block.in());
  EXPECT_EQ(PixelAt(surface, 0, 0), 0x0000FF00u);
  EXPECT_EQ(PixelAt(surface, 1, 1), 0x00FF0000u);
  EXPECT_EQ(PixelAt(surface, 2, 2), 0x00FFFFFFu);

  Block read(3, 3, 0x77777777);
  // The surface ends at 3, so this reads just (2, 2) to (3, 3) into the upper left 2 x 2 of the
  // block.
  surface.GetPixels(2, 2, 3, 3, read.out());
  EXPECT_EQ(read.at(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(read.at(2, 2), 0x77777777u);  // outside: untouched
  EXPECT_EQ(read.at(1, 2), 0x77777777u);
}

TEST(QImageSurface, SetSizeGivesAWhitePicture) {
  QImageSurface surface(2, 2);
  // Black first, so that any old content kept by SetSize would be counted.
  surface.FillRect(0, 0, 2, 2, clBlack);
  surface.SetSize(5, 3);
  EXPECT_EQ(surface.Width(), 5);
  EXPECT_EQ(surface.Height(), 3);
  EXPECT_EQ(CountPixelsNot(surface, 0xFFFFFF), 0);
}

TEST(QImageSurface, FillRectTakesColourValuesAndSystemColours) {
  struct Case {
    TColor color;
    uint32_t pixel;
  } cases[] = {
      {clRed, 0xFF0000},     // 0x00BBGGRR in, 0x00RRGGBB out
      {0x00123456, 0x563412},
      {clBtnFace, 0xC0C0C0},  // system colours resolve
      {clWindowText, 0x000000},
      {clWindow, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    QImageSurface surface(6, 6);
    // This grey reads the same in both byte orders, so the surroundings do not depend on the
    // conversion under test.
    surface.FillRect(0, 0, 6, 6, 0x00808080);
    // Covers x 1 to 3 and y 2 to 3. The checks take the first and last pixel inside, then the
    // nearest ones past the right and bottom edges. For 0x00123456 the blue 12, green 34 and red
    // 56 come out as 0x563412.
    surface.FillRect(1, 2, 3, 2, c.color);
    EXPECT_EQ(PixelAt(surface, 1, 2), c.pixel) << std::hex << c.color;
    EXPECT_EQ(PixelAt(surface, 3, 3), c.pixel);
    EXPECT_EQ(PixelAt(surface, 4, 3), 0x808080u);
    EXPECT_EQ(PixelAt(surface, 1, 4), 0x808080u);
  }
}

TEST(QImageSurface, FillRectClipsAndIgnoresEmptyRectangles) {
  QImageSurface surface(4, 4);
  // Covers -2 to 1 both ways, which leaves four black pixels on the surface.
  surface.FillRect(-2, -2, 4, 4, clBlack);
  EXPECT_EQ(PixelAt(surface, 1, 1), 0u);
  EXPECT_EQ(PixelAt(surface, 2, 2), 0xFFFFFFu);
  // A negative width draws nothing; it is not turned round to cover the pixels on the left. The
  // count below therefore stays at the four from the first fill.
  surface.FillRect(3, 3, -2, 5, clBlack);
  surface.FillRect(10, 10, 5, 5, clBlack);
  EXPECT_EQ(CountPixelsNot(surface, 0xFFFFFF), 4);
}

TEST(QImageSurface, CopyRectBetweenSurfacesAndWithinOne) {
  QImageSurface source(8, 8);
  source.FillRect(0, 0, 8, 8, clBlack);
  source.FillRect(2, 2, 2, 2, clRed);
  QImageSurface target(8, 8);
  // Source (2..4, 2..4) goes to (5..7, 5..7): the red square lands on 5 and 6, and the black
  // source pixel (4, 4) on (7, 7). The nine changed pixels are the whole 3 x 3 block.
  target.CopyRect(source, 2, 2, 3, 3, 5, 5);
  EXPECT_EQ(PixelAt(target, 5, 5), 0xFF0000u);
  EXPECT_EQ(PixelAt(target, 6, 6), 0xFF0000u);
  EXPECT_EQ(PixelAt(target, 7, 7), 0x000000u);
  EXPECT_EQ(PixelAt(target, 4, 4), 0xFFFFFFu);
  EXPECT_EQ(CountPixelsNot(target, 0xFFFFFF), 9);

  // Overlapping move inside one picture (scrolling up by one row).
  QImageSurface strip(1, 4);
  Block column(1, 4);
  for (int y = 0; y < 4; ++y) column.at(0, y) = 0x10u * (y + 1);
  strip.PutPixels(0, 0, 1, 4, column.in());
  // Rows 1 to 3 move to 0 to 2, turning 10 20 30 40 into 20 30 40 40; row 3 is no target and keeps
  // its value. Copying from the bottom up would overwrite rows before they are read and spread 40
  // over the strip.
  strip.CopyRect(strip, 0, 1, 1, 3, 0, 0);
  EXPECT_EQ(PixelAt(strip, 0, 0), 0x20u);
  EXPECT_EQ(PixelAt(strip, 0, 1), 0x30u);
  EXPECT_EQ(PixelAt(strip, 0, 2), 0x40u);
  EXPECT_EQ(PixelAt(strip, 0, 3), 0x40u);
}

TEST(QImageSurface, CopyRectClipsAgainstSourceAndTarget) {
  QImageSurface source(4, 4);
  source.FillRect(0, 0, 4, 4, clBlack);
  QImageSurface target(4, 4);
  target.CopyRect(source, -2, -2, 4, 4, 1, 1);  // only source (0..1, 0..1) exists
  // Cutting two rows and columns off the source moves the target along with them: source (0, 0)
  // lands on (3, 3), and source (1, 1) already falls outside.
  EXPECT_EQ(PixelAt(target, 3, 3), 0u);
  EXPECT_EQ(PixelAt(target, 2, 2), 0xFFFFFFu);
  // Just source column 3 reaches the target, at x 0. Its rows 0 and 1 land on y 2 and 3, which
  // with the one pixel from before makes three.
  target.CopyRect(source, 0, 0, 4, 4, -3, 2);
  EXPECT_EQ(PixelAt(target, 0, 2), 0u);
  EXPECT_EQ(PixelAt(target, 1, 2), 0xFFFFFFu);
  EXPECT_EQ(CountPixelsNot(target, 0xFFFFFF), 3);
}

TEST(QImageSurface, JapaneseTextInAnIpaFaceChangesPixelsInTheFontColour) {
  QImageSurface surface(120, 40);
  TFontSpec spec;
  spec.Name = Sj("ＭＳ 明朝");
  spec.Size = 16;
  spec.Color = clRed;
  surface.SetFont(spec);
  EXPECT_EQ(surface.Font().Name, spec.Name);
  surface.TextOut(4, 4, Sj("あいう"));
  EXPECT_GT(CountPixelsNot(surface, 0xFFFFFF), 30);

  // Drawing stays inside the text's box; there is no background.
  const int w = surface.TextWidth(Sj("あいう")), h = surface.TextHeight(Sj("あいう"));
  int strongRed = 0;
  for (int y = 0; y < surface.Height(); ++y)
    for (int x = 0; x < surface.Width(); ++x) {
      const uint32_t p = PixelAt(surface, x, y);
      if (p == 0xFFFFFF) continue;
      // Allows two columns beyond the measured width on the right, but nothing above, below or to
      // the left of the box.
      EXPECT_TRUE(x >= 4 && x < 4 + w + 2 && y >= 4 && y < 4 + h) << x << "," << y;
      // Red blended into white keeps its red byte high while green and blue fall, so half cover
      // gives about 0xFF8080. The shift yields red alone because the high byte is zero.
      EXPECT_GE(p >> 16, (p >> 8) & 0xFF) << "red dominates";
      strongRed += (p == 0xFF0000);
    }
  // Pale edges alone are not enough: some pixels must carry the full font colour.
  EXPECT_GT(strongRed, 5);
  EXPECT_EQ(PixelAt(surface, 2, 2), 0xFFFFFFu);
}

TEST(QImageSurface, TextDrawsOverExistingPicture) {
  QImageSurface surface(60, 30);
  surface.FillRect(0, 0, 60, 30, 0x00FF0000);  // blue
  TFontSpec spec;
  spec.Name = Sj("ＭＳ ゴシック");
  spec.Color = clWhite;
  surface.SetFont(spec);
  surface.TextOut(2, 2, "AB");
  // The far corner keeps the fill, so drawing text does not clear the picture first.
  EXPECT_EQ(PixelAt(surface, 59, 29), 0x0000FFu);
  EXPECT_GT(CountPixelsNot(surface, 0x0000FF), 10);
}

TEST(QImageSurface, TextMetricsArePlausibleForJapanese) {
  QImageSurface surface(10, 10);
  TFontSpec spec;
  spec.Name = Sj("ＭＳ ゴシック");  // monospaced: full-width = em = 21 px at 16 pt
  spec.Size = 16;
  surface.SetFont(spec);
  const int width = surface.TextWidth(Sj("あいう"));
  // 16 pt at 96 dpi is 21.33 px, so three characters should come to about 63; the bounds leave one
  // pixel each way per character.
  EXPECT_GE(width, 3 * 20);
  EXPECT_LE(width, 3 * 22);
  // Widths must add up exactly, with no extra space between characters and no rounding over the
  // whole string.
  EXPECT_EQ(surface.TextWidth(Sj("あ")) * 3, width);
  EXPECT_EQ(surface.TextWidth(""), 0);
  const int height = surface.TextHeight(Sj("あ"));
  EXPECT_GE(height, 20);
  EXPECT_LE(height, 26);
  EXPECT_EQ(surface.TextHeight(""), height);  // the font's cell, whatever the text
  EXPECT_EQ(surface.TextWidth("ab") * 2, surface.TextWidth("abab"));

  spec.Size = 32;
  surface.SetFont(spec);
  // 32 pt is 42.67 px, and rounding per character need not double exactly: 3 x 43 is 129 against 2
  // x 63 = 126, hence the tolerance of 3.
  EXPECT_NEAR(surface.TextWidth(Sj("あいう")), 2 * width, 3);
  spec.Bold = true;
  surface.SetFont(spec);
  EXPECT_TRUE(surface.Font().Bold);
}

TEST(QImageSurface, SavesPng) {
  // The directory and the picture in it are removed when dir goes out of scope.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImageSurface surface(3, 2);
  surface.FillRect(1, 0, 1, 1, clRed);
  const std::string path = QDir(dir.path()).filePath("shot.png").toStdString();
  ASSERT_TRUE(SaveSurfacePng(surface, path));
  QImage loaded(QString::fromStdString(path));
  ASSERT_EQ(loaded.size(), QSize(3, 2));
  // A QImage pixel carries its alpha, so opaque red reads 0xFFFF0000 here rather than 0xFF0000.
  EXPECT_EQ(loaded.pixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(loaded.pixel(0, 0), 0xFFFFFFFFu);
  // Missing directories are not created, so saving fails. The next check fails for another reason:
  // the path can be written, but a surface of size 0 x 0 has no picture to save.
  EXPECT_FALSE(SaveSurfacePng(surface, QDir(dir.path()).filePath("no/such/dir/x.png").toStdString()));
  EXPECT_FALSE(SaveSurfacePng(QImageSurface(0, 0), path));
}

// What the factory hands out must start like a directly built surface: the size asked for, and all
// white.
TEST(QImageSurface, FactoryMakesWhiteSurfaces) {
  auto surface = CreateSurface(9, 4);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Width(), 9);
  EXPECT_EQ(surface->Height(), 4);
  EXPECT_EQ(CountPixelsNot(*surface, 0xFFFFFF), 0);
}

}  // namespace
}  // namespace tavlo::platform
