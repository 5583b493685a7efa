#include "player/canvas/Tclayer.h"

#include <algorithm>

#include "player/canvas/BlitLoops.h"

namespace tavlo::player {
namespace {

constexpr std::array<uint8_t, 65536> BuildLayerTable() {
  std::array<uint8_t, 65536> table{};
  for (int level = 0; level < 256; ++level)
    for (int d = -128; d < 128; ++d)
      table[level * 256 + (d & 0xFF)] = static_cast<uint8_t>((level * 2 * d / 255) & 0xFF);
  return table;
}

// The table's entry computed in 16-bit lanes so that a row vectorises: for
// |d| <= 127 and m = 2 * level <= 510 the product p fits 16 bits, the
// quotient of its magnitude equals the truncated signed quotient, and
// (p + 1 + (p >> 8)) >> 8 is p div 255 for every p below 65535. A lane with
// m = 0 (the fourth byte) keeps t.
TAVLO_INLINE uint8_t BlendByte(uint8_t s, uint8_t t, uint16_t m) {
  const int16_t d = static_cast<int16_t>((s >> 1) - (t >> 1));
  const uint16_t magnitude = static_cast<uint16_t>(d < 0 ? -d : d);
  const uint16_t p = static_cast<uint16_t>(magnitude * m);
  const uint16_t q = static_cast<uint16_t>((p + 1 + (p >> 8)) >> 8);
  return static_cast<uint8_t>(d < 0 ? t - q : t + q);
}

// Blocks of eight pixels with a fixed lane pattern, then the rest.
constexpr int32_t kBlockBytes = 32;

TAVLO_INLINE void LayerRow(const uint8_t* __restrict s, uint8_t* __restrict t, int32_t w,
                           uint16_t m) {
  uint16_t lanes[kBlockBytes];
  for (int32_t k = 0; k < kBlockBytes; ++k) lanes[k] = (k & 3) == 3 ? 0 : m;
  const int32_t n = w * 4;
  int32_t i = 0;
  for (; i + kBlockBytes <= n; i += kBlockBytes)
    for (int32_t k = 0; k < kBlockBytes; ++k) t[i + k] = BlendByte(s[i + k], t[i + k], lanes[k]);
  for (; i < n; ++i) t[i] = BlendByte(s[i], t[i], lanes[i % kBlockBytes]);
}

TAVLO_INLINE void LayerRows(const TTC& src, TTC& dst, const TBltRect& r, uint16_t m) {
  const auto bytes = [](auto* row) { return reinterpret_cast<uint8_t*>(row); };
  const auto constBytes = [](const uint32_t* row) { return reinterpret_cast<const uint8_t*>(row); };
  if (blit::OneRun(src, dst, r)) {
    LayerRow(constBytes(src.Row(blit::LowestRow(src, r.SY, r.H))),
             bytes(dst.Row(blit::LowestRow(dst, r.DY, r.H))), r.W * r.H, m);
    return;
  }
  blit::RowsInMemoryOrder(dst, r.DY, r.H, [&](int32_t y) {
    LayerRow(constBytes(src.Row(r.SY + y) + r.SX), bytes(dst.Row(r.DY + y) + r.DX), r.W, m);
  });
}

}  // namespace

constexpr std::array<uint8_t, 65536> TCLayerTbl = BuildLayerTable();

TAVLO_PIXEL_ROUTINE void LayerCopy(const TTC& src, TTC& dst, const TBltRect& rect,
                                   int32_t level) {
  level = std::clamp(level, 0, 255);
  if (level == 0) return;
  TBltRect r;
  if (ClipBltRect(src, dst, rect, r)) return;
  const uint16_t m = static_cast<uint16_t>(2 * level);
  if (&src == &dst) {
    TTC snapshot(r.W, r.H);
    src.Draw(snapshot, TBltRect{r.W, r.H, r.SX, r.SY, 0, 0});
    LayerRows(snapshot, dst, TBltRect{r.W, r.H, 0, 0, r.DX, r.DY}, m);
    return;
  }
  LayerRows(src, dst, r, m);
}

}  // namespace tavlo::player
