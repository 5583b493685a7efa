// The level blend: t <- t + TCLayerTbl[Level * 256 + d] per colour byte, d
// being (s >> 1) - (t >> 1) as a byte; the fourth byte stays as it was.
#pragma once
#include <array>
#include <cstdint>

#include "player/canvas/Truecnvs.h"

namespace tavlo::player {

// Entry L * 256 + (d mod 256) = trunc(L * 2 * d / 255) as a byte, L 0..255,
// d -128..127. Built at compile time.
extern const std::array<uint8_t, 65536> TCLayerTbl;

// Level 0..255 (values outside are held to that range).
void LayerCopy(const TTC& src, TTC& dst, const TBltRect& rect, int32_t level);

}  // namespace tavlo::player
