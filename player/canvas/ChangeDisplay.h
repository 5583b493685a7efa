// Switches the screen to a title's picture size and back.
#pragma once
#include <cstdint>

#include "player/canvas/DisplayModes.h"

namespace tavlo::player {

class TChangeDisplay {
 public:
  // Records the mode in use; must exist before any change. The display is
  // not owned and must outlive this object.
  explicit TChangeDisplay(TDisplayModes& display);
  TChangeDisplay(const TChangeDisplay&) = delete;
  TChangeDisplay& operator=(const TChangeDisplay&) = delete;

  int32_t OriginalWidth() const { return originalWidth_; }
  int32_t OriginalHeight() const { return originalHeight_; }
  int32_t OriginalBitsPerPixel() const { return originalBitsPerPixel_; }  // 0: unknown
  bool Changed() const { return changed_; }

  // W x H at any colour depth.
  bool ChangeResolution(int32_t width, int32_t height);
  // W x H at `bits` per pixel; 0 means the depth in use at start.
  bool ChangeMode(int32_t width, int32_t height, int32_t bits);
  // Undoes a change; false (doing nothing) when there is none.
  bool RestoreMode();

 private:
  // The last listed mode of the size (and depth, unless 0) that passes the
  // test change; false when there is none.
  bool FindMode(int32_t width, int32_t height, int32_t bits, TDisplayMode& found) const;
  bool SwitchTo(int32_t width, int32_t height, int32_t bits);

  TDisplayModes& display_;
  int32_t originalWidth_ = 0;
  int32_t originalHeight_ = 0;
  int32_t originalBitsPerPixel_ = 0;
  bool changed_ = false;
};

}  // namespace tavlo::player
