// Short forms of ops for expected lists.
#pragma once
#include <ostream>
#include <vector>

#include "player/text/MsgView3.h"

namespace tavlo::player {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// TMsgOp; a failed comparison then lists readable ops.
inline void PrintTo(const TMsgOp& op, std::ostream* os) {
  *os << "{op " << op.Op << " value " << op.Value << " x " << op.X << " start " << op.Start
      << " len " << op.Length << "}";
}

}  // namespace tavlo::player

namespace tavlo::test {

using player::TMsgOp;

// Start and Length keep the values that a newly made TMsgOp has.
inline TMsgOp Op(int32_t op, int32_t value = 0, int32_t x = 0) {
  TMsgOp r;
  r.Op = op, r.Value = value, r.X = x;
  return r;
}
// Start is a byte position counted from 1, and length is in bytes: in "ABC#DEF" the run "DEF" is
// TextRun(0, 5, 3).
inline TMsgOp TextRun(int32_t x, int32_t start, int32_t length) {
  TMsgOp r = Op(player::moText, 0, x);
  r.Start = start, r.Length = length;
  return r;
}
inline TMsgOp Height(int32_t h) { return Op(player::moLineHeight, h); }
// A key wait carries its place in X, while the timed wait below carries its milliseconds in Value.
inline TMsgOp Key(int32_t x) { return Op(player::moKeyWait, 0, x); }
inline TMsgOp Wait(int32_t ms) { return Op(player::moWait, ms); }
inline TMsgOp NextLine() { return Op(player::moNextLine); }
inline TMsgOp NewPage() { return Op(player::moNewPage); }
inline TMsgOp Scroll(int32_t h) { return Op(player::moScroll, h); }

// The text runs of a list as (Start, Length) pairs.
inline std::vector<std::pair<int32_t, int32_t>> Runs(const std::vector<TMsgOp>& ops) {
  // Keeps the order of the list and drops all other ops, so tests of line breaks need not spell
  // out heights and waits.
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (const TMsgOp& op : ops)
    if (op.Op == player::moText) runs.emplace_back(op.Start, op.Length);
  return runs;
}

}  // namespace tavlo::test
