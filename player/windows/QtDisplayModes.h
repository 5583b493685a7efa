// The display modes the screen-mode switch chooses from. A change leaves
// the real resolution alone: it records that the main window is to cover
// the screen, its picture scaled to fit, and the screen then reports the
// mode's size.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DisplayModes.h"

namespace tavlo {

class TQtDisplayModes final : public TDisplayModes {
 public:
  // Lists the real screen first, then the usual title sizes and the offered
  // ones, each at 16 bits and at the screen's depth.
  bool EnumMode(int32_t index, TDisplayMode& mode) const override;
  bool TestMode(const TDisplayMode& mode) const override;
  bool SetMode(const TDisplayMode& mode) override;
  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  bool BitsPerPixelSetting(std::string& text) const override;

  // A picture size a title asks for, listed from now on.
  void OfferSize(int32_t width, int32_t height);
  // A mode other than the real screen's is in force.
  bool CoversScreen() const { return changed_; }
  const TDisplayMode& CurrentMode() const { return current_; }

 private:
  std::vector<TDisplayMode> Modes() const;

  std::vector<std::pair<int32_t, int32_t>> offered_;
  TDisplayMode current_;
  bool changed_ = false;
};

// The program's one display.
TQtDisplayModes& DisplayModes();

// The real screen, whatever mode is in force.
int32_t RealScreenWidth();
int32_t RealScreenHeight();
int32_t ScreenDepth();

}  // namespace tavlo
