// The save-slot list, used for saving (IsSave) and for loading: one line per
// slot label; the chosen line comes back in SelectedIndex.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "player/windows/PlayerDialogs.h"

namespace tavlo::player {

class TfrmSaveSelect : public TSaveSelectView {
 public:
  TfrmSaveSelect();   // FormCreate
  ~TfrmSaveSelect();  // FormDestroy
  TfrmSaveSelect(const TfrmSaveSelect&) = delete;
  TfrmSaveSelect& operator=(const TfrmSaveSelect&) = delete;

  // Shows the list modally; true when the user confirmed a line. In
  // unattended mode nothing is shown and the answer is false.
  bool Execute();

  // Tests: called once the dialog is open (it is then shown in unattended
  // mode too); an empty function removes the driver.
  static void SetTestDriver(std::function<void()> driver);

  // Shrinks a PNG file in place to fit width x height; false when it cannot.
  static bool ShrinkPng(const std::string& utf8Path, int width, int height);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo::player
