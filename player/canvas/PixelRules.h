// Per-pixel rules of the copy routines (internal to the canvas library).
#pragma once
#include <cstdint>

namespace tavlo::player::rules {

inline uint32_t HalfOf(uint32_t s, uint32_t t) {
  return ((s >> 1) & 0x7F7F7Fu) + ((t >> 1) & 0x7F7F7Fu);
}

struct Copy {
  uint32_t operator()(uint32_t s, uint32_t) const { return s; }
};

struct Half {
  uint32_t operator()(uint32_t s, uint32_t t) const { return HalfOf(s, t); }
};

struct Keyed {
  uint32_t key;
  uint32_t operator()(uint32_t s, uint32_t t) const { return s == key ? t : s; }
};

struct KeyedHalf {
  uint32_t key;
  uint32_t operator()(uint32_t s, uint32_t t) const { return s == key ? t : HalfOf(s, t); }
};

}  // namespace tavlo::player::rules
