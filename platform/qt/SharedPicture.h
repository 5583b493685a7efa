// Pictures whose pixel memory the X server shares: a window shows part of
// one by a single request, the server reading the pixels where they are,
// with no copy in the program. Only on the xcb platform, with the MIT-SHM
// extension of a local server and a 24-bit TrueColor screen of 32-bit
// pixels in the memory order of QImage::Format_RGB32; elsewhere nothing is
// shared and callers paint as usual.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRegion>

namespace tavlo::platform {

// A copy of `picture` (Format_RGB32) on new memory shared with the X
// server; a null picture when nothing can be shared here. The memory lives
// as long as the copy or any copy of it.
QImage SharedCopy(const QImage& picture);

// Whether the picture draws on shared memory. A copy that detached (was
// written while another copy held the pixels) does not.
bool IsSharedPicture(const QImage& picture);

// Shows `parts` (picture coordinates) of a shared picture with its origin
// at `at` in the X window `window`, and waits until the server has read
// the pixels, so the picture may change as soon as this returns. False when
// the picture is not shared or the server refused: the window then needs
// painting the usual way.
bool PutSharedPicture(const QImage& picture, const QRegion& parts, unsigned long window, QPoint at);

}  // namespace tavlo::platform
