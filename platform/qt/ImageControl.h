// The image control of a display window: a widget that owns the window's
// picture (a QImageSurface) and shows it enlarged by a whole factor or a
// free zoom with nearest-neighbour scaling, or, in screen mode, as large as
// fits with its aspect kept and black margins. A picture shown pixel for
// pixel on an X server moves onto memory shared with it when it first goes
// to the window, and from then on goes there without a copy. Mouse and key
// input is reported in image coordinates through callbacks.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/qt/QtSurface.h"

class QKeyEvent;
class QWindow;

namespace tavlo::platform {

enum class MouseButton { Left, Right, Middle };

// Windows virtual-key code of a key (13 Enter, 32 Space, 27 Escape, 8
// Backspace, 9 Tab, 37-40 arrows, '0'-'9', 'A'-'Z', 112-123 F1-F12); 0 for
// other keys.
int ToVirtualKey(const QKeyEvent& event);

// The scale asked for by TAVLO_SCALE (a whole number 1..8), or 0 when it is
// not set or not such a number.
int RequestedScale();
// Before the application object exists: a requested scale becomes the
// size of Qt's device-independent pixel (the screen's own scaling off), so
// every window, menu and dialog is enlarged alike while positions, offsets
// and clicks stay in title pixels. Without a request the screen's scaling
// stands.
void ApplyRequestedScale();

class ImageControl : public QWidget {
  Q_OBJECT
 public:
  using MouseHandler = std::function<void(MouseButton, int x, int y)>;
  using MoveHandler = std::function<void(int x, int y)>;
  using KeyHandler = std::function<void(int virtualKey, bool autoRepeat)>;

  explicit ImageControl(QWidget* parent = nullptr);
  ~ImageControl() override;

  // The picture (imgScreen); its Repaint paints the widget now, its
  // Invalidate at the next painting.
  QImageSurface& Screen();
  const QImageSurface& Screen() const;

  // New picture size (white); the widget takes the scaled size unless in
  // screen mode.
  void SetImageSize(int width, int height);

  void SetScale(int factor);  // 1 or more; the default is 1
  int Scale() const { return scale_; }
  // A free factor in place of the whole scale (0 returns to it): the
  // widget takes the picture's size times the zoom, rounded.
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  // Screen mode: fill the widget, letterboxed.
  void SetScreenMode(bool on);
  bool ScreenMode() const { return screenMode_; }

  // Where the picture is drawn inside the widget.
  QRect TargetRect() const;
  // A widget position as image coordinates (may lie outside the picture,
  // e.g. in the black margins).
  QPoint ToImage(QPointF widgetPos) const;

  void Repaint();
  void Invalidate() { update(); }
  // Paints now the part of the widget that shows the block of the picture.
  void RepaintBlock(const TBlock& block);
  // The same for a few blocks at once, in one painting.
  void RepaintBlocks(const std::vector<TBlock>& blocks);

  // Pixels written on the way to the screen since the control was made:
  // into the picture by PutPixels, and into the window by painting the
  // picture (device pixels, margins not included). Measures what a shown
  // frame costs. Pixels the X server read straight from a shared picture
  // are counted apart: the program copied none of them.
  struct Traffic {
    uint64_t picturePixels = 0;
    uint64_t windowPixels = 0;
    uint64_t sharedPixels = 0;
  };
  const Traffic& PixelTraffic() const { return traffic_; }

  MouseHandler OnMouseDown;
  MouseHandler OnMouseUp;
  MoveHandler OnMouseMove;
  KeyHandler OnKeyDown;
  KeyHandler OnKeyUp;

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  class ControlSurface;
  void UpdateGeometry();
  // Shows the region (widget coordinates) now: what the X server can take
  // straight from a shared picture goes so, the rest is painted.
  void ShowNow(const QRegion& region);
  // The part of `region` put from the shared picture; empty when none.
  QRegion PutShared(const QRegion& region);
  // The widget's part that no other widget of its window covers.
  QRegion Uncovered() const;
  // The widget pixels that show the block's part inside the picture.
  QRect WidgetRectOf(const TBlock& block) const;

  std::unique_ptr<ControlSurface> screen_;
  // The native window whose exposes repaint the control: frames put
  // straight from a shared picture are not in Qt's backing store, so what
  // it holds must never reach the screen unpainted.
  QPointer<QWindow> watched_;
  int scale_ = 1;
  double zoom_ = 0;
  bool screenMode_ = false;
  Traffic traffic_;
};

}  // namespace tavlo::platform
