// The screen: the four cursor slots and the screen's size.
#pragma once
#include <string>

#include "player/windows/PlayerWindows.h"

namespace tavlo::player {

// Built-in cursors by resource name ("DEFCUR", "KEYCUR", "TIMECUR", "SELCUR").
void LoadBuiltinCursor(int slot, const std::string& resourceName);
// A cursor file (.cur/.ani/.ico or a picture); false when it cannot be read.
bool LoadCursorFile(int slot, const std::string& cp932Path);
// Shows the slot's cursor over every display window.
void SetScreenCursor(int slot);
int ScreenCursor();

int ScreenWidth();
int ScreenHeight();

}  // namespace tavlo::player
