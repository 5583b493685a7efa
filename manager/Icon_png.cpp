/*
 * Turns the best picture of an icon file into a PNG. IcoToPng lets BestEntry pick one directory
 * entry, returns its bytes unchanged if they are already a PNG, and otherwise has DibToPng unpack
 * the bitmap to RGBA for EncodePng. The PNG is written without a compression library: its image
 * data sits in stored deflate blocks, with the CRC and Adler sums computed here. Offsets and sizes
 * from the input are checked against its length before the bytes are read.
 */
#include "manager/Icon_png.h"

#include <array>
#include <cstdint>

namespace tavlo::manager {
namespace {

constexpr uint32_t kMaxSide = 1024;

// Callers check the bounds. The casts to uint8_t keep bytes of 0x80 and above from being
// sign-extended where char is signed.
uint32_t Le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t Le32(std::string_view b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

void PutBe32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

uint32_t Crc32(std::string_view bytes) {
  // Built once, at the first call: each entry is the effect of one byte value on the remainder, so
  // the loop below handles a byte per step instead of a bit.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (const unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(std::string_view bytes) {
  uint32_t a = 1, b = 0;
  for (const unsigned char c : bytes) {
    // Reducing at each step keeps both sums below 65536, so they fit the two halves of the result.
    // The single byte 97 gives a = 98 and b = 98, thus 0x00620062.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so these two are joined first.
  std::string body(type);
  body += data;
  out += body;
  PutBe32(out, Crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(std::string_view data) {
  std::string out = "\x78\x01";
  size_t pos = 0;
  // A stored block has a 16-bit length, so 70000 bytes become a block of 65535 and a last one of
  // 4465. The loop tests at its end so that empty data still gets the final block a stream needs.
  do {
    const size_t length = std::min<size_t>(65535, data.size() - pos);
    const bool last = pos + length == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    // The length is followed by its complement, which a decoder compares with it.
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out.append(data.substr(pos, length));
    pos += length;
  } while (pos < data.size());
  // The sum is taken over the plain data, not the blocks, and is stored high byte first, unlike
  // the block lengths.
  PutBe32(out, Adler32(data));
  return out;
}

struct TIconEntry {
  uint32_t area;
  uint32_t bits;
  size_t offset;
  size_t size;
};

// The entry with the most pixels, then the most bits per pixel.
std::optional<TIconEntry> BestEntry(std::string_view ico) {
  if (ico.size() < 6 || Le16(ico, 0) != 0 || Le16(ico, 2) != 1) return std::nullopt;
  const uint32_t count = Le16(ico, 4);
  std::optional<TIconEntry> best;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 6 + size_t{16} * i;
    // The count may promise more entries than the bytes hold; those read so far still compete.
    if (at + 16 > ico.size()) break;
    // One byte cannot hold 256, so the format writes it as 0.
    const uint32_t w = static_cast<uint8_t>(ico[at]) ? static_cast<uint8_t>(ico[at]) : 256;
    const uint32_t h = static_cast<uint8_t>(ico[at + 1]) ? static_cast<uint8_t>(ico[at + 1]) : 256;
    const TIconEntry entry{w * h, Le16(ico, at + 6), Le32(ico, at + 12), Le32(ico, at + 8)};
    // The offset is tested first, so the subtraction cannot wrap. An entry pointing outside the
    // bytes is skipped and the others stay in play.
    if (entry.offset >= ico.size() || entry.size > ico.size() - entry.offset) continue;
    // Size decides before depth: 48x48 at 8 bits beats 32x32 at 32 bits. On a full tie the earlier
    // entry stays.
    if (!best || entry.area > best->area || (entry.area == best->area && entry.bits > best->bits))
      best = entry;
  }
  return best;
}

// A device-independent bitmap with an AND mask below the colour rows.
std::optional<std::string> DibToPng(std::string_view dib) {
  if (dib.size() < 40) return std::nullopt;
  const uint32_t headerSize = Le32(dib, 0);
  const int32_t width = static_cast<int32_t>(Le32(dib, 4));
  const int32_t doubleHeight = static_cast<int32_t>(Le32(dib, 8));
  const uint32_t bits = Le16(dib, 14);
  const uint32_t compression = Le32(dib, 16);
  const uint32_t colorsUsed = Le32(dib, 32);
  if (headerSize < 40 || headerSize > dib.size() || width <= 0 || doubleHeight <= 1) return std::nullopt;
  const uint32_t w = static_cast<uint32_t>(width);
  // The stored height counts the colour rows and the mask rows together, so a 32x32 picture says
  // 64.
  const uint32_t h = static_cast<uint32_t>(doubleHeight) / 2;
  if (w > kMaxSide || h > kMaxSide) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  if (compression != 0 && !(compression == 3 && bits == 32)) return std::nullopt;

  // A used count of 0 or one beyond the depth's range means the full palette: at 8 bits, 16 gives
  // 16 colours and 0 gives 256.
  const size_t paletteCount = bits <= 8 ? (colorsUsed && colorsUsed < (1u << bits) ? colorsUsed : 1u << bits) : 0;
  const size_t paletteAt = headerSize;
  const size_t colorAt = paletteAt + paletteCount * 4;
  // Rows are padded to 4 bytes. 17 pixels of 24 bits are 51 bytes, and (408 + 31) / 32 * 4 gives
  // 52.
  const size_t colorStride = ((size_t{w} * bits + 31) / 32) * 4;
  const size_t maskAt = colorAt + colorStride * h;
  const size_t maskStride = ((size_t{w} + 31) / 32) * 4;
  // maskAt is also the end of the colour rows, so this one test covers the palette and pixel reads
  // below. A mask that is cut short is not an error; it is ignored.
  if (maskAt > dib.size()) return std::nullopt;
  const bool hasMask = maskAt + maskStride * h <= dib.size();

  std::string rgba(size_t{w} * h * 4, '\0');
  bool anyAlpha = false;
  for (uint32_t y = 0; y < h; ++y) {
    // Rows are stored bottom up, so output row 0 comes from the last stored row.
    const size_t row = colorAt + colorStride * (h - 1 - y);
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t r, g, b, a = 255;
      if (bits <= 8) {
        const size_t bitPos = size_t{x} * bits;
        const uint8_t byte = static_cast<uint8_t>(dib[row + bitPos / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bitPos 12: byte 1,
        // shift 0, the low half.
        const uint32_t index = (byte >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
        if (index >= paletteCount) return std::nullopt;
        const size_t p = paletteAt + index * 4;
        b = static_cast<uint8_t>(dib[p]), g = static_cast<uint8_t>(dib[p + 1]), r = static_cast<uint8_t>(dib[p + 2]);
      } else {
        const size_t p = row + size_t{x} * (bits / 8);
        b = static_cast<uint8_t>(dib[p]), g = static_cast<uint8_t>(dib[p + 1]), r = static_cast<uint8_t>(dib[p + 2]);
        if (bits == 32) {
          a = static_cast<uint8_t>(dib[p + 3]);
          // If alpha is 0 in every pixel, the channel counts as unused; taken literally, the
          // picture would be invisible.
          anyAlpha = anyAlpha || a != 0;
        }
      }
      const size_t out = (size_t{y} * w + x) * 4;
      rgba[out] = static_cast<char>(r), rgba[out + 1] = static_cast<char>(g);
      rgba[out + 2] = static_cast<char>(b), rgba[out + 3] = static_cast<char>(a);
    }
  }
  // Without an alpha channel the AND mask marks the transparent pixels.
  if (!(bits == 32 && anyAlpha)) {
    for (uint32_t y = 0; y < h; ++y) {
      const size_t row = maskAt + maskStride * (h - 1 - y);
      for (uint32_t x = 0; x < w; ++x) {
        const bool transparent =
            hasMask && ((static_cast<uint8_t>(dib[row + x / 8]) >> (7 - x % 8)) & 1);
        rgba[(size_t{y} * w + x) * 4 + 3] = static_cast<char>(transparent ? 0 : 255);
      }
    }
  }
  return EncodePng(w, h, rgba);
}

}  // namespace

// rgba must hold width * height * 4 bytes.
std::string EncodePng(uint32_t width, uint32_t height, std::string_view rgba) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBe32(header, width);
  PutBe32(header, height);
  // The explicit length is needed because the text contains zero bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  PutChunk(png, "IHDR", header);
  std::string raw;
  raw.reserve((size_t{width} * 4 + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts with its filter type; 0 means the bytes are stored unfiltered.
    raw += '\0';
    raw.append(rgba.substr(size_t{y} * width * 4, size_t{width} * 4));
  }
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", {});
  return png;
}

std::optional<std::string> IcoToPng(std::string_view ico) {
  const auto entry = BestEntry(ico);
  if (!entry) return std::nullopt;
  // Only the chosen entry is tried: if it cannot be converted, the result is empty even when a
  // smaller picture could be.
  const std::string_view data = ico.substr(entry->offset, entry->size);
  if (data.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return std::string(data);
  return DibToPng(data);
}

}  // namespace tavlo::manager
