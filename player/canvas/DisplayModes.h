// The display as the mode switcher sees it: the modes it offers, a test of
// a change, the change itself and the screen's current state. The windowing
// layer implements it (covering the screen with the main window rather
// than changing the real resolution).
#pragma once
#include <cstdint>
#include <string>

namespace tavlo::player {

struct TDisplayMode {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  int32_t Frequency = 0;  // refresh rate in Hz, 0 when unknown
};

class TDisplayModes {
 public:
  virtual ~TDisplayModes() = default;
  // The index-th mode of the primary display's list; false past its end.
  virtual bool EnumMode(int32_t index, TDisplayMode& mode) const = 0;
  // Whether a change to the mode would succeed; changes nothing.
  virtual bool TestMode(const TDisplayMode& mode) const = 0;
  // Changes to the mode for this run only (nothing is stored); true on
  // success.
  virtual bool SetMode(const TDisplayMode& mode) = 0;
  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;
  // The stored colour depth setting as text; false when there is none.
  virtual bool BitsPerPixelSetting(std::string& text) const = 0;
  // A picture size a title asks for, listed from now on where the display
  // can offer it; a display with a fixed list ignores it.
  virtual void OfferSize(int32_t /*width*/, int32_t /*height*/) {}
};

}  // namespace tavlo::player
