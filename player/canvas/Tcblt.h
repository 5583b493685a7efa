// Colour-keyed and half-tone block copies between canvases. Each clips with
// ClipBltRect first; the source is never changed.
#pragma once
#include <cstdint>

#include "player/canvas/Truecnvs.h"

namespace tavlo::player {

// t <- s unless s equals the key (whole 32-bit words compared).
void KeyedCopy(const TTC& src, TTC& dst, const TBltRect& rect, uint32_t key);
// t <- ((s >> 1) & 0x7F7F7F) + ((t >> 1) & 0x7F7F7F)
void HalfCopy(const TTC& src, TTC& dst, const TBltRect& rect);
// HalfCopy, skipped where s equals the key.
void KeyedHalfCopy(const TTC& src, TTC& dst, const TBltRect& rect, uint32_t key);

}  // namespace tavlo::player
