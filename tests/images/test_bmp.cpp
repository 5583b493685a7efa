/*
 * Checks the BMP loader against reference pictures, hand-made byte strings and a pixel rule
 * written out a second time. Files from the test data go through LoadBitmapFromFile and are
 * compared with what Qt reads. The remaining files are built in memory: MakeBmp joins header,
 * palette and bits with the help of Put16 and Put32, and a test may then patch single fields at
 * their byte offsets before it calls LoadBitmapFromMemory or LoadDib. Pixels are compared as
 * 0x00RRGGBB with the top row first, whatever order the file stores. The tests share no changing
 * state, and random input comes from a fixed seed.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

using tavlo::platform::LoadBitmapFromFile;
using tavlo::platform::LoadBitmapFromMemory;
using tavlo::platform::LoadDib;
using tavlo::platform::TBitmap;

namespace {

const std::string kBmpDir = std::string(TAVLO_TESTDATA) + "/bmp/";

// Both names are relative to kBmpDir. Several BMP files may name the same PNG, because they store
// one picture in different encodings.
struct SuiteCase {
  const char* Bmp;
  const char* Png;
};

// Each file of the suite with the reference picture it shows.
const SuiteCase kSuite[] = {
    {"pal1.bmp", "pal1.png"},        {"pal1wb.bmp", "pal1.png"},
    {"pal1bg.bmp", "pal1bg.png"},    {"pal4.bmp", "pal4.png"},
    {"pal4gs.bmp", "pal4gs.png"},    {"pal4rle.bmp", "pal4.png"},
    {"pal8.bmp", "pal8.png"},        {"pal8-0.bmp", "pal8.png"},
    {"pal8gs.bmp", "pal8gs.png"},    {"pal8os2.bmp", "pal8.png"},
    {"pal8rle.bmp", "pal8.png"},     {"pal8topdown.bmp", "pal8.png"},
    {"pal8v4.bmp", "pal8.png"},      {"pal8v5.bmp", "pal8.png"},
    {"pal8w124.bmp", "pal8w124.png"}, {"pal8w125.bmp", "pal8w125.png"},
    {"pal8w126.bmp", "pal8w126.png"}, {"rgb16.bmp", "rgb16.png"},
    {"rgb16bfdef.bmp", "rgb16.png"}, {"rgb16-565.bmp", "rgb16-565.png"},
    {"rgb16-565pal.bmp", "rgb16-565.png"}, {"rgb24.bmp", "rgb24.png"},
    {"rgb24pal.bmp", "rgb24.png"},   {"rgb32.bmp", "rgb24.png"},
    {"rgb32bf.bmp", "rgb24.png"},    {"rgb32bfdef.bmp", "rgb24.png"},
};

class BmpSuite : public testing::TestWithParam<SuiteCase> {};

TEST_P(BmpSuite, MatchesReferencePicture) {
  const SuiteCase& c = GetParam();
  TBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromFile(kBmpDir + c.Bmp, bitmap));
  // Qt decodes the PNG, so the expected pixels do not depend on the loader under test. Converting
  // a null image gives a null image, so a missing PNG is caught by the next assertion.
  const QImage reference =
      QImage(QString::fromStdString(kBmpDir + c.Png)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(reference.isNull());
  // The sizes must agree before the loop, which uses the loader's size to index the reference.
  ASSERT_EQ(bitmap.Width, reference.width());
  ASSERT_EQ(bitmap.Height, reference.height());
  // Differences are counted instead of asserted one by one, so a wrong picture gives one number
  // and not thousands of failures.
  int differing = 0;
  for (int y = 0; y < bitmap.Height; ++y)
    for (int x = 0; x < bitmap.Width; ++x)
      if (bitmap.Row(y)[x] != (reference.pixel(x, y) & 0xFFFFFFu)) ++differing;
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Good, BmpSuite, testing::ValuesIn(kSuite), [](const auto& info) {
  std::string name = info.param.Bmp;
  // GoogleTest accepts only letters, digits and underscores in a parameter name, so pal8-0.bmp
  // becomes pal8_0_bmp. Names must stay unique after this change. The cast is needed because
  // std::isalnum is undefined for negative char values.
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(BmpSuiteExtra, NonSquarePixelsKeepTheStoredSize) {
  // Same rows as pal8, stored at half the height; the resolution fields do
  // not change the pixels.
  TBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromFile(kBmpDir + "pal8nonsquare.bmp", bitmap));
  // There is no PNG here: Qt reads the same BMP, and the two decoders have to agree. The mask
  // below drops the 0xFF that Format_RGB32 has in its top byte.
  const QImage reference =
      QImage(QString::fromStdString(kBmpDir + "pal8nonsquare.bmp")).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(bitmap.Width, reference.width());
  ASSERT_EQ(bitmap.Height, reference.height());
  for (int y = 0; y < bitmap.Height; ++y)
    for (int x = 0; x < bitmap.Width; ++x)
      ASSERT_EQ(bitmap.Row(y)[x], reference.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
}

// --- small hand-made files -------------------------------------------------

void Put16(std::string& s, size_t at, uint32_t v) {
  // Little-endian and in place: the string must already reach at + 1. Only the low 16 bits of v
  // count, so 0x0400 is stored as 00 04.
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  // The low half goes first; Put16 ignores the upper bits, so v needs no mask.
  Put16(s, at, v);
  Put16(s, at + 2, v >> 16);
}

// A BMP file with a 40-byte header, the palette and the bits given.
std::string MakeBmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                    const std::vector<uint32_t>& palette, const std::string& bits) {
  // 14 bytes of file header and 40 of info header. Fields that are not set below, such as the
  // image size and the resolution, stay zero.
  std::string s(54, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 14, 40);
  Put32(s, 18, static_cast<uint32_t>(width));
  // A negative height marks a top-down picture and is stored in two's complement: -2 becomes
  // 0xFFFFFFFE.
  Put32(s, 22, static_cast<uint32_t>(height));
  Put16(s, 26, 1);
  Put16(s, 28, bitCount);
  Put32(s, 30, compression);
  Put32(s, 46, static_cast<uint32_t>(palette.size()));
  for (uint32_t colour : palette) {
    std::string entry(4, '\0');
    // A colour 0x00RRGGBB written little-endian gives the bytes blue, green, red, 0, which is the
    // order of a BMP palette entry.
    Put32(entry, 0, colour);
    s += entry;
  }
  // The offset of the bits can be set only once the palette is in place and before the bits are
  // added: with 4 colours it is 54 + 16 = 70.
  Put32(s, 10, static_cast<uint32_t>(s.size()));
  s += bits;
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  return s;
}

TEST(BmpRle, DeltaEndOfLineAndAbsoluteRuns) {
  // 4 x 3, bottom-up. Row 0: run of 2 x index 1, then delta (1, 0) skipping one
  // pixel, then index 2. Row 1: absolute run 3,1,2. Row 2 left out by a delta
  // of (0, 1) and end of bitmap.
  const std::string rle("\x02\x01\x00\x02\x01\x00\x01\x02\x00\x00"
                        "\x00\x03\x03\x01\x02\x00\x00\x00"
                        "\x00\x02\x00\x01\x00\x01",
                        24);
  // The stream's length is passed explicitly because it contains zero bytes. Entry 0 is black, so
  // the pixels skipped by deltas are expected as 0x000000, the same value as index 0.
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  TBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromMemory(MakeBmp(4, 3, 8, 1, palette, rle), bitmap));
  const std::vector<uint32_t> expected = {
      0x000000, 0x000000, 0x000000, 0x000000,  // row 2 (top): skipped
      0x0000FF, 0xFF0000, 0x00FF00, 0x000000,  // row 1
      0xFF0000, 0xFF0000, 0x000000, 0x00FF00,  // row 0 (bottom)
  };
  EXPECT_EQ(bitmap.Pixels, expected);
}

TEST(BmpBitFields, ChannelsOfFewBitsAreScaledToFullRange) {
  // 16 bits 5-6-5: white, pure red, green 32 of 63 (130 of 255).
  std::string bits(8, '\0');
  // Three pixels take 6 bytes, and the row is filled up to 8 because BMP rows end on a multiple of
  // 4.
  Put16(bits, 0, 0xFFFF);
  Put16(bits, 2, 0xF800);
  Put16(bits, 4, 0x0400);
  // Built without bits, so that the three channel masks can be inserted at 54, directly behind the
  // header, and the pixels added after them. The offset of the bits then has to move from 54 to
  // 66. The size field at byte 2 keeps the value 54 although the file ends up with 74 bytes, and
  // the load must still succeed.
  std::string file = MakeBmp(3, 1, 16, 3, {}, "");
  std::string masks(12, '\0');
  Put32(masks, 0, 0xF800);
  Put32(masks, 4, 0x07E0);
  Put32(masks, 8, 0x001F);
  file.insert(54, masks);
  Put32(file, 10, 66);
  file += bits;
  TBitmap bitmap;
  ASSERT_TRUE(LoadBitmapFromMemory(file, bitmap));
  // Green 32 of 63 is 129.5 of 255, expected as 130 or 0x82; a plain shift to the left would give
  // 128.
  EXPECT_EQ(bitmap.Pixels, (std::vector<uint32_t>{0xFFFFFF, 0xFF0000, 0x008200}));
}

struct MalformedCase {
  const char* Name;
  std::string File;
};

std::vector<MalformedCase> MalformedFiles() {
  // Two pixels of 24 bits take 6 bytes, filled up to 8, so the two rows need 16 bytes and the file
  // has 70.
  const std::string good = MakeBmp(2, 2, 24, 0, {}, std::string(16, '\x7F'));
  std::vector<MalformedCase> cases;
  // Each change works on a fresh copy of the good file, so a case has only its own defect.
  auto with = [&](const char* name, auto change) {
    std::string f = good;
    change(f);
    cases.push_back({name, f});
  };
  cases.push_back({"Empty", ""});
  cases.push_back({"OnlyFileHeader", good.substr(0, 14)});
  with("NotBM", [](std::string& f) { f[0] = 'X'; });
  // 12 bytes of bits remain. The last row may lack its 2 fill bytes, but 8 + 6 = 14 bytes are
  // still needed.
  with("BitsCutShort", [](std::string& f) { f.resize(f.size() - 4); });
  with("BitsOffsetBeyondFile", [](std::string& f) { Put32(f, 10, 0x7FFFFFF0); });
  with("BitsOffsetInsideHeader", [](std::string& f) { Put32(f, 10, 20); });
  with("HeaderSizeUnknown", [](std::string& f) { Put32(f, 14, 41); });
  with("HeaderSizeHuge", [](std::string& f) { Put32(f, 14, 0xFFFFFFF0); });
  with("ZeroWidth", [](std::string& f) { Put32(f, 18, 0); });
  // This is -2 when read as a signed number.
  with("NegativeWidth", [](std::string& f) { Put32(f, 18, 0xFFFFFFFE); });
  with("ZeroHeight", [](std::string& f) { Put32(f, 22, 0); });
  with("TwoPlanes", [](std::string& f) { Put16(f, 26, 2); });
  with("SevenBits", [](std::string& f) { Put16(f, 28, 7); });
  with("Rle8WithFourBits", [](std::string& f) { Put16(f, 28, 4), Put32(f, 30, 1); });
  with("UnknownCompression", [](std::string& f) { Put32(f, 30, 9); });
  with("BitFieldsOn24Bits", [](std::string& f) { Put32(f, 30, 3); });
  with("HugeDimensions", [](std::string& f) { Put32(f, 18, 0x7FFFFFFF), Put32(f, 22, 0x7FFFFFFF); });
  // 0x80000000 is the smallest 32-bit integer; its positive counterpart does not fit in 32 bits,
  // so the usual sign change for top-down pictures cannot be applied to it.
  with("HugeTopDown", [](std::string& f) { Put32(f, 18, 100000), Put32(f, 22, 0x80000000u); });
  return cases;
}

TEST(BmpMalformed, RefusedWithoutTouchingTheResult) {
  for (const MalformedCase& c : MalformedFiles()) {
    TBitmap bitmap;
    // A recognisable one-pixel picture, so that a loader which clears or fills the result before
    // it refuses the file is noticed.
    bitmap.Width = 1;
    bitmap.Height = 1;
    bitmap.Pixels = {0x123456};
    EXPECT_FALSE(LoadBitmapFromMemory(c.File, bitmap)) << c.Name;
    EXPECT_EQ(bitmap.Pixels, std::vector<uint32_t>{0x123456}) << c.Name;
  }
}

TEST(BmpMalformed, RleRunsThatOverflowTheStreamAreRefused) {
  const std::vector<uint32_t> palette = {0, 0xFFFFFF};
  const std::string cases[] = {
      std::string("\x00\x05\x01\x01", 4),  // absolute run of 5 with 2 bytes left
      std::string("\x00\x02\x01", 3),      // delta without its two bytes
  };
  // MakeBmp puts the bits last, so the stream ends exactly where the file ends and a read past it
  // would leave the buffer.
  for (const std::string& rle : cases) {
    TBitmap bitmap;
    EXPECT_FALSE(LoadBitmapFromMemory(MakeBmp(8, 2, 8, 1, palette, rle), bitmap));
  }
}

// RLE bits: `rows` rows, each made of runs of up to 255 pixels of index 1
// and an end of line, then the end of the bitmap.
std::string RleRows(int width, int rows) {
  std::string row;
  // A run holds at most 255 pixels: width 1000 gives 255, 255, 255 and 235, which is 10 bytes a
  // row with the end of line. In a 4-bit picture the colour byte 0x01 stands for indices 0 and 1
  // in turn, which still writes each pixel.
  for (int left = width; left > 0; left -= 255) row += {static_cast<char>(std::min(left, 255)), '\x01'};
  row += std::string("\x00\x00", 2);
  std::string bits;
  for (int y = 0; y < rows; ++y) bits += row;
  return bits + std::string("\x00\x01", 2);
}

// Deltas of (0, 255) down to the last row of a picture that tall.
std::string RleDeltasTo(int height) {
  std::string bits;
  // The steps are rounded up, so they may add up to more than the height: 8192 takes 33 deltas,
  // which is 8415 rows in 134 bytes.
  for (int y = 0; y < height; y += 255) bits += std::string("\x00\x02\x00\xFF", 4);
  return bits + std::string("\x00\x01", 2);
}

TEST(BmpLimits, PicturesLargerThanAScreenOrThanTheirDataAreRefusedBeforeDecoding) {
  const std::vector<uint32_t> palette = {0x000000, 0xFF0000};
  // The refused cases fail for different reasons. 8192 x 8192 has too many pixels, and 16385 is
  // too long for a side even with complete data. 4096 x 4096, 7680 x 4320 and the end-of-line case
  // have permitted sizes, but their streams write hardly any or no pixels.
  struct TCase {
    const char* name;
    std::string file;
    bool loads;
  } cases[] = {
      {"RLE8 8192x8192 in 200 bytes", MakeBmp(8192, 8192, 8, 1, palette, RleDeltasTo(8192)), false},
      {"RLE8 4096x4096 in 74 bytes", MakeBmp(4096, 4096, 8, 1, palette, std::string(12, '\0')), false},
      {"RLE4 7680x4320 of deltas", MakeBmp(7680, 4320, 4, 2, palette, RleDeltasTo(4320)), false},
      {"RLE8 of end-of-line codes only", MakeBmp(1000, 1000, 8, 1, palette, std::string(2000, '\0')), false},
      {"RLE8 with every pixel written", MakeBmp(1000, 1000, 8, 1, palette, RleRows(1000, 1000)), true},
      {"RLE4 with every pixel written", MakeBmp(700, 300, 4, 2, palette, RleRows(700, 300)), true},
      {"24 bits, wider than any screen", MakeBmp(16385, 1, 24, 0, {}, std::string(16385 * 3 + 1, '\x10')), false},
      {"24 bits, 16384 wide", MakeBmp(16384, 1, 24, 0, {}, std::string(16384 * 3, '\x10')), true},
      {"8 bits, taller than any screen", MakeBmp(1, 16385, 8, 0, palette, std::string(4 * 16385, '\x01')), false},
  };
  for (const TCase& c : cases) {
    TBitmap bitmap;
    EXPECT_EQ(LoadBitmapFromMemory(c.file, bitmap), c.loads) << c.name;
  }
  // The same limits hold for a picture an image plug-in hands over.
  const std::string big = MakeBmp(8192, 8192, 8, 1, palette, RleDeltasTo(8192));
  // Skips the 54 header bytes and the two palette entries. LoadDib takes the info header and
  // palette without the 14-byte file header, hence data() + 14 with 48 bytes.
  const std::string bits = big.substr(54 + 8);
  TBitmap bitmap;
  EXPECT_FALSE(LoadDib(big.data() + 14, 40 + 8, bits.data(), bits.size(), bitmap));
}

TEST(BmpLimits, PictureSizeAllowedTable) {
  using tavlo::platform::PictureSizeAllowed;
  // Two limits apply: 16384 for a side and 7680 x 4320 = 33177600 for the area. 16384 x 2025 gives
  // exactly that area and passes, while 2026 rows exceed it. The 64-bit fields let the last case
  // pass a width that 32 bits cannot hold.
  struct TCase {
    int64_t width, height;
    bool allowed;
  } cases[] = {
      {640, 480, true},      {7680, 4320, true},   {4320, 7680, true},   {16384, 2025, true},
      {16384, 2026, false},  {7681, 4320, false},  {16385, 1, false},    {1, 16385, false},
      {0, 10, false},        {10, 0, false},       {-1, 10, false},      {int64_t{1} << 40, 1, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(PictureSizeAllowed(c.width, c.height), c.allowed) << c.width << "x" << c.height;
}

// Uncompressed pictures of random pixels against the rule written out per
// pixel: palette and 24-bit, odd and even widths, short palettes,
// bottom-up and top-down, the last row without its fill bytes.
TEST(BmpPalette, RandomPicturesMatchThePixelRule) {
  std::mt19937 random(41);
  for (const uint16_t bitCount : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{24}}) {
    for (int round = 0; round < 60; ++round) {
      const int width = 1 + int(random() % 37), height = 1 + int(random() % 9);
      const bool topDown = round % 2 == 1;
      // At least one colour and at most 2 to the power of bitCount, so that many palettes are
      // shorter than the range of the indices.
      const size_t colours = bitCount > 8 ? 0 : 1 + random() % (size_t{1} << bitCount);
      std::vector<uint32_t> palette(colours);
      for (uint32_t& c : palette) c = random() & 0xFFFFFF;
      // Rows are rounded up to 32 bits: 5 pixels of 4 bits are 20 bits, giving (20 + 31) / 32 * 4
      // = 4 bytes.
      const size_t stride = (size_t(width) * bitCount + 31) / 32 * 4;
      std::string bits(stride * size_t(height), '\0');
      for (char& b : bits) b = static_cast<char>(random());
      // Every third round drops the fill bytes of the last stored row: in the example above 3 of
      // the 4 bytes are used and 1 goes. Since 3 is odd, this meets both bottom-up and top-down
      // pictures.
      if (round % 3 == 0) bits.resize(bits.size() - (stride - (size_t(width) * bitCount + 7) / 8));
      TBitmap bitmap;
      ASSERT_TRUE(LoadBitmapFromMemory(
          MakeBmp(width, topDown ? -height : height, bitCount, 0, palette, bits), bitmap));
      ASSERT_EQ(bitmap.Width, width);
      ASSERT_EQ(bitmap.Height, height);
      for (int y = 0; y < height; ++y) {
        const int stored = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
          const size_t bit = size_t(x) * bitCount;
          const auto* at = reinterpret_cast<const uint8_t*>(bits.data()) + size_t(stored) * stride + bit / 8;
          uint32_t expected = 0;
          if (bitCount == 24) {
            expected = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
          } else {
            // The leftmost pixel is in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
            // 0. An index beyond a short palette is expected to give black.
            const unsigned index = (*at >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
            expected = index < colours ? palette[index] : 0;
          }
          ASSERT_EQ(bitmap.Row(y)[x], expected) << bitCount << " bits, " << width << " x " << height
                                                << (topDown ? " top-down" : "") << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(LoadDibTest, InfoAndBitsGivenApart) {
  std::string info(40, '\0');
  Put32(info, 0, 40);
  Put32(info, 4, 1);
  Put32(info, 8, static_cast<uint32_t>(-2));  // top-down
  Put16(info, 12, 1);
  Put16(info, 14, 32);
  const uint8_t bits[8] = {0x10, 0x20, 0x30, 0xFF, 0x01, 0x02, 0x03, 0x00};
  TBitmap bitmap;
  ASSERT_TRUE(LoadDib(info.data(), info.size(), bits, sizeof bits, bitmap));
  EXPECT_EQ(bitmap.Pixels, (std::vector<uint32_t>{0x302010, 0x030201}));
  // One pixel of 32 bits by two rows needs all 8 bytes; there are no fill bytes that could be left
  // out.
  EXPECT_FALSE(LoadDib(info.data(), info.size(), bits, 7, bitmap));
  EXPECT_FALSE(LoadDib(nullptr, 0, bits, sizeof bits, bitmap));
  EXPECT_FALSE(LoadDib(info.data(), info.size(), nullptr, 0, bitmap));
  // One byte less than the 40 that the header itself states.
  EXPECT_FALSE(LoadDib(info.data(), 39, bits, sizeof bits, bitmap));
}

TEST(LoadBitmapFromFileTest, MissingFileFails) {
  TBitmap bitmap;
  EXPECT_FALSE(LoadBitmapFromFile(kBmpDir + "no-such-file.bmp", bitmap));
}

}  // namespace
