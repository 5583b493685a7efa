// TfrmConfig, the player settings dialog: fallback font, screen-mode change, music and sound
// (each on or off, and its volume).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "player/windows/PlayerDialogs.h"

namespace tavlo::player {

class TfrmConfig : public TConfigView {
 public:
  TfrmConfig();
  ~TfrmConfig();
  TfrmConfig(const TfrmConfig&) = delete;
  TfrmConfig& operator=(const TfrmConfig&) = delete;

  // Shows the settings modally, the fields carried into the dialog and,
  // after OK, out of it (Cancel keeps them); true for OK. In unattended mode nothing is
  // shown and the answer is Cancel (false).
  bool Execute();

  // Tests: called once the dialog is open (it is then shown in unattended
  // mode too); an empty function removes the driver.
  static void SetTestDriver(std::function<void()> driver);

 private:
  // Copies the controls back into the fields (on OK).
  void btnOKClick();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::player
