// The screen: the four cursor slots and the screen's size.
#pragma once
#include <string>

namespace tavlo::player {

// Cursor slots 1..4: normal, key wait, count-down, clickable area.
enum TCursorSlot { crNormal = 1, crKeyWait = 2, crTimeCount = 3, crClickAble = 4 };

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
