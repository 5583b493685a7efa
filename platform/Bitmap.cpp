// Windows BMP decoding: core (OS/2 1.x), info (Windows 3.x, OS/2 2.x), V4 and
// V5 headers; 1/4/8/16/24/32 bits per pixel, RLE4/RLE8, bit fields, top-down.
#include "platform/Bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/FileSystem.h"

namespace tavlo::platform {
namespace {

constexpr size_t kFileHeaderSize = 14;
// The most pixels two bytes of RLE paint: an encoded run of 255.
constexpr uint64_t kRlePixelsPerTwoBytes = 255;

// The values as the header stores them. 4 and 5, embedded JPEG and PNG, have no entry, so
// ParseHeader refuses them in its default case.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Put together byte by byte, so the data may lie at any alignment and the machine's byte order
// does not matter.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;

  static Channel FromMask(uint32_t mask) {
    Channel c;
    c.Mask = mask;
    // Without this the search for the lowest set bit would find none and shift past the 32 bits.
    // Bits stays 0, and Extract then gives 0 for the channel. Otherwise 0x03E0, for example, gives
    // Shift 5 and Bits 5.
    if (mask == 0) return c;
    while (((mask >> c.Shift) & 1u) == 0) ++c.Shift;
    while (c.Shift + c.Bits < 32 && ((mask >> (c.Shift + c.Bits)) & 1u) != 0) ++c.Bits;
    return c;
  }

  uint32_t Extract(uint32_t pixel) const {
    if (Bits == 0) return 0;
    const uint32_t v = (pixel & Mask) >> Shift;
    // Wide channels keep their top eight bits: a 10-bit value loses its lowest two.
    if (Bits >= 8) return (v >> (Bits - 8)) & 0xFF;
    const uint32_t max = (1u << Bits) - 1;
    // Scales 0..max to 0..255, rounding to nearest. With 5 bits max is 31, so 16 gives (4080 + 15)
    // / 31 = 132 and 31 gives 255.
    return (v * 255 + max / 2) / max;
  }
};

struct DibHeader {
  uint32_t HeaderSize = 0;
  int32_t Width = 0;
  int32_t Height = 0;  // positive; see TopDown
  bool TopDown = false;
  uint16_t BitCount = 0;
  uint32_t Compression = kRgb;
  uint32_t ColorsUsed = 0;
  bool HasMasks = false;
  std::array<uint32_t, 3> Masks{};  // red, green, blue
  size_t PaletteOffset = 0;         // within the info block
  size_t PaletteEntrySize = 4;      // 3 for core headers
};

// 12 is the core header, 16 to 64 covers the 40-byte info header and the OS/2 2.x forms that may
// be cut short, 108 is V4 and 124 is V5.
bool ValidHeaderSize(uint32_t size) {
  return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

// Reads the header at the start of the info block (header, masks, palette).
bool ParseHeader(const uint8_t* info, size_t infoSize, DibHeader& h) {
  if (infoSize < 4) return false;
  h.HeaderSize = Le32(info);
  // Once the block is known to hold the whole header, the reads below need to compare a field's
  // place with HeaderSize alone.
  if (!ValidHeaderSize(h.HeaderSize) || infoSize < h.HeaderSize) return false;
  // 64 bits wide, so that negating the lowest 32-bit height cannot overflow before the size is
  // checked.
  int64_t width = 0;
  int64_t height = 0;
  uint16_t planes = 1;
  if (h.HeaderSize == 12) {
    width = Le16(info + 4);
    // Read as signed, so a core header can be top-down too: 0xFFF0 is -16, sixteen rows with the
    // top one first.
    height = static_cast<int16_t>(Le16(info + 6));
    planes = Le16(info + 8);
    h.BitCount = Le16(info + 10);
    h.PaletteEntrySize = 3;
  } else {
    width = static_cast<int32_t>(Le32(info + 4));
    height = static_cast<int32_t>(Le32(info + 8));
    planes = Le16(info + 12);
    h.BitCount = Le16(info + 14);
    // Fields beyond the end of a short header keep their defaults: a 16-byte header means
    // uncompressed bits and a full palette.
    if (h.HeaderSize >= 20) h.Compression = Le32(info + 16);
    if (h.HeaderSize >= 36) h.ColorsUsed = Le32(info + 32);
  }
  if (planes != 1 || width <= 0 || height == 0) return false;
  h.TopDown = height < 0;
  if (h.TopDown) height = -height;
  // Has to pass before the narrowing below, and it bounds the products of width and height that
  // later code forms.
  if (!PictureSizeAllowed(width, height)) return false;
  h.Width = static_cast<int32_t>(width);
  h.Height = static_cast<int32_t>(height);

  size_t offset = h.HeaderSize;
  switch (h.Compression) {
    case kRgb:
      if (h.BitCount != 1 && h.BitCount != 4 && h.BitCount != 8 && h.BitCount != 16 &&
          h.BitCount != 24 && h.BitCount != 32)
        return false;
      break;
    case kRle8:
      if (h.BitCount != 8) return false;
      break;
    case kRle4:
      if (h.BitCount != 4) return false;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (h.BitCount != 16 && h.BitCount != 32) return false;
      h.HasMasks = true;
      // From 52 bytes on, the masks are part of the header at byte 40. After a 40-byte header they
      // follow it and push the palette back by 12 bytes, or by 16 with an alpha mask, which is
      // counted but not read.
      if (h.HeaderSize >= 52) {
        for (int i = 0; i < 3; ++i) h.Masks[i] = Le32(info + 40 + 4 * i);
      } else if (h.HeaderSize == 40) {
        const size_t count = h.Compression == kAlphaBitFields ? 4 : 3;
        if (infoSize < offset + 4 * count) return false;
        for (int i = 0; i < 3; ++i) h.Masks[i] = Le32(info + offset + 4 * i);
        offset += 4 * count;
      } else {
        return false;
      }
      break;
    default:
      return false;
  }
  h.PaletteOffset = offset;
  return true;
}

// The palette as 0x00RRGGBB; entries the block lacks stay black.
std::vector<uint32_t> ReadPalette(const uint8_t* info, size_t infoSize, const DibHeader& h) {
  // Deeper pixels hold their colour themselves. The RLE forms need 4 or 8 bits, so DecodeRle does
  // get a filled table.
  if (h.BitCount > 8) return {};
  const size_t maxEntries = size_t{1} << h.BitCount;
  size_t entries = h.ColorsUsed == 0 ? maxEntries : std::min<size_t>(h.ColorsUsed, maxEntries);
  // The min keeps the subtraction from wrapping below zero when the palette would start past the
  // end of the block; no entries are available then.
  const size_t available = (infoSize - std::min(infoSize, h.PaletteOffset)) / h.PaletteEntrySize;
  entries = std::min(entries, available);
  // Full size even when fewer entries are stored, so that any index the pixel bits can form stays
  // inside the table.
  std::vector<uint32_t> palette(maxEntries, 0);
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = info + h.PaletteOffset + i * h.PaletteEntrySize;
    palette[i] = (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
  }
  return palette;
}

// Stored rows run from the bottom up unless TopDown is set: with 10 rows, stored row 0 is output
// row 9.
int OutputRow(const DibHeader& h, int storedRow) {
  return h.TopDown ? storedRow : h.Height - 1 - storedRow;
}

uint64_t Stride(const DibHeader& h) {
  // Rows are filled up to a multiple of four bytes. Five pixels of 24 bits are 120 bits, (120 +
  // 31) / 32 = 4 units, so 16 bytes.
  return ((uint64_t{static_cast<uint32_t>(h.Width)} * h.BitCount + 31) / 32) * 4;
}

// Whether uncompressed bits cover every row; the last row need not carry its
// fill bytes.
bool BitsCoverRows(const DibHeader& h, size_t bitsSize) {
  const uint64_t lastRow = (uint64_t{static_cast<uint32_t>(h.Width)} * h.BitCount + 7) / 8;
  // With those five pixels and two rows, 16 + 15 = 31 bytes are enough.
  return Stride(h) * (h.Height - 1) + lastRow <= bitsSize;
}

// The two pixels of every 4-bit byte value, the left one in the low half
// (its place in memory).
std::vector<uint64_t> PixelPairs(const std::vector<uint32_t>& palette) {
  std::vector<uint64_t> pairs(256);
  for (unsigned b = 0; b < 256; ++b) pairs[b] = palette[b >> 4] | (uint64_t{palette[b & 0x0F]} << 32);
  return pairs;
}

void Decode4BitRow(const std::vector<uint64_t>& pairs, const uint8_t* src, int width, uint32_t* dst) {
  const int whole = width / 2;
  for (int i = 0; i < whole; ++i) std::memcpy(dst + 2 * i, &pairs[src[i]], 8);
  // An odd width leaves one pixel in the high half of the last byte, which is the low half of its
  // pair. Copying the whole pair would write past the row.
  if (width & 1) dst[width - 1] = static_cast<uint32_t>(pairs[src[whole]]);
}

// Four bytes read for each pixel but the last, which may end the data.
void Decode24BitRow(const uint8_t* src, int width, uint32_t* dst) {
  // The fourth byte read belongs to the next pixel and is masked off. The width is at least 1
  // here, as ParseHeader refuses less.
  for (int x = 0; x + 1 < width; ++x, src += 3) {
    uint32_t v;
    std::memcpy(&v, src, 4);
    dst[x] = v & 0xFFFFFFu;
  }
  dst[width - 1] = (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
}

bool DecodeUncompressed(const DibHeader& h, const std::vector<uint32_t>& palette,
                        const uint8_t* bits, size_t bitsSize, TBitmap& out) {
  if (!BitsCoverRows(h, bitsSize)) return false;
  const uint64_t stride = Stride(h);

  std::array<Channel, 3> channels;
  if (h.HasMasks) {
    for (int i = 0; i < 3; ++i) channels[i] = Channel::FromMask(h.Masks[i]);
  } else if (h.BitCount == 16) {
    // 16-bit pixels without masks have five bits per colour and an unused top bit.
    channels = {Channel::FromMask(0x7C00), Channel::FromMask(0x03E0), Channel::FromMask(0x001F)};
  } else if (h.BitCount == 32) {
    channels = {Channel::FromMask(0xFF0000), Channel::FromMask(0xFF00), Channel::FromMask(0xFF)};
  }

  std::vector<uint64_t> pairs;
  if (h.BitCount == 4) pairs = PixelPairs(palette);

  for (int y = 0; y < h.Height; ++y) {
    const uint8_t* src = bits + stride * y;
    uint32_t* dst = out.Row(OutputRow(h, y));
    switch (h.BitCount) {
      case 1:
        // The leftmost pixel is the highest bit: x = 0 takes bit 7 of the first byte and x = 8 bit
        // 7 of the second.
        for (int x = 0; x < h.Width; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        Decode4BitRow(pairs, src, h.Width, dst);
        break;
      case 8:
        for (int x = 0; x < h.Width; ++x) dst[x] = palette[src[x]];
        break;
      case 24:
        Decode24BitRow(src, h.Width, dst);
        break;
      case 16:
      case 32: {
        const int step = h.BitCount / 8;
        for (int x = 0; x < h.Width; ++x, src += step) {
          const uint32_t pixel = step == 2 ? Le16(src) : Le32(src);
          dst[x] = (channels[0].Extract(pixel) << 16) | (channels[1].Extract(pixel) << 8) |
                   channels[2].Extract(pixel);
        }
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Whether an RLE stream of this size can paint every pixel of the picture.
// Encoders write every pixel; a stream that could only skip most of them is
// refused before the picture is allocated.
bool RleCanFill(const DibHeader& h, size_t bitsSize) {
  // A picture of 100 by 100 needs at least 80 bytes: 40 pairs reach 10200 pixels, while 39 reach
  // 9945.
  return uint64_t{static_cast<uint32_t>(h.Width)} * static_cast<uint32_t>(h.Height) <=
         uint64_t{bitsSize / 2} * kRlePixelsPerTwoBytes;
}

// RLE8 / RLE4. Pixels the stream skips keep colour 0 of the palette.
bool DecodeRle(const DibHeader& h, const std::vector<uint32_t>& palette, const uint8_t* bits,
               size_t bitsSize, TBitmap& out) {
  const bool four = h.Compression == kRle4;
  std::fill(out.Pixels.begin(), out.Pixels.end(), palette[0]);
  int64_t x = 0;
  int64_t y = 0;  // stored row
  size_t pos = 0;
  // Pixels outside the picture are dropped, but x still moves on, so an overlong run does not
  // spill into the next row. x and y only grow or return to 0, so no lower bound needs testing.
  auto put = [&](unsigned index) {
    if (x < h.Width && y < h.Height) out.Row(OutputRow(h, static_cast<int>(y)))[x] = palette[index];
    ++x;
  };
  while (pos + 2 <= bitsSize) {
    const uint8_t count = bits[pos];
    const uint8_t value = bits[pos + 1];
    pos += 2;
    if (count > 0) {
      // In RLE4 the two halves of the value take turns, the high one first: the bytes 05 12 paint
      // 1, 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2:  // delta
        if (pos + 2 > bitsSize) return false;
        // Both steps are unsigned, so a delta moves right and on to later stored rows, not back.
        x += bits[pos];
        y += bits[pos + 1];
        pos += 2;
        break;
      default: {  // absolute run, padded to 16 bits
        // Five RLE4 pixels take 3 bytes and pos moves on by 4. When the data ends without the fill
        // byte, pos passes the end by one and the loop stops.
        const size_t bytes = four ? (value + 1u) / 2 : value;
        if (pos + bytes > bitsSize) return false;
        for (int i = 0; i < value; ++i) {
          const uint8_t b = bits[pos + (four ? i / 2 : i)];
          put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
        pos += (bytes + 1) & ~size_t{1};
        break;
      }
    }
    // Once the last row is done, nothing further could be painted, so a missing end mark does no
    // harm.
    if (y >= h.Height) return true;
  }
  return true;  // a stream without its end mark shows what it has
}

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height) {
  // The sides are tested before the product, which therefore cannot overflow. A picture 16384 wide
  // may have 2025 rows at most.
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

bool LoadDib(const void* info, size_t infoSize, const void* bits, size_t bitsSize, TBitmap& out) {
  if (info == nullptr || bits == nullptr) return false;
  const auto* infoBytes = static_cast<const uint8_t*>(info);
  DibHeader h;
  if (!ParseHeader(infoBytes, infoSize, h)) return false;
  const bool rle = h.Compression == kRle8 || h.Compression == kRle4;
  // Checked before the pixels are allocated, so a short block with a large size in its header
  // costs no memory.
  if (rle ? !RleCanFill(h, bitsSize) : !BitsCoverRows(h, bitsSize)) return false;
  const std::vector<uint32_t> palette = ReadPalette(infoBytes, infoSize, h);
  // Decoded into a local picture and moved at the end, so out keeps its old content on every
  // failure.
  TBitmap result;
  result.Width = h.Width;
  result.Height = h.Height;
  result.Pixels.assign(static_cast<size_t>(h.Width) * h.Height, 0);
  const auto* bitBytes = static_cast<const uint8_t*>(bits);
  const bool ok = rle ? DecodeRle(h, palette, bitBytes, bitsSize, result)
                      : DecodeUncompressed(h, palette, bitBytes, bitsSize, result);
  if (!ok) return false;
  out = std::move(result);
  return true;
}

bool LoadBitmapFromMemory(std::string_view fileBytes, TBitmap& out) {
  const auto* p = reinterpret_cast<const uint8_t*>(fileBytes.data());
  const size_t size = fileBytes.size();
  if (size < kFileHeaderSize + 4 || p[0] != 'B' || p[1] != 'M') return false;
  const uint64_t bitsOffset = Le32(p + 10);
  const uint64_t headerSize = Le32(p + kFileHeaderSize);
  // The bits must start behind the header. Both values are 64 bits wide, so a huge header size
  // cannot wrap the sum.
  if (bitsOffset > size || bitsOffset < kFileHeaderSize + headerSize) return false;
  // The info block ends where the bits begin, which keeps ReadPalette out of the pixels. An 8-bit
  // file with a 40-byte header and 256 colours has its bits at 1078 and an info block of 1064
  // bytes.
  return LoadDib(p + kFileHeaderSize, bitsOffset - kFileHeaderSize, p + bitsOffset,
                 size - bitsOffset, out);
}

bool LoadBitmapFromFile(std::string_view cp932Path, TBitmap& out) {
  const std::optional<std::string> bytes = ReadWholeFile(cp932Path);
  // An unreadable file answers false and leaves out as it was.
  return bytes && LoadBitmapFromMemory(*bytes, out);
}

}  // namespace tavlo::platform
