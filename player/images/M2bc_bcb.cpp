// MAG decoding on file images in memory. No platform calls here: the MAG
// plug-in builds this file on its own.
#include "player/images/M2bc_bcb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavlo::player {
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

// The bit order of every byte value reversed, for reading flag A bits from
// the lowest bit up.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) t[v] |= static_cast<uint8_t>(0x80 >> b);
  return t;
}();

#if defined(__x86_64__)
// Byte shuffles (SSSE3) where the processor has them: the flag B bytes and
// the stream units are spread over their places 8 and 16 bytes at a time.

// A byte shuffle: the source byte of every place, 0x80 for none.
struct SpreadRule {
  alignas(16) uint8_t Shuffle[16];
};
// For every 8 flag A bits, the shuffle that spreads the next flag B bytes
// over the flag bytes whose bits are set.
constexpr std::array<SpreadRule, 256> kSpreadRules = [] {
  std::array<SpreadRule, 256> t{};
  for (int bits = 0; bits < 256; ++bits) {
    uint8_t next = 0;
    for (int j = 0; j < 16; ++j) t[bits].Shuffle[j] = j < 8 && (bits >> j & 1) ? next++ : 0x80;
  }
  return t;
}();
// Applies flag B bytes from fb to `count` (at most 56) flag bytes at flags,
// eight at a time, by the flag A bits (the first one lowest). Reads 8 bytes
// at fb for every 8 flags and writes up to 7 bytes beyond the count.
[[gnu::target("ssse3,popcnt")]] const uint8_t* SpreadFlagB(uint8_t* flags, uint32_t count, uint64_t bits,
                                                           const uint8_t* fb) {
  for (uint32_t k = 0; k < count; k += 8, bits >>= 8) {
    const size_t eight = bits & 0xFF;
    const __m128i rule = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreadRules[eight].Shuffle));
    const __m128i taken = _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(fb)), rule);
    const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + k));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(flags + k), _mm_xor_si128(old, taken));
    fb += __builtin_popcount(static_cast<uint32_t>(eight));
  }
  return fb;
}

// For every 8 units of four flag bytes (bit set: a stream unit), the byte
// shuffle that lays the next stream units out as the scalar staging does:
// the stream units of a flag byte from its first byte on.
constexpr std::array<SpreadRule, 256> kUnitSpreadRules = [] {
  std::array<SpreadRule, 256> t{};
  for (int units = 0; units < 256; ++units) {
    for (uint8_t& b : t[units].Shuffle) b = 0x80;
    uint8_t next = 0;
    for (int byte = 0; byte < 4; ++byte) {
      int place = 4 * byte;
      for (int j = 2 * byte; j < 2 * byte + 2; ++j) {
        if (!(units >> j & 1)) continue;
        t[units].Shuffle[place++] = next++;
        t[units].Shuffle[place++] = next++;
      }
    }
  }
  return t;
}();

// The stream units of one group of four flag bytes (units: bit set for a
// stream unit) staged at stage; answers the stream bytes taken.
[[gnu::target("ssse3,popcnt")]] inline size_t StageGroup(uint32_t units, const uint8_t* px, uint8_t* stage) {
  const __m128i rule = _mm_load_si128(reinterpret_cast<const __m128i*>(kUnitSpreadRules[units].Shuffle));
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(stage), _mm_shuffle_epi8(bytes, rule));
  return 2 * static_cast<size_t>(__builtin_popcount(units));
}

// The stream units of whole groups of four flag bytes laid out as the
// scalar staging does, 16 bytes at a time; answers the flag bytes done.
// Reads 16 flag bytes and 16 stream bytes from the start of every group:
// the caller makes sure both are there.
[[gnu::target("ssse3,popcnt")]] size_t StageStreamWide(const uint8_t* flags, size_t count, uint8_t* stage,
                                                       const uint8_t*& stream) {
  const uint8_t* px = stream;
  const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  size_t k = 0;
  while (k + 4 <= count) {
    const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + k));
    const __m128i highZero = _mm_cmpeq_epi8(_mm_and_si128(f, high), zero);
    const __m128i lowZero = _mm_cmpeq_epi8(_mm_and_si128(f, low), zero);
    // Units in order: the high nibble of each byte, then its low one.
    const uint32_t first = static_cast<uint32_t>(_mm_movemask_epi8(_mm_unpacklo_epi8(highZero, lowZero)));
    const uint32_t second = static_cast<uint32_t>(_mm_movemask_epi8(_mm_unpackhi_epi8(highZero, lowZero)));
    if (k + 16 <= count) {
      px += StageGroup(first & 0xFF, px, stage + 4 * k);
      px += StageGroup(first >> 8, px, stage + 4 * k + 16);
      px += StageGroup(second & 0xFF, px, stage + 4 * k + 32);
      px += StageGroup(second >> 8, px, stage + 4 * k + 48);
      k += 16;
      continue;
    }
    const uint32_t units = first | second << 16;
    for (uint32_t shift = 0; k + 4 <= count; k += 4, shift += 8)
      px += StageGroup(units >> shift & 0xFF, px, stage + 4 * k);
  }
  stream = px;
  return k;
}

bool HasByteShuffles() {
  static const bool can = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return can;
}
#endif

// The lines a vector of each flag byte value reaches up, the farther unit.
constexpr uint32_t kMaxUp = 16;
constexpr std::array<uint8_t, 256> kUpOfByte = [] {
  std::array<uint8_t, 256> t{};
  for (int f = 0; f < 256; ++f) t[f] = static_cast<uint8_t>(std::max(kVectors[f >> 4].Up, kVectors[f & 0x0F].Up));
  return t;
}();

// For every flag byte value, where its two units come from relative to the
// place of the first one, and the stream bytes it takes.
struct ByteRules {
  // The first unit's source in the low 32 bits, the second's in the high
  // ones (signed), read at once. A picture's bitmap is below 2 GB.
  uint64_t Sources[256] = {};
  uint64_t StreamBytes[256] = {};  // wide, to be added to a pointer as it is
};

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
        flagABytes_(uint64_t{h.Height} * ((h.BytesPerLine + 31) / 32)),
        flags_(flagWidth_ + kFlagSlack, 0) {
    for (int code = 1; code < 16; ++code)
      offsets_[code] = static_cast<ptrdiff_t>(kVectors[code].Up) * bpl_ -
                       2 * static_cast<ptrdiff_t>(kVectors[code].Left);
    BuildByteRules();
  }

  bool Run() {
    // The header check made sure the flag A bytes lie inside the file.
    if ((uint64_t{h_.Height} * flagWidth_ + 7) / 8 > flagABytes_) return false;
    // Units in the first two flag bytes of a line may reach into earlier
    // lines' ends; they go one by one.
    const uint32_t head = std::min<uint32_t>(2, flagWidth_);
    for (uint32_t y = 0; y < h_.Height; ++y) {
      uint8_t* row = bits_ + size_t{h_.Height - 1 - y} * bpl_;
      for (uint32_t i = 0; i < head; ++i)
        if (!CheckedFlagByte(y, i, row)) return false;
      if (head < flagWidth_ && !RestOfLine(y, head, row)) return false;
    }
    return true;
  }

 private:
  bool FlagABit() {
    const bool bit = (flagA_[aBit_ >> 3] >> (7 - (aBit_ & 7))) & 1;
    ++aBit_;
    return bit;
  }

  // The stream units of a line are first laid out four bytes per flag byte
  // one row below (the next line's row, not written yet), so that every
  // unit is read at a fixed distance from its place.
  void BuildByteRules() {
    const ptrdiff_t stage = -static_cast<ptrdiff_t>(bpl_);
    for (int f = 0; f < 256; ++f) {
      const int a = f >> 4;
      const int b = f & 0x0F;
      const ptrdiff_t first = a == 0 ? stage : offsets_[a];
      ptrdiff_t second = 2 + offsets_[b];
      if (b == 0) second = stage + (a == 0 ? 2 : 0);
      // Both units repeating take the register; the read, unused, must not
      // wait on the store just before.
      if (b == 1) second = a == 1 ? stage : first;
      rules_.Sources[f] = static_cast<uint32_t>(first) | (static_cast<uint64_t>(second) << 32);
      rules_.StreamBytes[f] = 2 * ((a == 0) + (b == 0));
    }
  }

  // The line from flag byte `from` on, where every vector stays inside the
  // line's own start: a line is refused as a whole when its flags, vectors
  // or stream units are short or out of reach, which is where reading it
  // unit by unit would fail too.
  bool RestOfLine(uint32_t y, uint32_t from, uint8_t* row) {
    const uint32_t count = flagWidth_ - from;
    if (h_.FlagBSize - bPos_ < count && SetFlagABits(count) > h_.FlagBSize - bPos_) return false;
    UpdateFlags(from);
    if (y < kMaxUp && !VectorsReach(from, y)) return false;
    const uint32_t left = h_.PixelSize - pPos_;
    // The fast loop keeps the line's stream units in the next line's row.
    // It reads the stream four bytes at a time, or 16 when staging them
    // wide; the line takes at most a line's bytes.
    bool wide = left >= bpl_;
    bool fast = y + 1 < h_.Height && wide;
    if (!fast) {
      const uint64_t need = StreamBytes(from);
      if (need > left) return false;
      fast = y + 1 < h_.Height && need + 4 <= left;
      wide = need + 16 <= left;
    }
    if (fast) {
      FastUnits(from, row, wide);
      return true;
    }
    for (uint32_t i = from; i < flagWidth_; ++i)
      if (!CheckedUnit(y, 4 * i, flags_[i] >> 4, row) || !CheckedUnit(y, 4 * i + 2, flags_[i] & 0x0F, row))
        return false;
    return true;
  }

  bool VectorsReach(uint32_t from, uint32_t y) const {
    bool beyond = false;
    for (uint32_t i = from; i < flagWidth_; ++i) beyond |= kUpOfByte[flags_[i]] > y;
    return !beyond;
  }

  uint64_t StreamBytes(uint32_t from) const {
    uint64_t bytes = 0;
    for (uint32_t i = from; i < flagWidth_; ++i) bytes += rules_.StreamBytes[flags_[i]];
    return bytes;
  }

  // Units from flag byte `from` on, without checks and without branches on
  // the data: the picture's flags vary too much to guess. `wide`: the
  // stream units may be staged 16 bytes at a time.
  void FastUnits(uint32_t from, uint8_t* row, bool wide) {
    const uint8_t* px = pixels_ + pPos_;
    uint8_t* const dst = row + 4 * size_t{from};
    const uint8_t* const flags = flags_.data() + from;
    const size_t count = flagWidth_ - from;
    size_t staged = 0;
#if defined(__x86_64__)
    if (wide && shuffles_) staged = StageStreamWide(flags, count, dst - bpl_, px);
#else
    static_cast<void>(wide);
#endif
    StageStream(rules_, flags + staged, count - staged, dst - bpl_ + 4 * staged, px);
    DecodeBytes(rules_, flags, count, dst);
    pPos_ = static_cast<uint32_t>(px - pixels_);
  }

  // The stream units of `count` flag bytes laid out four bytes per flag
  // byte at stage (one row below, the next line's row, not written yet), so
  // that every unit is read at a fixed distance from its place. Reads four
  // stream bytes for every flag byte.
  static void StageStream(const ByteRules& rules, const uint8_t* flags, size_t count, uint8_t* stage,
                          const uint8_t*& stream) {
    const uint8_t* px = stream;
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(stage + 4 * i, px, 4);
      px += rules.StreamBytes[flags[i]];
    }
    stream = px;
  }

  // The units of `count` flag bytes at dst, the stream units staged. A byte
  // whose units both repeat their left neighbour takes it from a register:
  // read back from the bitmap, a run of such bytes would wait on store after
  // store. Out of line, the loop gets the registers.
  [[gnu::noinline]] static void DecodeBytes(const ByteRules& rules, const uint8_t* flags, size_t count,
                                            uint8_t* dst) {
    uint32_t left = Unit(dst - 2);
    size_t i = 0;
    // Four bytes a round: fewer instructions for the loop itself.
    for (; i + 4 <= count; i += 4) {
      left = DecodeByte(rules, flags[i], dst + 4 * i, left);
      left = DecodeByte(rules, flags[i + 1], dst + 4 * i + 4, left);
      left = DecodeByte(rules, flags[i + 2], dst + 4 * i + 8, left);
      left = DecodeByte(rules, flags[i + 3], dst + 4 * i + 12, left);
    }
    for (; i < count; ++i) left = DecodeByte(rules, flags[i], dst + 4 * i, left);
  }

  // One flag byte's two units at `at`; answers the second one.
  [[gnu::always_inline]] static uint32_t DecodeByte(const ByteRules& rules, size_t f, uint8_t* at,
                                                    uint32_t left) {
    const uint64_t sources = rules.Sources[f];
    const uint32_t u0 = Unit(at + static_cast<int32_t>(sources));
    const uint32_t u1 = ChooseIfEqual<0x11>(f, left, Unit(at + (static_cast<int64_t>(sources) >> 32)));
    PutUnit(at + 2, u1);
    // Two stores, not one merged: the next byte's read of u1 must not wait
    // on the read of u0.
    asm volatile("" ::: "memory");
    PutUnit(at, u0);
    return u1;
  }

  // ifTrue when value is `match`, else ifFalse: a conditional move, as the
  // choice varies too much for a branch.
  template <uint32_t match>
  static uint32_t ChooseIfEqual(size_t value, uint32_t ifTrue, uint32_t ifFalse) {
#if defined(__x86_64__)
    asm("cmpq %[match], %[value]\n\tcmovel %[ifTrue], %[result]"
        : [result] "+r"(ifFalse)
        : [match] "i"(match), [value] "r"(value), [ifTrue] "r"(ifTrue)
        : "cc");
    return ifFalse;
#else
    const uint32_t take = 0u - uint32_t{value == match};
    return (ifTrue & take) | (ifFalse & ~take);
#endif
  }

  static uint32_t Unit(const uint8_t* p) {
    uint16_t u;
    std::memcpy(&u, p, 2);
    return u;
  }

  static void PutUnit(uint8_t* p, uint32_t unit) {
    const uint16_t u = static_cast<uint16_t>(unit);
    std::memcpy(p, &u, 2);
  }

  // Applies the flag B bytes to the flags of bytes `from` on: eight flags
  // at a time by a byte shuffle, or visiting only the flag A bits that are
  // set.
  void UpdateFlags(uint32_t from) {
    const uint8_t* fb = flagB_ + bPos_;
    for (uint32_t i = from; i < flagWidth_;) {
      const uint32_t count = std::min<uint32_t>(flagWidth_ - i, 56);
      uint8_t* const flags = flags_.data() + i;
      uint64_t bits = TakeFlagABits(count);
#if defined(__x86_64__)
      // The shuffle reads 8 bytes for every 8 flags: only where flag B has
      // them all.
      if (flagB_ + h_.FlagBSize - fb >= 64 && shuffles_) {
        fb = SpreadFlagB(flags, count, bits, fb);
        i += count;
        continue;
      }
#endif
      for (; bits != 0; bits &= bits - 1) flags[std::countr_zero(bits)] ^= *fb++;
      i += count;
    }
    bPos_ = static_cast<uint32_t>(fb - flagB_);
  }

  // The next `count` (at most 56) flag A bits, the first one lowest.
  uint64_t TakeFlagABits(uint32_t count) {
    const uint64_t bits = PeekFlagABits(aBit_, count);
    aBit_ += count;
    return bits;
  }

  static uint64_t ReverseBitsOfEachByte(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555u) | ((v & 0x5555555555555555u) << 1);
    v = ((v >> 2) & 0x3333333333333333u) | ((v & 0x3333333333333333u) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((v & 0x0F0F0F0F0F0F0F0Fu) << 4);
  }

  uint64_t PeekFlagABits(uint64_t position, uint32_t count) const {
    const uint32_t skip = position & 7;
    const uint64_t first = position >> 3;
    uint64_t bits = 0;
    if (first + 8 <= flagABytes_ && std::endian::native == std::endian::little) {
      std::memcpy(&bits, flagA_ + first, 8);
      bits = ReverseBitsOfEachByte(bits);
    } else {
      const uint64_t bytes = (skip + count + 7) / 8;
      for (uint64_t k = 0; k < bytes; ++k)
        bits |= uint64_t{kReversedBits[flagA_[first + k]]} << (8 * k);
    }
    return (bits >> skip) & ((uint64_t{1} << count) - 1);
  }

  // How many of the next `count` flag A bits are set.
  uint64_t SetFlagABits(uint32_t count) const {
    uint64_t set = 0;
    for (uint64_t position = aBit_; count > 0;) {
      const uint32_t chunk = std::min<uint32_t>(count, 56);
      set += std::popcount(PeekFlagABits(position, chunk));
      position += chunk;
      count -= chunk;
    }
    return set;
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
  const uint64_t flagABytes_;
  // The flags of a line, with room for the 8-byte writes and 16-byte reads
  // past its end.
  static constexpr uint32_t kFlagSlack = 16;
  std::vector<uint8_t> flags_;
#if defined(__x86_64__)
  const bool shuffles_ = HasByteShuffles();
#endif
  ptrdiff_t offsets_[16] = {};
  ByteRules rules_;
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

}  // namespace tavlo::player
