// Helpers shared by the canvas tests.
#pragma once
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "player/canvas/Truecnvs.h"

namespace tavlo::player {

// GoogleTest finds these printers by argument-dependent lookup, so they must stay in the namespace
// of the rectangle types to appear in failure messages.
inline void PrintTo(const TBltRect& r, std::ostream* os) {
  *os << "{W " << r.W << " H " << r.H << " S " << r.SX << "," << r.SY << " D " << r.DX << ","
      << r.DY << "}";
}
inline void PrintTo(const TStretchRect& r, std::ostream* os) {
  *os << "{S " << r.SW << "x" << r.SH << "@" << r.SX << "," << r.SY << " D " << r.DW << "x"
      << r.DH << "@" << r.DX << "," << r.DY << "}";
}

}  // namespace tavlo::player

namespace tavlo::test {

// Deterministic pixels; `topByte` false keeps the fourth byte 0.
inline void FillPattern(player::TTC& canvas, uint32_t seed, bool topByte = false) {
  std::mt19937 random(seed);
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) {
      // Drawn once per pixel in both modes, so a seed gives the same lower three bytes with and
      // without the fourth.
      const uint32_t v = random();
      canvas.Row(y)[x] = topByte ? v : (v & 0xFFFFFF);
    }
}

// Row by row from the top: pixel (x, y) is at y * Width() + x, which the tests use to address
// expected values.
inline std::vector<uint32_t> Pixels(const player::TTC& canvas) {
  std::vector<uint32_t> out;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x) out.push_back(canvas.Pixel(x, y));
  return out;
}

// Resizes the target first, so it may come in with another size.
inline void CopyPixels(const player::TTC& from, player::TTC& to) {
  to.SetSize(from.Width(), from.Height());
  for (int y = 0; y < from.Height(); ++y)
    for (int x = 0; x < from.Width(); ++x) to.Row(y)[x] = from.Pixel(x, y);
}

}  // namespace tavlo::test
