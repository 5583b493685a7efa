// The player's services on Qt: the display modes, windows and dialogs of
// this library, for the program entry and the tests that run the engine.
#pragma once
#include "player/windows/PlayerServices.h"

namespace tavlo::player {

// Needs the application object (platform::InitPlatform) before the engine
// creates its windows.
TPlayerServices MakeQtPlayerServices();

}  // namespace tavlo::player
