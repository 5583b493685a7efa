// The save-slot list, used for saving (IsSave) and for loading: one line per
// slot label; the chosen line comes back in SelectedIndex.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavlo::player {

class TfrmSaveSelect {
 public:
  TfrmSaveSelect();   // FormCreate
  ~TfrmSaveSelect();  // FormDestroy
  TfrmSaveSelect(const TfrmSaveSelect&) = delete;
  TfrmSaveSelect& operator=(const TfrmSaveSelect&) = delete;

  bool IsSave = false;
  int32_t SelectedIndex = -1;
  std::vector<std::string> SlotNames;  // CP932 labels, one per line
  // Optional, per line: when the slot was saved (CP932, "" unknown) and a
  // small picture of it (UTF-8 path, "" none), shown beside the list.
  std::vector<std::string> SlotTimes;
  std::vector<std::string> SlotPictures;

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
