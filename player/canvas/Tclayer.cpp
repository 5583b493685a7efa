#include "Tclayer.h"

#include <algorithm>

#include "BlitLoops.h"

namespace tavlo {
namespace {

constexpr std::array<uint8_t, 65536> BuildLayerTable() {
  std::array<uint8_t, 65536> table{};
  for (int level = 0; level < 256; ++level)
    for (int d = -128; d < 128; ++d)
      table[level * 256 + (d & 0xFF)] = static_cast<uint8_t>((level * 2 * d / 255) & 0xFF);
  return table;
}

// The table's entry computed in 16-bit lanes so that a row vectorises: for
// |d| <= 127 and m = 2 * level <= 510 the product fits 16 bits, and the
// quotient of its magnitude equals the truncated signed quotient. A lane
// with m = 0 (the fourth byte) keeps t.
inline uint8_t BlendByte(uint8_t s, uint8_t t, uint16_t m) {
  const int16_t d = static_cast<int16_t>((s >> 1) - (t >> 1));
  const uint16_t magnitude = static_cast<uint16_t>(d < 0 ? -d : d);
  const uint16_t q = static_cast<uint16_t>(static_cast<uint16_t>(magnitude * m) / 255);
  return static_cast<uint8_t>(d < 0 ? t - q : t + q);
}

void LayerRow(const uint8_t* __restrict s, uint8_t* __restrict t, int32_t w, uint16_t m) {
  for (int32_t c = 0; c < w; ++c) {
    const int32_t i = c * 4;
    t[i] = BlendByte(s[i], t[i], m);
    t[i + 1] = BlendByte(s[i + 1], t[i + 1], m);
    t[i + 2] = BlendByte(s[i + 2], t[i + 2], m);
  }
}

}  // namespace

constexpr std::array<uint8_t, 65536> TCLayerTbl = BuildLayerTable();

void LayerCopy(const TTC& src, TTC& dst, const TBltRect& rect, int32_t level) {
  level = std::clamp(level, 0, 255);
  if (level == 0) return;
  TBltRect r;
  if (ClipBltRect(src, dst, rect, r)) return;
  if (&src == &dst) {
    TTC snapshot(r.W, r.H);
    src.Draw(snapshot, TBltRect{r.W, r.H, r.SX, r.SY, 0, 0});
    LayerCopy(snapshot, dst, TBltRect{r.W, r.H, 0, 0, r.DX, r.DY}, level);
    return;
  }
  const uint16_t m = static_cast<uint16_t>(2 * level);
  for (int32_t y = 0; y < r.H; ++y)
    LayerRow(reinterpret_cast<const uint8_t*>(src.Row(r.SY + y) + r.SX),
             reinterpret_cast<uint8_t*>(dst.Row(r.DY + y) + r.DX), r.W, m);
}

}  // namespace tavlo
