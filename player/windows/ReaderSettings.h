// The reader's own settings dialog: text speed, auto-mode delays, skip mode
// and the list of keys. Stored by the engine in a file of ours.
#pragma once
#include <cstdint>
#include <string>

namespace tavlo::player {

struct TReaderSettingsView {
  int32_t TextSpeedPercent = 100;  // a factor on the script's own waits
  int32_t AutoBaseMs = 1500;
  int32_t AutoPerCharMs = 60;
  bool SkipUnreadToo = false;
  bool ReadAloud = false;  // disabled, with a note, without a speech engine
  std::string KeysText;  // CP932, shown as it is
};

// Shows the dialog modally; true (with the values changed) when confirmed.
// Unattended, nothing is shown and the answer is false.
bool ExecuteReaderSettings(TReaderSettingsView& values);

}  // namespace tavlo::player
