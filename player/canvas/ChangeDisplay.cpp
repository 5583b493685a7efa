/*
 * Finds a listed mode by size and depth, switches to it and later goes back to the state noted at
 * construction. Each change, the way back included, goes through SwitchTo, which sets changed_.
 * RestoreMode acts only while that flag is set.
 */
#include "player/canvas/ChangeDisplay.h"

#include <string>

#include "platform/IntConv.h"

namespace tavlo::player {

TChangeDisplay::TChangeDisplay(TDisplayModes& display) : display_(display) {
  std::string bits;
  if (display_.BitsPerPixelSetting(bits)) originalBitsPerPixel_ = platform::StrToIntDef(bits, 0);
  originalWidth_ = display_.ScreenWidth();
  originalHeight_ = display_.ScreenHeight();
}

bool TChangeDisplay::FindMode(int32_t width, int32_t height, int32_t bits,
                              TDisplayMode& found) const {
  bool any = false;
  TDisplayMode mode;
  for (int32_t index = 0; display_.EnumMode(index, mode); ++index) {
    if (mode.Width != width || mode.Height != height) continue;
    if (bits != 0 && mode.BitsPerPixel != bits) continue;
    if (!display_.TestMode(mode)) continue;
    // The search goes on after a match, so a later mode replaces an earlier one; found stays
    // untouched when none passes.
    found = mode;
    any = true;
  }
  return any;
}

// Changed is set only when the change itself succeeds.
bool TChangeDisplay::SwitchTo(int32_t width, int32_t height, int32_t bits) {
  TDisplayMode mode;
  if (!FindMode(width, height, bits, mode)) return false;
  if (!display_.SetMode(mode)) return false;
  changed_ = true;
  return true;
}

bool TChangeDisplay::ChangeResolution(int32_t width, int32_t height) {
  return SwitchTo(width, height, 0);
}

bool TChangeDisplay::ChangeMode(int32_t width, int32_t height, int32_t bits) {
  if (bits == 0) bits = originalBitsPerPixel_;
  // Passing 0 on would make FindMode accept any depth, so an unknown starting depth is refused
  // here.
  if (bits == 0) return false;
  return SwitchTo(width, height, bits);
}

bool TChangeDisplay::RestoreMode() {
  if (!changed_) return false;
  const bool restored = originalBitsPerPixel_ != 0
                            ? ChangeMode(originalWidth_, originalHeight_, originalBitsPerPixel_)
                            : ChangeResolution(originalWidth_, originalHeight_);
  // Cleared after the switch, since SwitchTo sets it again on success.
  changed_ = false;
  return restored;
}

}  // namespace tavlo::player
