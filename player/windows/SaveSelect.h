// The save-slot list, used for saving (IsSave) and for loading: one line per
// slot label; the chosen line comes back in SelectedIndex.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlo {

class TfrmSaveSelect {
 public:
  TfrmSaveSelect();   // FormCreate
  ~TfrmSaveSelect();  // FormDestroy
  TfrmSaveSelect(const TfrmSaveSelect&) = delete;
  TfrmSaveSelect& operator=(const TfrmSaveSelect&) = delete;

  bool IsSave = false;
  int32_t SelectedIndex = -1;
  std::vector<std::string> SlotNames;  // CP932 labels, one per line

  // Shows the list modally; true when the user confirmed a line. In
  // unattended mode nothing is shown and the answer is false.
  bool Execute();

  // Tests: called once the dialog is open (it is then shown in unattended
  // mode too); an empty function removes the driver.
  static void SetTestDriver(std::function<void()> driver);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavlo
