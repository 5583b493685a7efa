/*
 * Builds small icon files byte by byte, converts them to PNG and compares the decoded pixels with
 * expected RGBA bytes. Icon wraps a picture in a one-entry icon file, and DibHeader starts the
 * bitmap inside it. DecodeStoredPng reads the result back without a general PNG decoder, so it
 * depends on the exact chunk order and stored blocks that EncodePng writes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "manager/Icon_png.h"

namespace tavlo::test {
namespace {

uint32_t Be32(const std::string& b, size_t at) {
  // The casts to uint8_t keep bytes from 0x80 up from being sign-extended where char is signed.
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 | static_cast<uint8_t>(b[at + 1]) << 16 |
         static_cast<uint8_t>(b[at + 2]) << 8 | static_cast<uint8_t>(b[at + 3]);
}

// Width, height and the RGBA pixels of a PNG written by EncodePng (one IDAT
// chunk of stored deflate blocks).
struct TDecoded {
  uint32_t width = 0, height = 0;
  std::string rgba;
};

TDecoded DecodeStoredPng(const std::string& png) {
  TDecoded out;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  out.width = Be32(png, 16);
  out.height = Be32(png, 20);
  // 8 bytes of signature, then the IHDR chunk: 12 for length, type and CRC, and 13 of data. IDAT
  // therefore starts at 33.
  const size_t idat = 8 + 12 + 13;
  EXPECT_EQ(png.substr(idat + 4, 4), "IDAT");
  const uint32_t length = Be32(png, idat);
  const std::string zlib = png.substr(idat + 8, length);
  std::string raw;
  size_t pos = 2;
  // After the two-byte zlib header, each stored block has a flag byte whose lowest bit marks the
  // last one, a little-endian length, its complement, and then the bytes.
  for (bool last = false; !last && pos + 5 <= zlib.size();) {
    last = zlib[pos] & 1;
    const size_t n = static_cast<uint8_t>(zlib[pos + 1]) | static_cast<uint8_t>(zlib[pos + 2]) << 8;
    raw += zlib.substr(pos + 5, n);
    pos += 5 + n;
  }
  // Each row is a filter byte, expected to be 0, and then four bytes per pixel; at width 2 rows
  // start 9 bytes apart.
  for (uint32_t y = 0; y < out.height; ++y) {
    EXPECT_EQ(raw[y * (out.width * 4 + 1)], '\0');
    out.rgba += raw.substr(y * (out.width * 4 + 1) + 1, out.width * 4);
  }
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  return out;
}

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// The header takes 6 bytes and the single entry 16, so the picture starts at 22.
std::string Icon(uint8_t side, const std::string& image) {
  std::string ico("\0\0\1\0\1\0", 6);
  ico += static_cast<char>(side);
  ico += static_cast<char>(side);
  ico += std::string("\0\0\1\0\x20\0", 6);
  ico += Le32(static_cast<uint32_t>(image.size())) + Le32(22);
  return ico + image;
}

std::string DibHeader(int32_t width, int32_t height, uint16_t bits) {
  // The height in an icon's bitmap counts colour and mask rows together, hence the doubling.
  std::string h = Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height * 2));
  h += std::string("\1\0", 2) + static_cast<char>(bits) + '\0';
  return h + std::string(24, '\0');
}

TEST(IcoToPng, ConvertsA1BitIconWithItsMask) {
  // 2 x 2, palette black and white; bottom row first in the file.
  std::string dib = DibHeader(2, 2, 1) + Le32(0x000000) + Le32(0xFFFFFF);
  // The leftmost pixel is the highest bit, so 0x40 reads as 0, 1. Rows are padded to four bytes.
  dib += std::string("\x40\0\0\0", 4);  // bottom row: black, white
  dib += std::string("\x80\0\0\0", 4);  // top row: white, black
  dib += std::string("\0\0\0\0", 4);    // mask bottom row: opaque
  dib += std::string("\x40\0\0\0", 4);  // mask top row: second pixel transparent
  const auto png = manager::IcoToPng(Icon(2, dib));
  ASSERT_TRUE(png);
  const TDecoded d = DecodeStoredPng(*png);
  EXPECT_EQ(d.width, 2u);
  EXPECT_EQ(d.height, 2u);
  EXPECT_EQ(d.rgba, std::string("\xFF\xFF\xFF\xFF" "\0\0\0\0" "\0\0\0\xFF" "\xFF\xFF\xFF\xFF", 16));
}

TEST(IcoToPng, Uses32BitAlphaAndPassesPngPicturesThrough) {
  std::string dib = DibHeader(1, 1, 32) + std::string("\x10\x20\x30\x80", 4) + std::string(4, '\0');
  const TDecoded d = DecodeStoredPng(*manager::IcoToPng(Icon(1, dib)));
  // Pixels are stored blue first, so 10 20 30 becomes 30 20 10, and the alpha 80 is kept.
  EXPECT_EQ(d.rgba, "\x30\x20\x10\x80");
  const std::string inner = manager::EncodePng(1, 1, "\1\2\3\4");
  EXPECT_EQ(manager::IcoToPng(Icon(0, inner)), inner);
}

TEST(IcoToPng, RefusesBrokenIcons) {
  const std::string dib = DibHeader(4, 4, 8);  // palette and pixels missing
  const std::string cases[] = {"", "not an icon", Icon(4, dib), Icon(4, DibHeader(-4, 4, 32)),
                               Icon(4, DibHeader(5000, 4, 32)), Icon(4, DibHeader(4, 4, 16))};
  for (const auto& c : cases) EXPECT_FALSE(manager::IcoToPng(c)) << c.size();
  // Ten bytes hold the header announcing one picture, but only 4 of its entry's 16 bytes.
  std::string shortTable = Icon(1, "x").substr(0, 10);
  EXPECT_FALSE(manager::IcoToPng(shortTable));
}

TEST(EncodePng, SplitsLargePicturesIntoStoredBlocks) {
  std::string rgba;
  // 100 rows of 801 bytes make 80100, above the 65535 a stored block can hold, so at least two are
  // needed. Each pixel carries its own index, which exposes lost or shifted bytes.
  for (int i = 0; i < 200 * 100; ++i) rgba += std::string{char(i), char(i >> 8), char(7), char(255)};
  const TDecoded d = DecodeStoredPng(manager::EncodePng(200, 100, rgba));
  EXPECT_EQ(d.rgba, rgba);
}

}  // namespace
}  // namespace tavlo::test
