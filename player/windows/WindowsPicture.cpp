/*
 * Composes one PNG from the images of several windows. The first window sets the coordinates: its
 * image starts at (0, 0), and the places of the others and of the desktop are converted to its
 * picture pixels. A first pass collects the windows to draw and grows the bounding rectangle; a
 * second copies their images in list order, so a later window covers an earlier one.
 */
#include "player/windows/WindowsPicture.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>

#include "platform/qt/QtSurface.h"
#include "player/windows/QtDisplayModes.h"
#include "player/windows/Window.h"

namespace tavlo::player {
namespace {

// The window's picture in MainWindow's picture pixels.
QRect PictureRect(const TfrmWindow& window, const TfrmWindow& main) {
  const QPoint at = detail::OffsetFromMain(QPoint(window.ClientLeft(), window.ClientTop()),
                                           main.ClientLeft(), main.ClientTop());
  return {at, QSize(window.Image().Width(), window.Image().Height())};
}

// The screen in the same pixels.
QRect ScreenRect(const TfrmWindow& main) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect desktop = screen->virtualGeometry();
  const QPoint from = detail::OffsetFromMain(desktop.topLeft(), main.ClientLeft(), main.ClientTop());
  // QRect's bottom right is the last pixel inside, so the corner one past it is converted and one
  // pixel taken off again afterwards.
  const QPoint to =
      detail::OffsetFromMain(desktop.bottomRight() + QPoint(1, 1), main.ClientLeft(), main.ClientTop());
  return QRect(from, to - QPoint(1, 1));
}

}  // namespace

bool SaveWindowsPicture(const std::vector<const TfrmWindow*>& windows, const std::string& utf8Path) {
  if (windows.empty() || !windows[0]) return false;
  const TfrmWindow& main = *windows[0];
  const QRect mainRect(0, 0, main.Image().Width(), main.Image().Height());
  const QRect screen = ScreenRect(main);
  struct Placed {
    const TfrmWindow* window;
    QRect rect;
  };
  std::vector<Placed> placed{{&main, mainRect}};
  QRect all = mainRect;
  for (size_t i = 1; i < windows.size(); ++i) {
    const TfrmWindow* window = windows[i];
    if (!window || !window->Visible()) continue;
    const QRect rect = PictureRect(*window, main);
    if (rect.isEmpty()) continue;
    placed.push_back({window, rect});
    // Only the part on the screen widens the picture. With a main image of 640 x 480, a window of
    // 100 x 80 at (-50, 20) makes the picture 690 wide and is drawn at x 0.
    all |= rect & screen;
  }
  platform::QImageSurface picture(all.width(), all.height());
  picture.FillRect(0, 0, all.width(), all.height(), platform::clBlack);
  for (const Placed& p : placed)
    picture.CopyRect(p.window->Image(), 0, 0, p.rect.width(), p.rect.height(), p.rect.x() - all.x(),
                     p.rect.y() - all.y());
  return platform::SaveSurfacePng(picture, utf8Path);
}

}  // namespace tavlo::player
