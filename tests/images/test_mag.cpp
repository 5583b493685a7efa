/*
 * Checks the conversion of MAG pictures to BMP bytes and the loading of the result into a TBitmap.
 * Real files are compared with PPM pictures. Others are assembled by MagBuilder, whose Build
 * result goes through Convert: it asks for the bitmap size first, allocates that much and then
 * converts, the order the converter's interface needs. Random pictures are decoded a second time
 * by ReferenceRows, which works directly on the builder's streams, and both decoders must agree on
 * the pixels and on which pictures to refuse. The broken files check that size query and
 * conversion each refuse on their own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "player/images/M2bc_bcb.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

using tavlo::player::LoadMagPicture;
using tavlo::player::TM2BC;
using tavlo::platform::TBitmap;
using tavlo::test::BoxRecorder;
using tavlo::test::TempDir;

namespace {

const std::string kMagDir = std::string(TAVLO_TESTDATA) + "/mag/";

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pixels of a binary PPM (P6, maxval 255) as 0x00RRGGBB.
std::optional<TBitmap> ReadPpm(const std::string& path) {
  const std::string bytes = ReadFile(path);
  int width = 0, height = 0, maxval = 0, consumed = 0;
  // %n stores how many characters were read but is not counted in the result, hence 3 and not 4. A
  // header with comment lines does not match and is refused.
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 ||
      maxval != 255)
    return std::nullopt;
  // Exactly one whitespace byte separates maxval from the pixels. Skipping more could swallow
  // pixel bytes that look like whitespace.
  const size_t start = static_cast<size_t>(consumed) + 1;
  if (bytes.size() < start + size_t(width) * height * 3) return std::nullopt;
  TBitmap bitmap;
  bitmap.Width = width;
  bitmap.Height = height;
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + start + 3 * i);
    bitmap.Pixels.push_back((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
  }
  return bitmap;
}

// --- the real pictures -------------------------------------------------------

struct RealCase {
  // Name without extension; the test adds .mag for the picture and .ppm for its reference.
  const char* Mag;
  uint32_t BmpSize;
};

// 54 header bytes, 4 bytes for each palette entry, then the rows: 640 pixels of 4 bits are 320
// bytes, while with 256 colours a pixel takes a whole byte.
const RealCase kReal[] = {
    {"real-16c-640x400", 54 + 64 + 320 * 400},
    {"encoded-rgb24_128x64_16c", 54 + 64 + 64 * 64},
    {"encoded-rgb24_128x64_256c", 54 + 1024 + 128 * 64},
    {"encoded-test2_640x400_256c", 54 + 1024 + 640 * 400},
};

class RealMag : public testing::TestWithParam<RealCase> {};

TEST_P(RealMag, DecodesToTheReferencePixels) {
  const std::string mag = kMagDir + GetParam().Mag + ".mag";
  TM2BC converter;
  EXPECT_EQ(converter.GetBmpSize(mag), GetParam().BmpSize);
  // Created before the load so that a message shown during it is recorded; a good picture must not
  // raise one.
  BoxRecorder boxes;
  TBitmap bitmap;
  ASSERT_TRUE(LoadMagPicture(converter, mag, bitmap));
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::optional<TBitmap> reference = ReadPpm(kMagDir + GetParam().Mag + ".ppm");
  ASSERT_TRUE(reference);
  // Equal sizes are required before the loop, which uses one index for both pixel vectors.
  ASSERT_EQ(bitmap.Width, reference->Width);
  ASSERT_EQ(bitmap.Height, reference->Height);
  size_t differing = 0;
  for (size_t i = 0; i < bitmap.Pixels.size(); ++i) differing += bitmap.Pixels[i] != reference->Pixels[i];
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, RealMag, testing::ValuesIn(kReal), [](const auto& info) {
  std::string name = info.param.Mag;
  // Hyphens are not allowed in GoogleTest names, so real-16c-640x400 becomes real_16c_640x400.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(RealMagFile, BitmapLayout) {
  const std::string bytes = ReadFile(kMagDir + "real-16c-640x400.mag");
  // The caller provides the buffer, and the size query tells how large it must be.
  std::vector<uint8_t> bmp(TM2BC::GetBmpSizeFromMemory(bytes));
  ASSERT_EQ(TM2BC::MMAG_MagtoBmpFromMemory(bytes, bmp), 0);
  // The top byte is widened before the shift, because a byte of 0x80 or more shifted by 24 does
  // not fit in a signed int.
  auto le32 = [&](size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24; };
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(2), bmp.size());
  EXPECT_EQ(le32(10), 54u + 64u);
  EXPECT_EQ(le32(14), 40u);
  EXPECT_EQ(le32(18), 640u);
  // The height is positive, which in a BMP means that the rows are stored bottom-up.
  EXPECT_EQ(le32(22), 400u);
  EXPECT_EQ(bmp[28], 4);
  EXPECT_EQ(le32(30), 0u);
}

TEST(RealMagFile, Maki01IsRefusedWithoutAMessage) {
  const std::string mki = kMagDir + "not-mag-maki01.mki";
  TM2BC converter;
  // Size 0 is the answer for a file that is not recognised, and the load then fails quietly. A
  // message appears only in the truncated case below, where the header was accepted and the
  // conversion failed.
  EXPECT_EQ(converter.GetBmpSize(mki), 0u);
  BoxRecorder boxes;
  TBitmap bitmap;
  EXPECT_FALSE(LoadMagPicture(converter, mki, bitmap));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(RealMagFile, MissingFileIsRefusedWithoutAMessage) {
  TM2BC converter;
  BoxRecorder boxes;
  TBitmap bitmap;
  EXPECT_EQ(converter.GetBmpSize(kMagDir + "missing.mag"), 0u);
  EXPECT_FALSE(LoadMagPicture(converter, kMagDir + "missing.mag", bitmap));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(RealMagFile, TruncatedFileWarns) {
  const std::string bytes = ReadFile(kMagDir + "real-16c-640x400.mag");
  const TempDir dir("tavlo-mag");
  dir.Write("cut.mag", bytes.substr(0, bytes.size() / 2));
  TM2BC converter;
  // The size comes from the header, which the first half of the file still contains, so it is the
  // same as for the complete picture.
  EXPECT_EQ(converter.GetBmpSize(dir / "cut.mag"), 54u + 64u + 320u * 400u);
  BoxRecorder boxes;
  TBitmap bitmap;
  EXPECT_FALSE(LoadMagPicture(converter, dir / "cut.mag", bitmap));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].kind, tavlo::platform::BoxKind::Warning);
  EXPECT_EQ(boxes.Boxes()[0].text, "Failed by MMAG_MagtoBmp");
  EXPECT_TRUE(bitmap.Empty());
}

// --- hand-made pictures ------------------------------------------------------

// Builds a MAG file image. Streams default to a picture of literal units;
// the offsets and sizes can be overridden to make broken files.
struct MagBuilder {
  bool Colors256 = false;
  uint8_t ModeBits = 0;
  // The ends are inclusive: the defaults describe 8 pixels in one line, which is 4 bytes with 16
  // colours.
  uint16_t XStart = 0, YStart = 0, XEnd = 7, YEnd = 0;
  std::string Comment = "test";
  std::vector<uint8_t> FlagA, FlagB, Pixels;
  // Unset values are computed in Build. A set value changes only what the header claims; the
  // streams stay where they are.
  std::optional<uint32_t> FlagAOffset, FlagBOffset, FlagBSize, PixelOffset, PixelSize;
  uint8_t HeaderStart = 0;
  std::string Signature = "MAKI02  ";
  size_t PaletteEntries() const { return Colors256 ? 256 : 16; }

  // Literal units only: all flag A bits clear.
  void Literal(const std::vector<uint8_t>& lineBytes, uint32_t lines, uint32_t bpl) {
    // One flag A bit stands for one flag byte, and a flag byte describes 4 bytes of a line. 3
    // lines of 8 bytes need 6 bits, rounded up to 1 byte. With the bits clear the flag bytes stay
    // 0, which means two literal units each, so lineBytes must hold lines * bpl bytes.
    FlagA.assign((lines * (bpl / 4) + 7) / 8, 0);
    FlagB.clear();
    Pixels = lineBytes;
  }

  std::string Build() const {
    // The 0x1A byte ends the comment and the header starts right behind it, so Comment must not
    // contain that byte itself.
    std::string s = Signature + "TEST" + std::string(18, ' ') + Comment + '\x1A';
    std::string header(32, '\0');
    auto put16 = [&](size_t at, uint32_t v) {
      header[at] = char(v);
      header[at + 1] = char(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
      put16(at, v);
      put16(at + 2, v >> 16);
    };
    // Offsets count from the start of the header, not of the file: the streams begin at 32 + 48 =
    // 80 with 16 colours and at 800 with 256.
    const uint32_t paletteEnd = 32 + 3 * static_cast<uint32_t>(PaletteEntries());
    const uint32_t a = paletteEnd;
    const uint32_t b = a + static_cast<uint32_t>(FlagA.size());
    const uint32_t p = b + static_cast<uint32_t>(FlagB.size());
    header[0] = char(HeaderStart);
    // The top bit selects 256 colours; ModeBits is meant for the lower seven.
    header[3] = char((Colors256 ? 0x80 : 0) | ModeBits);
    put16(4, XStart);
    put16(6, YStart);
    put16(8, XEnd);
    put16(10, YEnd);
    put32(12, FlagAOffset.value_or(a));
    put32(16, FlagBOffset.value_or(b));
    put32(20, FlagBSize.value_or(static_cast<uint32_t>(FlagB.size())));
    put32(24, PixelOffset.value_or(p));
    put32(28, PixelSize.value_or(static_cast<uint32_t>(Pixels.size())));
    s += header;
    // The different factors make the three channels of an entry distinguishable, so a swapped
    // order shows. With 256 entries the values wrap to one byte.
    for (size_t i = 0; i < PaletteEntries(); ++i) {  // green, red, blue
      s += char(i * 3);
      s += char(i * 5);
      s += char(i * 7);
    }
    s.append(FlagA.begin(), FlagA.end());
    s.append(FlagB.begin(), FlagB.end());
    s.append(Pixels.begin(), Pixels.end());
    return s;
  }
};

// Bitmap bytes of a MAG file image, or nothing when it is refused.
std::optional<std::vector<uint8_t>> Convert(const std::string& mag) {
  // Refusal can happen at either stage: size 0 when the header is rejected, or a non-zero result
  // when the streams turn out to be broken.
  const uint32_t size = TM2BC::GetBmpSizeFromMemory(mag);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> bmp(size);
  if (TM2BC::MMAG_MagtoBmpFromMemory(mag, bmp) != 0) return std::nullopt;
  return bmp;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> Sequence(size_t n) {
  std::vector<uint8_t> v(n);
  // As 7 is odd, 256 consecutive values are all different before the sequence repeats, so
  // misplaced bytes are noticed.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

struct AlignCase {
  bool Colors256;
  uint16_t XStart, XEnd;
  uint32_t Width, BitCount, BytesPerLine;
};

TEST(MagAlignment, WidthsAreRoundedToWholeUnits) {
  // The start is rounded down and the end up to whole groups of 8 pixels with 16 colours or 4 with
  // 256, which is 4 bytes either way. Thus 3..636 becomes 0..639, 640 pixels in 320 bytes, and
  // 2..101 becomes 0..103.
  const AlignCase cases[] = {
      {false, 3, 636, 640, 4, 320},
      {true, 2, 101, 104, 8, 104},
      {false, 8, 8, 8, 4, 4},
      {true, 0, 0, 4, 8, 4},
  };
  for (const AlignCase& c : cases) {
    MagBuilder m;
    m.Colors256 = c.Colors256;
    m.XStart = c.XStart;
    m.XEnd = c.XEnd;
    m.YEnd = 1;
    m.Literal(Sequence(2 * c.BytesPerLine), 2, c.BytesPerLine);
    const auto bmp = Convert(m.Build());
    ASSERT_TRUE(bmp) << c.XStart << ".." << c.XEnd;
    EXPECT_EQ(Le32(*bmp, 18), c.Width);
    EXPECT_EQ(Le32(*bmp, 22), 2u);
    EXPECT_EQ((*bmp)[28], c.BitCount);
    EXPECT_EQ(bmp->size(), 54 + (c.Colors256 ? 1024u : 64u) + 2 * c.BytesPerLine);
  }
}

TEST(MagPalette, EntriesAreReorderedToBlueGreenRed) {
  MagBuilder m;
  m.Literal(Sequence(4), 1, 4);
  const auto bmp = Convert(m.Build());
  ASSERT_TRUE(bmp);
  for (uint32_t i = 0; i < 16; ++i) {
    // The file has green, red, blue in 3 bytes; the bitmap wants blue, green, red and a zero in 4.
    const size_t at = 54 + 4 * i;
    EXPECT_EQ((*bmp)[at], uint8_t(i * 7));      // blue
    EXPECT_EQ((*bmp)[at + 1], uint8_t(i * 3));  // green
    EXPECT_EQ((*bmp)[at + 2], uint8_t(i * 5));  // red
    EXPECT_EQ((*bmp)[at + 3], 0);
  }
}

TEST(MagPixels, FirstLineIsTheLastRow) {
  MagBuilder m;
  m.Colors256 = true;
  m.XEnd = 3;
  m.YEnd = 1;
  m.Literal({1, 2, 3, 4, 5, 6, 7, 8}, 2, 4);
  const auto bmp = Convert(m.Build());
  ASSERT_TRUE(bmp);
  const std::vector<uint8_t> bits(bmp->begin() + 54 + 1024, bmp->end());
  EXPECT_EQ(bits, (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
}

TEST(MagPixels, CommentLengthAndModeBitsDoNotChangeTheResult) {
  MagBuilder m;
  m.XEnd = 15;
  m.YEnd = 2;
  m.Literal(Sequence(24), 3, 8);
  const auto plain = Convert(m.Build());
  ASSERT_TRUE(plain);
  // The longer comment moves the header and everything after it by the same distance. Offsets
  // relative to the header therefore stay correct.
  m.Comment = std::string(3000, 'c');
  EXPECT_EQ(Convert(m.Build()), plain);
  m.Comment.clear();
  EXPECT_EQ(Convert(m.Build()), plain);
  m.ModeBits = 0x7F;  // 200-line and other machine bits
  EXPECT_EQ(Convert(m.Build()), plain);
}

// 256 colours, 8 pixels (2 flag bytes a line), 3 lines. Line 0 literal;
// lines 1 and 2 set flag byte 0 through flag B and keep it by the XOR
// with the previous line.
TEST(MagPixels, FlagStreamsAndCopyVectors) {
  struct VectorCase {
    uint8_t Flag;                 // flag byte 0 of line 1 (two vectors)
    std::vector<uint8_t> Line1;   // expected first 4 bytes of line 1
  };
  const std::vector<uint8_t> line0 = {10, 11, 12, 13, 14, 15, 16, 17};
  const VectorCase cases[] = {
      {0x44, {10, 11, 12, 13}},   // (0, 1) twice: the line above
      {0x40, {10, 11, 50, 51}},   // (0, 1), then a literal unit
      {0x14, {16, 17, 12, 13}},   // (1, 0) at x 0 reaches line 0's last unit
      {0x41, {10, 11, 10, 11}},   // (0, 1), then (1, 0): the unit just written
  };
  for (const VectorCase& c : cases) {
    MagBuilder m;
    m.Colors256 = true;
    m.XEnd = 7;
    m.YEnd = 1;
    // Flag A bits: line 0: 0 0, line 1: 1 0.
    m.FlagA = {0x20};
    m.FlagB = {c.Flag};
    std::vector<uint8_t> pixels = line0;
    const int literals = ((c.Flag >> 4) == 0) + ((c.Flag & 15) == 0) + 2;
    for (int i = 0; i < literals; ++i) {
      pixels.push_back(uint8_t(50 + 2 * i));
      pixels.push_back(uint8_t(51 + 2 * i));
    }
    m.Pixels = pixels;
    const auto bmp = Convert(m.Build());
    ASSERT_TRUE(bmp) << int(c.Flag);
    const std::vector<uint8_t> row1(bmp->begin() + 54 + 1024, bmp->begin() + 54 + 1024 + 4);
    EXPECT_EQ(row1, c.Line1) << int(c.Flag);
    const std::vector<uint8_t> row0(bmp->begin() + 54 + 1024 + 8, bmp->end());
    EXPECT_EQ(row0, line0);
  }
}

TEST(MagPixels, FlagsCarryOverByExclusiveOr) {
  // 3 lines; only line 1 reads a flag B byte (0x40); line 2 keeps it.
  MagBuilder m;
  m.Colors256 = true;
  m.XEnd = 7;
  m.YEnd = 2;
  m.FlagA = {0x20};  // bits: 00 10 00
  m.FlagB = {0x40};
  m.Pixels = {1, 2, 3, 4, 5, 6, 7, 8,  // line 0
              9, 9, 20, 21, 22, 23,    // line 1: units 1..3 literal
              30, 31, 32, 33, 34, 35}; // line 2: units 1..3 literal
  const auto bmp = Convert(m.Build());
  ASSERT_TRUE(bmp);
  const uint8_t* bits = bmp->data() + 54 + 1024;
  EXPECT_EQ(std::vector<uint8_t>(bits, bits + 8), (std::vector<uint8_t>{1, 2, 30, 31, 32, 33, 34, 35}));
  EXPECT_EQ(std::vector<uint8_t>(bits + 8, bits + 16), (std::vector<uint8_t>{1, 2, 9, 9, 20, 21, 22, 23}));
}

// --- random pictures against a unit-by-unit decoder --------------------------

// Copy vectors of the flag nibbles: units (2 bytes) to the left, lines up.
constexpr uint32_t kLeftUnits[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
// Both tables are read with the same code. Code 1 is one unit to the left, code 4 the line above,
// code 15 sixteen lines up. Code 0 is no vector but a literal unit from the pixel stream.
constexpr uint32_t kUpLines[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

// Decodes the flat picture (MAG lines top down, `bpl` bytes each) one unit
// at a time, straight from the streams; nothing when a flag B byte, a
// stream unit or a copied unit is missing. Answers the bitmap's rows,
// bottom-up.
std::optional<std::vector<uint8_t>> ReferenceRows(const MagBuilder& m, uint32_t bpl, uint32_t lines) {
  const uint32_t flagWidth = bpl / 4;
  // The flags are not cleared between lines: a flag byte keeps its value until a flag B byte
  // changes it by XOR.
  std::vector<uint8_t> flat(size_t{bpl} * lines), flags(flagWidth, 0);
  size_t aBit = 0, b = 0, p = 0;
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t i = 0; i < flagWidth; ++i, ++aBit) {
      // Bits are taken from the highest down and run on across line ends, with no filling up to
      // whole bytes.
      if (m.FlagA[aBit / 8] >> (7 - aBit % 8) & 1) {
        if (b >= m.FlagB.size()) return std::nullopt;
        flags[i] ^= m.FlagB[b++];
      }
      for (int half = 0; half < 2; ++half) {
        const int code = half == 0 ? flags[i] >> 4 : flags[i] & 0x0F;
        const size_t at = size_t{y} * bpl + 4 * i + 2 * half;
        if (code == 0) {
          if (p + 2 > m.Pixels.size()) return std::nullopt;
          flat[at] = m.Pixels[p++];
          flat[at + 1] = m.Pixels[p++];
          continue;
        }
        const size_t back = size_t{kUpLines[code]} * bpl + 2 * kLeftUnits[code];
        if (back > at) return std::nullopt;
        flat[at] = flat[at - back];
        flat[at + 1] = flat[at - back + 1];
      }
    }
  std::vector<uint8_t> rows;
  for (uint32_t y = lines; y-- > 0;) rows.insert(rows.end(), flat.begin() + y * bpl, flat.begin() + (y + 1) * bpl);
  return rows;
}

// A picture of random flags whose vectors stay inside it, mostly repeats of
// the left unit, literal units and the line above, as real pictures have.
MagBuilder RandomPicture(std::mt19937& random, uint32_t& bpl) {
  MagBuilder m;
  m.Colors256 = random() % 2 == 0;
  const uint32_t flagWidth = 1 + random() % 70;
  bpl = 4 * flagWidth;
  // XEnd is inclusive, and with 16 colours a byte holds two pixels: 4 bytes a line give XEnd 7, or
  // 3 with 256 colours. Both are already whole units, so no rounding changes bpl.
  m.XEnd = static_cast<uint16_t>((m.Colors256 ? bpl : 2 * bpl) - 1);
  const uint32_t lines = 1 + random() % 40;
  m.YEnd = static_cast<uint16_t>(lines - 1);
  const auto randomCode = [&random]() -> uint32_t {
    const uint32_t r = random() % 100;
    // 40 percent code 1, 20 percent literal, 15 percent the line above, and the rest spread over
    // codes 2 to 15.
    return r < 40 ? 1 : r < 60 ? 0 : r < 75 ? 4 : static_cast<uint32_t>(2 + random() % 14);
  };
  std::vector<uint8_t> flags(flagWidth, 0);
  std::vector<bool> bits;
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t i = 0; i < flagWidth; ++i) {
      uint32_t codes[2] = {randomCode(), randomCode()};
      for (int half = 0; half < 2; ++half) {
        const size_t at = size_t{y} * bpl + 4 * i + 2 * half;
        const uint32_t c = codes[half];
        // A vector that would start before the picture is replaced by a literal unit, so the
        // unchanged picture can be decoded.
        if (size_t{kUpLines[c]} * bpl + 2 * kLeftUnits[c] > at) codes[half] = 0;
      }
      const uint8_t wanted = static_cast<uint8_t>(codes[0] << 4 | codes[1]);
      // Now and then a flag B byte that changes nothing.
      const bool set = wanted != flags[i] || random() % 16 == 0;
      bits.push_back(set);
      // XOR with the old flag byte yields the wanted one: from 0x40 to 0x41 the stream gets 0x01.
      // If nothing changes, the byte is 0. The old value is needed here, so flags[i] is updated
      // afterwards.
      if (set) m.FlagB.push_back(static_cast<uint8_t>(flags[i] ^ wanted));
      flags[i] = wanted;
      // Pixel bytes are added in the order of decoding, left unit first, and only for literal
      // units.
      for (const uint32_t c : codes)
        if (c == 0) m.Pixels.insert(m.Pixels.end(), {uint8_t(random()), uint8_t(random())});
    }
  // As many flag A bytes as the header check asks for.
  m.FlagA.assign(size_t{lines} * ((bpl + 31) / 32), 0);
  // The bits are packed without gaps although the stream is sized line by line: 40 lines of 12
  // bytes use 120 bits, or 15 bytes, of the 40 reserved.
  for (size_t k = 0; k < bits.size(); ++k)
    if (bits[k]) m.FlagA[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
  return m;
}

TEST(MagPixels, RandomPicturesMatchAUnitByUnitDecode) {
  std::mt19937 random(19);
  int decoded = 0, refused = 0;
  for (int n = 0; n < 400; ++n) {
    uint32_t bpl = 0;
    const MagBuilder picture = RandomPicture(random, bpl);
    const uint32_t lines = picture.YEnd + 1u;
    // The picture as made, with stream bytes to spare, and short by the
    // last flag B byte or the last stream byte.
    std::vector<MagBuilder> variants(1, picture);
    variants.push_back(picture);
    // Up to 23 extra bytes at the end; both decoders have to ignore them.
    variants.back().Pixels.resize(picture.Pixels.size() + random() % 24, 0x5A);
    if (!picture.FlagB.empty()) {
      variants.push_back(picture);
      // The last byte of each stream is really used, so removing it must lead to a refusal.
      variants.back().FlagB.pop_back();
    }
    if (!picture.Pixels.empty()) {
      variants.push_back(picture);
      variants.back().Pixels.pop_back();
    }
    for (size_t v = 0; v < variants.size(); ++v) {
      const auto expected = ReferenceRows(variants[v], bpl, lines);
      const auto bmp = Convert(variants[v].Build());
      const size_t bits = 54 + variants[v].PaletteEntries() * 4;
      // Both decoders must agree on refusing before the pixels are compared, because a refused
      // picture has none.
      ASSERT_EQ(bmp.has_value(), expected.has_value()) << "picture " << n << " variant " << v;
      if (!bmp) {
        ++refused;
        continue;
      }
      ++decoded;
      ASSERT_EQ(std::vector<uint8_t>(bmp->begin() + bits, bmp->end()), *expected)
          << "picture " << n << " variant " << v << ", " << bpl << " bytes a line, " << lines << " lines";
    }
  }
  // Both outcomes were met many times.
  EXPECT_GT(decoded, 700);
  // The first two variants of each picture can be decoded, which makes 800 in total. The shortened
  // ones add up to 800 refusals, fewer where a stream is empty. The bounds make sure that the
  // comparison did not pass for lack of cases.
  EXPECT_GT(refused, 500);
}

struct MalformedMag {
  const char* Name;
  // False means that the header alone looks valid, so a size is given and only the conversion
  // discovers the defect.
  bool HeaderRefused;  // GetBmpSize already answers 0
  std::function<void(MagBuilder&)> Change;
};

TEST(MagMalformed, RefusedWithoutReadingOutsideTheFile) {
  // The header cases break the geometry: 8..0 leaves no pixels after rounding, and 65536 x 65536
  // bytes do not fit in a 32-bit size. In the others a stream lies outside the file, ends too
  // early or holds a vector that points before the first unit, as 0x10 does at byte 0.
  const MalformedMag cases[] = {
      {"Maki01Signature", true, [](MagBuilder& m) { m.Signature = "MAKI01A "; }},
      {"HeaderStartNotZero", true, [](MagBuilder& m) { m.HeaderStart = 1; }},
      {"EmptyAlignedWidth", true, [](MagBuilder& m) { m.XStart = 8, m.XEnd = 0; }},
      {"EndLineBeforeStartLine", true, [](MagBuilder& m) { m.YStart = 5, m.YEnd = 4; }},
      {"SizeBeyond32Bits", true, [](MagBuilder& m) { m.Colors256 = true, m.XEnd = 65535, m.YEnd = 65535; }},
      {"FlagAOffsetBeyondFile", false, [](MagBuilder& m) { m.FlagAOffset = 0xFFFFFFF0u; }},
      {"FlagBOffsetBeyondFile", false, [](MagBuilder& m) { m.FlagBOffset = 0x7FFFFFFFu; }},
      {"FlagBSizeBeyondFile", false, [](MagBuilder& m) { m.FlagBSize = 0xFFFFFFFFu; }},
      {"PixelOffsetBeyondFile", false, [](MagBuilder& m) { m.PixelOffset = 0xFFFFFFFFu; }},
      {"PixelSizeBeyondFile", false, [](MagBuilder& m) { m.PixelSize = 1000; }},
      {"FlagBRunsOut", false, [](MagBuilder& m) { m.FlagA = {0xFF, 0xFF}; }},
      {"PixelsRunOut", false, [](MagBuilder& m) { m.PixelSize = 30; }},
      {"VectorAboveTheFirstLine", false, [](MagBuilder& m) { m.FlagA = {0x80, 0}, m.FlagB = {0x40}; }},
      {"VectorBeforeTheFirstUnit", false, [](MagBuilder& m) { m.FlagA = {0x80, 0}, m.FlagB = {0x10}; }},
      {"PaletteBeyondFile", false,
       [](MagBuilder& m) {
         m.FlagA.clear(), m.Pixels.clear();
         m.FlagAOffset = 0, m.FlagBOffset = 0, m.PixelOffset = 0;
       }},
  };
  for (const MalformedMag& c : cases) {
    MagBuilder m;
    m.XEnd = 15;
    m.YEnd = 3;
    // The good picture has 4 lines of 8 bytes and uses all 32 pixel bytes, so a PixelSize of 30 is
    // already too short.
    m.Literal(Sequence(32), 4, 8);
    c.Change(m);
    std::string file = m.Build();
    // Leaves 40 bytes after the comment: the complete header of 32 and 8 of the 48 palette bytes.
    // With offsets of 0 and empty streams, only the palette check can refuse this file.
    if (std::string_view(c.Name) == "PaletteBeyondFile") file.resize(file.find('\x1A') + 1 + 40);
    const uint32_t size = TM2BC::GetBmpSizeFromMemory(file);
    EXPECT_EQ(size == 0, c.HeaderRefused) << c.Name;
    // The conversion is called even when the size is 0, since it must refuse by itself and not
    // rely on the caller having asked first.
    std::vector<uint8_t> buffer(size == 0 ? 64 : size);
    EXPECT_EQ(TM2BC::MMAG_MagtoBmpFromMemory(file, buffer), -1) << c.Name;
  }
}

TEST(MagMalformed, TruncatedAnywhereIsRefused) {
  MagBuilder m;
  m.XEnd = 15;
  m.YEnd = 3;
  m.Literal(Sequence(32), 4, 8);
  const std::string file = m.Build();
  // Sized for the complete file, so the buffer is no reason for refusing a shortened one.
  std::vector<uint8_t> buffer(TM2BC::GetBmpSizeFromMemory(file));
  ASSERT_EQ(TM2BC::MMAG_MagtoBmpFromMemory(file, buffer), 0);
  // The pixel stream comes last and is used up to its final byte, so no proper prefix of the file
  // is enough.
  for (size_t n = 0; n < file.size(); ++n)
    EXPECT_EQ(TM2BC::MMAG_MagtoBmpFromMemory(std::string_view(file).substr(0, n), buffer), -1) << n;
}

TEST(MagMalformed, BufferSmallerThanTheBitmapIsRefused) {
  MagBuilder m;
  m.Literal(Sequence(4), 1, 4);
  const std::string file = m.Build();
  // The bitmap needs 54 + 64 + 4 = 122 bytes and gets 121.
  std::vector<uint8_t> buffer(TM2BC::GetBmpSizeFromMemory(file) - 1);
  EXPECT_EQ(TM2BC::MMAG_MagtoBmpFromMemory(file, buffer), -1);
}

TEST(MagMalformed, NoEndOfCommentByte) {
  // The signature is right, but without the 0x1A byte the start of the header cannot be found.
  EXPECT_EQ(TM2BC::GetBmpSizeFromMemory("MAKI02  without end of comment"), 0u);
  std::vector<uint8_t> buffer(1024);
  EXPECT_EQ(TM2BC::MMAG_MagtoBmpFromMemory("MAKI02  x", buffer), -1);
}

}  // namespace
