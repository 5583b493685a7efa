// Window history records: the command lines that rebuild a window's picture.
#pragma once
#include "player/script/Cmd_ctrl.h"

namespace tavlo::player {

// The written form keeps no rectangle whose right or bottom edge is not
// beyond its left or top; such a rectangle is recorded as it was used, so a
// replay draws at the same place.
inline void KeepRectangleWritable(TOptParam& options, const TPosRect& used) {
  const bool written = options.PosLeft < options.PosRight && options.PosTop < options.PosBottom;
  const bool absent = TCmdCtrl::PosRect(options) == TPosRect{};
  if (written || absent) return;
  options.PosLeft = used.Left;
  options.PosTop = used.Top;
  options.PosRight = used.Right;
  options.PosBottom = used.Bottom;
}

}  // namespace tavlo::player
