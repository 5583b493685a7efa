// A picture of the visible display windows as they lie on the screen,
// drawn from their own images (no screen grab), for screenshots.
#pragma once
#include <string>
#include <vector>

namespace tavlo::player {

class TfrmWindow;

// Writes MainWindow (windows[0]) with the other visible windows over it at
// their places, in picture pixels, as PNG (UTF-8 path). The picture covers
// MainWindow and the parts of the others on the screen; where no window
// lies it is black. False when it cannot be written.
bool SaveWindowsPicture(const std::vector<const TfrmWindow*>& windows, const std::string& utf8Path);

}  // namespace tavlo::player
