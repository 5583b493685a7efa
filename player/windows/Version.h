// The About box: the program's name and version, the title's file and its
// copyright line.
#pragma once
#include <functional>

#include "player/windows/PlayerDialogs.h"

namespace tavlo::player {

class TfrmVersion : public TVersionView {
 public:
  // Shows the box modally; true when closed with OK. In unattended mode
  // nothing is shown and the answer is Cancel (false).
  bool Execute();

  // Tests: called once the box is open (it is then shown in unattended
  // mode too); an empty function removes the driver.
  static void SetTestDriver(std::function<void()> driver);
};

}  // namespace tavlo::player
