// The reader's own settings dialog: text speed, auto-mode delays, skip mode
// and the list of keys. Stored by the engine in a file of ours.
#pragma once
#include "player/windows/PlayerDialogs.h"

namespace tavlo::player {

// Shows the dialog modally; true (with the values changed) when confirmed.
// Unattended, nothing is shown and the answer is false.
bool ExecuteReaderSettings(TReaderSettingsView& values);

}  // namespace tavlo::player
