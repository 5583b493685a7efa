/*
 * Runs the stretching loop blit::StretchBlt with the same pixel rules as the unstretched copies.
 */
#include "player/canvas/Tcstrblt.h"

#include "player/canvas/BlitLoops.h"
#include "player/canvas/PixelRules.h"

namespace tavlo::player {

TAVLO_PIXEL_ROUTINE void KeyedStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect,
                                          uint32_t key) {
  blit::StretchBlt(src, dst, rect, rules::Keyed{key});
}

TAVLO_PIXEL_ROUTINE void HalfStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect) {
  blit::StretchBlt(src, dst, rect, rules::Half{});
}

// The key is tested on the sampled source pixel before any halving, so a match leaves the target
// pixel whole, not halved.
TAVLO_PIXEL_ROUTINE void KeyedHalfStretchCopy(const TTC& src, TTC& dst,
                                              const TStretchRect& rect, uint32_t key) {
  blit::StretchBlt(src, dst, rect, rules::KeyedHalf{key});
}

}  // namespace tavlo::player
