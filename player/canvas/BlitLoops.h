// Row loops shared by the copy routines (internal to the canvas library).
// Each routine hands a per-pixel rule `op(s, t) -> new t`; the loops walk
// rows through LineOffsets with restrict-qualified row pointers so that the
// compiler can vectorise the rule. The loops are inlined into the routines,
// which are built for the baseline and for AVX2 (chosen at load time).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/canvas/Truecnvs.h"

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define TAVLO_PIXEL_ROUTINE __attribute__((target_clones("avx2", "default")))
#else
#define TAVLO_PIXEL_ROUTINE
#endif
#define TAVLO_INLINE [[gnu::always_inline]] inline

namespace tavlo::player::blit {

template <class Op>
TAVLO_INLINE void RowLoop(const uint32_t* __restrict s, uint32_t* __restrict t, int32_t w, Op op) {
  // Unrolled twice: two independent vectors a step keep more of both rows'
  // loads in flight, which the rules that read the destination need.
#pragma GCC unroll 2
  for (int32_t c = 0; c < w; ++c) t[c] = op(s[c], t[c]);
}

// Calls visit(r) for the rows first + r, r = 0..h-1, of `canvas` in the
// order of their addresses, so that memory is read front to back.
template <class Visit>
TAVLO_INLINE void RowsInMemoryOrder(const TTC& canvas, int32_t first, int32_t h, Visit visit) {
  if (h > 1 && canvas.Row(first + h - 1) < canvas.Row(first)) {
    for (int32_t r = h - 1; r >= 0; --r) visit(r);
  } else {
    for (int32_t r = 0; r < h; ++r) visit(r);
  }
}

// Row r of the block starts `step` pixels after row r - 1 (negative in a
// bottom-up canvas) when the block spans whole rows of that canvas.
TAVLO_INLINE bool WholeRows(const TTC& canvas, int32_t x, int32_t first, int32_t w, int32_t h,
                            ptrdiff_t& step) {
  if (x != 0 || w != canvas.Width()) return false;
  step = h > 1 ? canvas.Row(first + 1) - canvas.Row(first) : w;
  return step == w || step == -ptrdiff_t(w);
}

// A block of whole rows laid out alike in both canvases is one run of
// pixels: its start is the row with the lowest address.
TAVLO_INLINE bool OneRun(const TTC& src, const TTC& dst, const TBltRect& r) {
  ptrdiff_t srcStep = 0, dstStep = 0;
  return WholeRows(src, r.SX, r.SY, r.W, r.H, srcStep) &&
         WholeRows(dst, r.DX, r.DY, r.W, r.H, dstStep) && srcStep == dstStep;
}
TAVLO_INLINE int32_t LowestRow(const TTC& canvas, int32_t first, int32_t h) {
  return canvas.Row(first + h - 1) < canvas.Row(first) ? first + h - 1 : first;
}

template <class Op>
TAVLO_INLINE void BltRows(const TTC& src, TTC& dst, const TBltRect& r, Op op) {
  if (OneRun(src, dst, r)) {
    RowLoop(src.Row(LowestRow(src, r.SY, r.H)), dst.Row(LowestRow(dst, r.DY, r.H)), r.W * r.H, op);
    return;
  }
  RowsInMemoryOrder(dst, r.DY, r.H, [&](int32_t y) {
    RowLoop(src.Row(r.SY + y) + r.SX, dst.Row(r.DY + y) + r.DX, r.W, op);
  });
}

// A copy routine's source and destination may be one canvas; the source
// block is then taken from a snapshot so that the rule sees unchanged input.
template <class Op>
TAVLO_INLINE void Blt(const TTC& src, TTC& dst, const TBltRect& in, Op op) {
  TBltRect r;
  if (ClipBltRect(src, dst, in, r)) return;
  if (&src == &dst) {
    TTC snapshot(r.W, r.H);
    src.Draw(snapshot, TBltRect{r.W, r.H, r.SX, r.SY, 0, 0});
    BltRows(snapshot, dst, TBltRect{r.W, r.H, 0, 0, r.DX, r.DY}, op);
    return;
  }
  BltRows(src, dst, r, op);
}

template <class Op>
TAVLO_INLINE void GatherRow(const uint32_t* __restrict s, const int32_t* __restrict cols,
                            uint32_t* __restrict t, int32_t w, Op op) {
  for (int32_t c = 0; c < w; ++c) t[c] = op(s[cols[c]], t[c]);
}

// Sample positions of one axis: the 16.16 accumulator starting at
// first * 65536 and advancing by step, held inside 0..limit-1 (which only
// matters for blocks that reach outside the source).
inline void SamplePositions(int32_t first, int32_t step, int32_t count, int32_t limit,
                            std::vector<int32_t>& out) {
  out.resize(static_cast<size_t>(count));
  int64_t acc = static_cast<int64_t>(first) * 65536;
  for (int32_t i = 0; i < count; ++i, acc += step)
    out[i] = static_cast<int32_t>(std::clamp<int64_t>(acc >> 16, 0, limit - 1));
}

// `plain` marks a rule that ignores t: a destination row whose source row
// equals the previous one is then a copy of the previous destination row.
template <bool plain, class Op>
TAVLO_INLINE void StretchRows(const TTC& src, TTC& dst, const TStretchRect& r, Op op) {
  std::vector<int32_t> cols, rows;
  SamplePositions(r.SX, r.XStep, r.DW, src.Width(), cols);
  SamplePositions(r.SY, r.YStep, r.DH, src.Height(), rows);
  int32_t done = -1;  // the destination row drawn last
  RowsInMemoryOrder(dst, r.DY, r.DH, [&](int32_t y) {
    uint32_t* t = dst.Row(r.DY + y) + r.DX;
    if (plain && done >= 0 && rows[y] == rows[done]) {
      const uint32_t* prev = dst.Row(r.DY + done) + r.DX;
      std::copy(prev, prev + r.DW, t);
    } else {
      GatherRow(src.Row(rows[y]), cols.data(), t, r.DW, op);
    }
    done = y;
  });
}

template <bool plain = false, class Op>
TAVLO_INLINE void StretchBlt(const TTC& src, TTC& dst, const TStretchRect& in, Op op) {
  TStretchRect r;
  if (ClipStretchRect(src, dst, in, r)) return;
  if (r.DW <= 0 || r.DH <= 0 || src.Width() <= 0 || src.Height() <= 0) return;
  if (&src == &dst) {
    TTC snapshot(src.Width(), src.Height());
    src.DrawAt(snapshot, 0, 0);
    StretchRows<plain>(snapshot, dst, r, op);
    return;
  }
  StretchRows<plain>(src, dst, r, op);
}

}  // namespace tavlo::player::blit
