/*
 * Runs the shared block loop blit::Blt with a different pixel rule for each copy, so the functions
 * differ only in how source and target pixels combine.
 */
#include "player/canvas/Tcblt.h"

#include "player/canvas/BlitLoops.h"
#include "player/canvas/PixelRules.h"

namespace tavlo::player {

TAVLO_PIXEL_ROUTINE void KeyedCopy(const TTC& src, TTC& dst, const TBltRect& rect,
                                   uint32_t key) {
  blit::Blt(src, dst, rect, rules::Keyed{key});
}

// White on white gives 0xFEFEFE, because each half drops its lowest bit.
TAVLO_PIXEL_ROUTINE void HalfCopy(const TTC& src, TTC& dst, const TBltRect& rect) {
  blit::Blt(src, dst, rect, rules::Half{});
}

TAVLO_PIXEL_ROUTINE void KeyedHalfCopy(const TTC& src, TTC& dst, const TBltRect& rect,
                                       uint32_t key) {
  blit::Blt(src, dst, rect, rules::KeyedHalf{key});
}

}  // namespace tavlo::player
