#include "Tcstrblt.h"

#include "BlitLoops.h"
#include "PixelRules.h"

namespace tavlo {

void KeyedStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect, uint32_t key) {
  blit::StretchBlt(src, dst, rect, rules::Keyed{key});
}

void HalfStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect) {
  blit::StretchBlt(src, dst, rect, rules::Half);
}

void KeyedHalfStretchCopy(const TTC& src, TTC& dst, const TStretchRect& rect, uint32_t key) {
  blit::StretchBlt(src, dst, rect, rules::KeyedHalf{key});
}

}  // namespace tavlo
