// The backlog shown over MainWindow: a scrollable list of the messages
// read so far, opened at the newest. Escape, a right click or the wheel
// turned down past the end closes it. It takes the keys and clicks meant
// for it only; the title goes on underneath.
#pragma once
#include <functional>

#include "player/text/Backlog.h"

namespace tavlo::player {

void OpenBacklogView(const TBacklog& backlog);
void CloseBacklogView();
bool BacklogViewOpen();
// MainWindow's wheel (not over the backlog): `steps` > 0 turned up, < 0 down.
// A left or middle button pressed in one of the program's windows calls
// `onClick`.
void WatchMainWindowWheel(std::function<void(int steps)> onWheel, std::function<void()> onClick);

}  // namespace tavlo::player
