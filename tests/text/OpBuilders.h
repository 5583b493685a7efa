// Short forms of ops for expected lists.
#pragma once
#include <ostream>
#include <vector>

#include "player/text/MsgView3.h"

namespace tavlo {

inline void PrintTo(const TMsgOp& op, std::ostream* os) {
  *os << "{op " << op.Op << " value " << op.Value << " x " << op.X << " start " << op.Start
      << " len " << op.Length << "}";
}

namespace test {

inline TMsgOp Op(int32_t op, int32_t value = 0, int32_t x = 0) {
  TMsgOp r;
  r.Op = op, r.Value = value, r.X = x;
  return r;
}
inline TMsgOp TextRun(int32_t x, int32_t start, int32_t length) {
  TMsgOp r = Op(moText, 0, x);
  r.Start = start, r.Length = length;
  return r;
}
inline TMsgOp Height(int32_t h) { return Op(moLineHeight, h); }
inline TMsgOp Key(int32_t x) { return Op(moKeyWait, 0, x); }
inline TMsgOp Wait(int32_t ms) { return Op(moWait, ms); }
inline TMsgOp NextLine() { return Op(moNextLine); }
inline TMsgOp NewPage() { return Op(moNewPage); }
inline TMsgOp Scroll(int32_t h) { return Op(moScroll, h); }

// The text runs of a list as (Start, Length) pairs.
inline std::vector<std::pair<int32_t, int32_t>> Runs(const std::vector<TMsgOp>& ops) {
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (const TMsgOp& op : ops)
    if (op.Op == moText) runs.emplace_back(op.Start, op.Length);
  return runs;
}

}  // namespace test
}  // namespace tavlo
