// Stretched colour-keyed and half-tone copies (nearest-neighbour sampling
// with 16.16 accumulators). Each clips with ClipStretchRect first.
#pragma once
#include <cstdint>

#include "player/canvas/Truecnvs.h"

namespace tavlo::player {

void KeyedStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect, uint32_t key);
void HalfStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect);
void KeyedHalfStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect, uint32_t key);

}  // namespace tavlo::player
