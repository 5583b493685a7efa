/*
 * Shows a picture in a widget and hands mouse and key input to callbacks. Changes to the picture
 * come in through ControlSurface; the control turns picture blocks into widget rectangles, and
 * ShowNow puts them on the screen, straight from shared memory where PutShared can and by
 * paintEvent for the rest. Painting, block repaints and mouse positions rest on TargetRect, so
 * they agree on where the picture lies. showEvent must have put the event filter on the native
 * window before pixels may bypass Qt's backing store.
 */
#include "platform/qt/ImageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/VirtualKeys.h"
#include "platform/qt/SharedPicture.h"

namespace tavlo::platform {

// The control's picture: repainting it repaints the widget, a new size
// resizes it.
class ImageControl::ControlSurface final : public QImageSurface {
 public:
  explicit ControlSurface(ImageControl& control) : control_(control) {}
  void SetSize(int width, int height) override {
    // The base class goes first, since UpdateGeometry reads the new size. A refusal held for the
    // old size alone, so sharing may be tried again.
    QImageSurface::SetSize(width, height);
    shareRefused_ = false;
    control_.UpdateGeometry();
  }
  // Moves the picture onto memory shared with the X server, once it is to
  // go there (not at start-up, where the memory costs time); false when it
  // cannot be shared.
  bool Share() {
    if (IsSharedPicture(Image())) return true;
    // Asked at each direct put, so a refusal is remembered rather than tried again for each frame.
    if (shareRefused_) return false;
    QImage shared = SharedCopy(Image());
    if (shared.isNull()) {
      shareRefused_ = true;
      return false;
    }
    AdoptImage(std::move(shared));
    return true;
  }
  void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) override {
    QImageSurface::PutPixels(x, y0, w, h, rows);
    const TBlock put = ClippedTo({x, y0, w, h}, Width(), Height());
    control_.traffic_.picturePixels += uint64_t(put.W) * uint64_t(put.H);
  }
  void Repaint() override { control_.Repaint(); }
  void Invalidate() override { control_.Invalidate(); }
  void RepaintBlock(const TBlock& block) override { control_.RepaintBlock(block); }
  void RepaintBlocks(const std::vector<TBlock>& blocks) override { control_.RepaintBlocks(blocks); }

 private:
  ImageControl& control_;
  bool shareRefused_ = false;  // for the picture's present size
};

int ToVirtualKey(const QKeyEvent& event) {
  const int key = event.key();
  // Qt's codes for digits and letters are their ASCII codes, which Windows uses too, so they pass
  // unchanged.
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return kKeyF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return kKeyBackspace;
    case Qt::Key_Tab: return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyReturn;
    case Qt::Key_Shift: return kKeyShift;
    case Qt::Key_Control: return kKeyControl;
    case Qt::Key_Alt: return kKeyAlt;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Delete: return kKeyDelete;
    default: return 0;
  }
}

int RequestedScale() {
  const char* env = std::getenv("TAVLO_SCALE");
  if (!env) return 0;
  char* end = nullptr;
  const long value = std::strtol(env, &end, 10);
  // The whole text must be a number: "2x", "1.5" and an empty value give 0, and an overflowing one
  // comes back from strtol outside the range.
  if (end != env && *end == '\0' && value >= 1 && value <= 8) return static_cast<int>(value);
  return 0;
}

void ApplyRequestedScale() {
  const int scale = RequestedScale();
  if (scale == 0) return;
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

ImageControl::ImageControl(QWidget* parent)
    : QWidget(parent), screen_(std::make_unique<ControlSurface>(*this)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt will not clear the background, so paintEvent must cover the whole exposed area, picture and
  // margins.
  setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateGeometry();
}

ImageControl::~ImageControl() = default;

QImageSurface& ImageControl::Screen() { return *screen_; }
const QImageSurface& ImageControl::Screen() const { return *screen_; }

void ImageControl::SetImageSize(int width, int height) { screen_->SetSize(width, height); }

void ImageControl::SetScale(int factor) {
  scale_ = std::max(1, factor);
  UpdateGeometry();
}

void ImageControl::SetZoom(double zoom) {
  // Negative zooms and NaN fail the test and count as 0, which returns to the whole scale.
  zoom_ = zoom > 0 ? zoom : 0;
  UpdateGeometry();
}

void ImageControl::SetScreenMode(bool on) {
  screenMode_ = on;
  UpdateGeometry();
}

void ImageControl::UpdateGeometry() {
  if (screenMode_) {
    // setFixedSize pinned both limits, so they must be lifted or the widget could not grow with
    // its window.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    setFixedSize(sizeHint());
  }
  updateGeometry();
  update();
}

QSize ImageControl::sizeHint() const {
  if (zoom_ > 0)
    return QSize(static_cast<int>(std::lround(screen_->Width() * zoom_)),
                 static_cast<int>(std::lround(screen_->Height() * zoom_)));
  return QSize(screen_->Width() * scale_, screen_->Height() * scale_);
}

QRect ImageControl::TargetRect() const {
  const int w = screen_->Width(), h = screen_->Height();
  if (w <= 0 || h <= 0) return {};
  if (!screenMode_) return QRect(QPoint(0, 0), sizeHint());
  // Largest size with the picture's aspect that fits, centred.
  const int64_t ww = width(), wh = height();
  int tw, th;
  // Compares aspects without dividing. For a 640 by 480 picture in a 1920 by 1080 widget, 921600 >
  // 691200, so the height decides: 1440 by 1080 with 240 black pixels on either side.
  if (ww * h <= wh * w) {
    tw = static_cast<int>(ww);
    th = static_cast<int>(ww * h / w);
  } else {
    th = static_cast<int>(wh);
    tw = static_cast<int>(wh * w / h);
  }
  return QRect((width() - tw) / 2, (height() - th) / 2, tw, th);
}

QPoint ImageControl::ToImage(QPointF widgetPos) const {
  const QRect target = TargetRect();
  if (target.isEmpty()) return {};
  const double x = (widgetPos.x() - target.x()) * screen_->Width() / target.width();
  const double y = (widgetPos.y() - target.y()) * screen_->Height() / target.height();
  // floor, not a bare cast, keeps positions just left of the picture outside it: -0.44 becomes -1,
  // while a cast would give column 0.
  return QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

QRect ImageControl::WidgetRectOf(const TBlock& block) const {
  const QRect target = TargetRect();
  const int w = screen_->Width(), h = screen_->Height();
  const TBlock inside = ClippedTo(block, w, h);
  if (target.isEmpty() || inside.W == 0) return {};
  const int64_t left = inside.X, top = inside.Y;
  const int64_t right = left + inside.W, bottom = top + inside.H;
  // Widget pixels from the first that shows any of the block to the last.
  const auto edge = [](int64_t at, int length, int size, bool end) {
    const int64_t scaled = at * length;
    return static_cast<int>(end ? (scaled + size - 1) / size : scaled / size);
  };
  // Starts round down and ends round up. With 640 columns on 960 pixels, column 0 ends at 1.5, so
  // x1 is 2 and the half-covered pixel is repainted as well.
  const int x0 = edge(left, target.width(), w, false), x1 = edge(right, target.width(), w, true);
  const int y0 = edge(top, target.height(), h, false), y1 = edge(bottom, target.height(), h, true);
  return QRect(target.x() + x0, target.y() + y0, x1 - x0, y1 - y0);
}

void ImageControl::Repaint() { ShowNow(rect()); }

void ImageControl::RepaintBlock(const TBlock& block) {
  const QRect rect = WidgetRectOf(block);
  if (!rect.isEmpty()) ShowNow(rect);
}

void ImageControl::RepaintBlocks(const std::vector<TBlock>& blocks) {
  QRegion region;
  for (const TBlock& block : blocks) region += WidgetRectOf(block);
  if (region.isEmpty()) return;
  // Each rectangle of a region is sent to the screen on its own.
  constexpr int kMostRects = 32;
  ShowNow(region.rectCount() <= kMostRects ? region : QRegion(region.boundingRect()));
}

void ImageControl::ShowNow(const QRegion& region) {
  // PutShared sends what it can and returns just that; when it returns nothing, the whole region
  // is painted synchronously.
  const QRegion rest = region.subtracted(PutShared(region));
  if (!rest.isEmpty()) repaint(rest);
}

QRegion ImageControl::PutShared(const QRegion& region) {
  // Only a picture shown pixel for pixel at the widget's origin, in a
  // window on the screen.
  const QWidget* top = window();
  const QWindow* handle = top->windowHandle();
  // When the target equals the picture's own rectangle, widget and picture coordinates coincide,
  // so the region needs no conversion. The window must also be the one the event filter watches,
  // or an expose could bring back stale pixels. Share comes last, so the picture moves to shared
  // memory only once the tests before it have passed.
  if (TargetRect() != screen_->Image().rect() || devicePixelRatioF() != 1.0 || !isVisible() || !handle ||
      handle != watched_ || !handle->isExposed() || !screen_->Share())
    return {};
  // Taken after Share, which may have replaced the picture's memory.
  const QImage& picture = screen_->Image();
  const QRegion put = region.intersected(Uncovered()).intersected(picture.rect());
  if (put.isEmpty() || !PutSharedPicture(picture, put, top->winId(), mapTo(top, QPoint(0, 0)))) return {};
  for (const QRect& r : put) traffic_.sharedPixels += uint64_t(r.width()) * uint64_t(r.height());
  return put;
}

QRegion ImageControl::Uncovered() const {
  const QWidget* parent = parentWidget();
  // Without a parent the control is the window itself. One nested deeper than a direct child of
  // the window counts as covered throughout, because the loop below looks at siblings alone.
  if (!parent) return rect();
  // Other widgets may be drawn over the picture, translucent ones too: only
  // the part outside them all goes straight to the window.
  if (parent != window()) return {};
  QRegion open(rect());
  for (const QObject* child : parent->children()) {
    if (child == this || !child->isWidgetType()) continue;
    const auto* sibling = static_cast<const QWidget*>(child);
    // Stacking order is not looked at, so siblings beneath are cut out as well and their area is
    // painted the usual way. Geometry is in the parent's coordinates, and -pos() brings it into
    // the control's.
    if (sibling->isVisible() && !sibling->isWindow()) open -= sibling->geometry().translated(-pos());
  }
  return open;
}

void ImageControl::showEvent(QShowEvent* event) {
  QWindow* handle = window()->windowHandle();
  // The native window can differ between showings, as after a move to another parent, so the
  // filter moves along. watched_ turns null by itself if the window is destroyed.
  if (handle != watched_) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = handle;
    if (handle) handle->installEventFilter(this);
  }
  QWidget::showEvent(event);
}

bool ImageControl::eventFilter(QObject* watched, QEvent* event) {
  // Marked before Qt handles the expose, so it paints the control afresh
  // instead of sending the backing store's old pixels (which lack the
  // frames put straight to the window, and a flush of which may be lost
  // while a window manager frames and restacks windows).
  if (event->type() == QEvent::Expose && watched == watched_) update();
  return QWidget::eventFilter(watched, event);
}

void ImageControl::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect target = TargetRect();
  const QRegion margins = QRegion(rect()).subtracted(target);
  for (const QRect& margin : margins) painter.fillRect(margin, Qt::black);
  if (target.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRegion drawn = event->region().intersected(target);
  const double ratio = devicePixelRatioF();
  for (const QRect& r : drawn)
    traffic_.windowPixels +=
        static_cast<uint64_t>(std::llround(r.width() * ratio) * std::llround(r.height() * ratio));
  // Drawing through a clip of many rectangles is slow: one rectangle at a
  // time.
  for (const QRect& r : drawn) {
    painter.setClipRect(r);
    // Drawing the full target each time keeps the scaling the same for each clip, so neighbouring
    // pieces meet without shifted pixels.
    painter.drawImage(target, screen_->Image());
  }
}

namespace {

bool ToMouseButton(Qt::MouseButton button, MouseButton& out) {
  switch (button) {
    case Qt::LeftButton: out = MouseButton::Left; return true;
    case Qt::RightButton: out = MouseButton::Right; return true;
    case Qt::MiddleButton: out = MouseButton::Middle; return true;
    default: return false;
  }
}

// Callbacks run inside Qt's event delivery, which must not see exceptions.
template <typename Call>
void Guarded(const char* what, Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[error] %s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "[error] %s failed\n", what);
  }
}

}  // namespace

void ImageControl::mousePressEvent(QMouseEvent* event) {
  MouseButton button;
  // Other buttons, or no handler, go to the base class. Qt's default double-click handling calls
  // this too, so the second press of a double click is also reported.
  if (!OnMouseDown || !ToMouseButton(event->button(), button)) return QWidget::mousePressEvent(event);
  const QPoint at = ToImage(event->position());
  Guarded("mouse down", [&] { OnMouseDown(button, at.x(), at.y()); });
}

void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
  MouseButton button;
  if (!OnMouseUp || !ToMouseButton(event->button(), button)) return QWidget::mouseReleaseEvent(event);
  // Qt keeps sending to the pressed widget while a button is held, so the release may lie outside
  // the picture.
  const QPoint at = ToImage(event->position());
  Guarded("mouse up", [&] { OnMouseUp(button, at.x(), at.y()); });
}

void ImageControl::mouseMoveEvent(QMouseEvent* event) {
  if (!OnMouseMove) return QWidget::mouseMoveEvent(event);
  const QPoint at = ToImage(event->position());
  Guarded("mouse move", [&] { OnMouseMove(at.x(), at.y()); });
}

void ImageControl::keyPressEvent(QKeyEvent* event) {
  if (!OnKeyDown) return event->ignore();  // the window sees it
  // With a handler set the event stays accepted, even for keys whose code is 0, so the window does
  // not see those.
  Guarded("key down", [&] { OnKeyDown(ToVirtualKey(*event), event->isAutoRepeat()); });
}

void ImageControl::keyReleaseEvent(QKeyEvent* event) {
  if (!OnKeyUp) return event->ignore();
  // Qt can report releases during auto-repeat too; the flag lets the handler tell them from the
  // real one.
  Guarded("key up", [&] { OnKeyUp(ToVirtualKey(*event), event->isAutoRepeat()); });
}

}  // namespace tavlo::platform
