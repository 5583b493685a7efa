// MAG decoding on file images in memory. No platform calls here: the MAG
// plug-in builds this file on its own.
#include "M2bc_bcb.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace tavlo {
namespace {

constexpr std::string_view kSignature = "MAKI02  ";
constexpr size_t kHeaderSize = 32;
constexpr size_t kBmpHeadersSize = 54;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Copy vectors of the flag nibbles 1..15: (2-byte units to the left, lines above).
struct CopyVector {
  uint32_t Left;
  uint32_t Up;
};
constexpr CopyVector kVectors[16] = {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1},
                                     {0, 2}, {1, 2}, {2, 2}, {0, 4}, {1, 4}, {2, 4},
                                     {0, 8}, {1, 8}, {2, 8}, {0, 16}};

void WriteBmpHeaders(const TMagHeader& h, uint8_t* out) {
  const uint32_t size = static_cast<uint32_t>(h.BitmapSize());
  std::memset(out, 0, kBmpHeadersSize);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out + 2, size);
  Put32(out + 10, static_cast<uint32_t>(kBmpHeadersSize + h.PaletteBytes()));
  uint8_t* info = out + 14;
  Put32(info, 40);
  Put32(info + 4, h.Width());
  Put32(info + 8, h.Height);
  Put16(info + 12, 1);
  Put16(info + 14, h.Colors256 ? 8 : 4);
}

void WritePalette(const TMagHeader& h, const uint8_t* magPalette, uint8_t* out) {
  const int entries = h.Colors256 ? 256 : 16;
  for (int i = 0; i < entries; ++i, magPalette += 3, out += 4) {
    out[0] = magPalette[2];  // blue
    out[1] = magPalette[0];  // green
    out[2] = magPalette[1];  // red
    out[3] = 0;
  }
}

// The decoding state of one picture. MAG line y is bitmap row Height-1-y,
// so the lines above a line lie at higher addresses.
class PixelDecoder {
 public:
  PixelDecoder(const TMagHeader& h, const uint8_t* file, uint8_t* bits)
      : h_(h),
        flagA_(file + h.HeaderPosition + h.FlagAOffset),
        flagB_(file + h.HeaderPosition + h.FlagBOffset),
        pixels_(file + h.HeaderPosition + h.PixelOffset),
        bits_(bits),
        bpl_(h.BytesPerLine),
        flagWidth_(h.BytesPerLine / 4),
        flags_(flagWidth_, 0) {
    for (int code = 1; code < 16; ++code)
      offsets_[code] = static_cast<ptrdiff_t>(kVectors[code].Up) * bpl_ -
                       2 * static_cast<ptrdiff_t>(kVectors[code].Left);
  }

  bool Run() {
    // The header check made sure the flag A bytes lie inside the file.
    const uint64_t flagABytes = uint64_t{h_.Height} * ((bpl_ + 31) / 32);
    if ((uint64_t{h_.Height} * flagWidth_ + 7) / 8 > flagABytes) return false;
    for (uint32_t y = 0; y < h_.Height; ++y) {
      uint8_t* row = bits_ + size_t{h_.Height - 1 - y} * bpl_;
      // Every vector reaches inside the picture from the third flag byte of
      // the 17th line on; with enough stream bytes left, a line needs no checks.
      const bool roomy = y >= 16 && h_.FlagBSize - bPos_ >= flagWidth_ && h_.PixelSize - pPos_ >= bpl_;
      const uint32_t checkedBytes = roomy ? std::min<uint32_t>(2, flagWidth_) : flagWidth_;
      for (uint32_t i = 0; i < checkedBytes; ++i)
        if (!CheckedFlagByte(y, i, row)) return false;
      for (uint32_t i = checkedBytes; i < flagWidth_; ++i) FastFlagByte(i, row);
    }
    return true;
  }

 private:
  bool FlagABit() {
    const bool bit = (flagA_[aBit_ >> 3] >> (7 - (aBit_ & 7))) & 1;
    ++aBit_;
    return bit;
  }

  // Without branches on the data: the picture's flags vary too much to guess.
  void FastFlagByte(uint32_t i, uint8_t* row) {
    const uint32_t bit = FlagABit();
    flags_[i] ^= flagB_[bPos_] & static_cast<uint8_t>(0u - bit);
    bPos_ += bit;
    const uint8_t f = flags_[i];
    uint8_t* dst = row + 4 * i;
    FastUnit(f >> 4, dst);
    FastUnit(f & 0x0F, dst + 2);
  }

  void FastUnit(uint8_t code, uint8_t* dst) {
    const uint8_t* src = code != 0 ? dst + offsets_[code] : pixels_ + pPos_;
    pPos_ += code != 0 ? 0 : 2;
    std::memcpy(dst, src, 2);
  }

  bool CheckedFlagByte(uint32_t y, uint32_t i, uint8_t* row) {
    if (FlagABit()) {
      if (bPos_ >= h_.FlagBSize) return false;
      flags_[i] ^= flagB_[bPos_++];
    }
    const uint8_t f = flags_[i];
    return CheckedUnit(y, 4 * i, f >> 4, row) && CheckedUnit(y, 4 * i + 2, f & 0x0F, row);
  }

  bool CheckedUnit(uint32_t y, uint32_t x, uint8_t code, uint8_t* row) {
    uint8_t* dst = row + x;
    if (code == 0) {
      if (uint64_t{pPos_} + 2 > h_.PixelSize) return false;
      std::memcpy(dst, pixels_ + pPos_, 2);
      pPos_ += 2;
      return true;
    }
    const CopyVector v = kVectors[code];
    const uint32_t left = 2 * v.Left;
    uint64_t srcLine = 0;
    uint32_t srcX = 0;
    if (x >= left) {
      if (y < v.Up) return false;
      srcLine = y - v.Up;
      srcX = x - left;
    } else {
      // Reaches into an earlier line's end, as in the flat picture.
      const uint64_t linear = uint64_t{y} * bpl_ + x;
      const uint64_t back = uint64_t{v.Up} * bpl_ + left;
      if (back > linear) return false;
      srcLine = (linear - back) / bpl_;
      srcX = static_cast<uint32_t>((linear - back) % bpl_);
    }
    std::memcpy(dst, bits_ + size_t{h_.Height - 1 - srcLine} * bpl_ + srcX, 2);
    return true;
  }

  const TMagHeader& h_;
  const uint8_t* flagA_;
  const uint8_t* flagB_;
  const uint8_t* pixels_;
  uint8_t* bits_;
  const uint32_t bpl_;
  const uint32_t flagWidth_;
  std::vector<uint8_t> flags_;
  ptrdiff_t offsets_[16] = {};
  uint64_t aBit_ = 0;
  uint32_t bPos_ = 0;
  uint32_t pPos_ = 0;
};

bool DecodePixels(const TMagHeader& h, const uint8_t* file, uint8_t* bits) {
  return PixelDecoder(h, file, bits).Run();
}

}  // namespace

TMagCheck TM2BC::CheckHeader(std::string_view bytes, TMagHeader& h) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  const size_t eof = bytes.find('\x1A');
  if (eof == std::string_view::npos) return TMagCheck::Refused;
  h = TMagHeader{};
  h.HeaderPosition = eof + 1;
  if (n < h.HeaderPosition + kHeaderSize) return TMagCheck::Refused;
  if (bytes.substr(0, kSignature.size()) != kSignature) return TMagCheck::Refused;

  const uint8_t* hd = p + h.HeaderPosition;
  if (hd[0] != 0) return TMagCheck::Refused;
  h.Colors256 = (hd[3] & 0x80) != 0;
  h.XStart = Le16(hd + 4);
  h.YStart = Le16(hd + 6);
  h.XEnd = Le16(hd + 8);
  h.YEnd = Le16(hd + 10);
  h.FlagAOffset = Le32(hd + 12);
  h.FlagBOffset = Le32(hd + 16);
  h.FlagBSize = Le32(hd + 20);
  h.PixelOffset = Le32(hd + 24);
  h.PixelSize = Le32(hd + 28);

  const uint32_t unit = h.Colors256 ? 4 : 8;
  h.AlignedXStart = h.XStart - h.XStart % unit;
  h.AlignedXEnd = unit * (h.XEnd / unit + 1) - 1;
  if (h.AlignedXStart >= h.AlignedXEnd) return TMagCheck::Refused;
  // A picture needs at least one line.
  if (h.YEnd < h.YStart) return TMagCheck::Refused;
  h.Height = h.YEnd - h.YStart + 1;
  h.BytesPerLine = h.Colors256 ? h.Width() : h.Width() / 2;
  if (h.BitmapSize() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return TMagCheck::Refused;

  const uint64_t base = h.HeaderPosition;
  const uint64_t flagAEnd = base + h.FlagAOffset + uint64_t{h.Height} * ((h.BytesPerLine + 31) / 32);
  const uint64_t flagBEnd = base + h.FlagBOffset + uint64_t{h.FlagBSize};
  const uint64_t pixelEnd = base + h.PixelOffset + uint64_t{h.PixelSize};
  if (n < flagAEnd || n < flagBEnd || n < pixelEnd) return TMagCheck::HeaderOnly;
  return TMagCheck::Complete;
}

uint32_t TM2BC::GetBmpSizeFromMemory(std::string_view magBytes) {
  TMagHeader h;
  const size_t eof = magBytes.find('\x1A');
  if (eof == std::string_view::npos) return 0;
  // Only the header counts here, as when reading a file up to its header.
  const std::string_view head = magBytes.substr(0, eof + 1 + kHeaderSize);
  if (CheckHeader(head, h) == TMagCheck::Refused) return 0;
  return static_cast<uint32_t>(h.BitmapSize());
}

int TM2BC::MMAG_MagtoBmpFromMemory(std::string_view magBytes, std::span<uint8_t> buffer) {
  TMagHeader h;
  if (CheckHeader(magBytes, h) != TMagCheck::Complete) return -1;
  if (buffer.size() < h.BitmapSize()) return -1;
  const size_t paletteFileBytes = h.Colors256 ? 768 : 48;
  if (magBytes.size() < h.HeaderPosition + kHeaderSize + paletteFileBytes) return -1;
  const auto* file = reinterpret_cast<const uint8_t*>(magBytes.data());
  uint8_t* out = buffer.data();
  WriteBmpHeaders(h, out);
  WritePalette(h, file + h.HeaderPosition + kHeaderSize, out + kBmpHeadersSize);
  return DecodePixels(h, file, out + kBmpHeadersSize + h.PaletteBytes()) ? 0 : -1;
}

}  // namespace tavlo
