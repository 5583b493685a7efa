/*
 * Shows the read messages as an HTML page in a text browser laid over the main window, and passes
 * wheel turns and clicks from the rest of the program to two callbacks. The open, close and query
 * functions share one guarded pointer to the view, so at most one is visible at a time. While it
 * is visible the application-wide event filter leaves the wheel alone, and the browser scrolls or
 * closes itself. Closing by any route ends in the view's closeEvent, which returns the focus and
 * schedules the deletion.
 */
#include "player/windows/BacklogView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QWheelEvent>
#include <exception>

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"

namespace tavlo::player {
namespace {

// The low byte is red, so the bytes are written out in reverse: 0x00FF8000 gives "#0080ff".
QString HtmlColor(platform::TColor color) {
  const uint32_t rgb = platform::ColorToRGB(color);  // 0x00BBGGRR
  return QString::asprintf("#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// A text colour readable on the dark backdrop: black (the usual message
// colour on a light window) is shown white.
QString ShownColor(platform::TColor color) {
  // Only exact black is replaced; a nearly black 0x00000001 still comes out as "#010000".
  return platform::ColorToRGB(color) == 0 ? QString("#ffffff") : HtmlColor(color);
}

class BacklogBrowser final : public QTextBrowser {
 public:
  explicit BacklogBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName("Backlog");
    setAccessibleName("Backlog");
    setFrameStyle(QFrame::NoFrame);
    setStyleSheet("QTextBrowser { background: rgba(0,0,0,200); color: white; font-size: 14px; }");
    setContextMenuPolicy(Qt::NoContextMenu);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Accepted before the switch, because Qt hands an ignored key on to the parent widget, here
    // the main window.
    event->accept();  // none of the title's keys while the backlog is open
    switch (event->key()) {
      case Qt::Key_Escape: close(); break;
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Home:
      case Qt::Key_End: QTextBrowser::keyPressEvent(event); break;
      default: break;
    }
  }
  void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::RightButton) close();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override {
    const QScrollBar* bar = verticalScrollBar();
    // Tested before scrolling: the turn that reaches the end only scrolls, and the next one down
    // closes. If the page fits without scrolling, value and maximum are equal and the first turn
    // down closes.
    if (event->angleDelta().y() < 0 && bar->value() >= bar->maximum()) {
      event->accept();
      close();
      return;
    }
    QTextBrowser::wheelEvent(event);
    // Set again after the base class, which may leave the event ignored at the end of its range;
    // it would then go on to the main window.
    event->accept();
  }
  void closeEvent(QCloseEvent* event) override {
    QTextBrowser::closeEvent(event);
    if (QWidget* main = parentWidget()) main->setFocus();
    // Deferred, since close() is called from this widget's own key, mouse and wheel handlers,
    // which must still return through a live object.
    deleteLater();
  }
};

// The QPointer turns null by itself once the deferred deletion has run, so no caller has to reset
// it.
QPointer<BacklogBrowser>& View() {
  static QPointer<BacklogBrowser> view;
  return view;
}

class WheelWatch final : public QObject {
 public:
  WheelWatch(QWidget* main, std::function<void(int)> onWheel, std::function<void()> onClick)
      : QObject(main), main_(main), onWheel_(std::move(onWheel)), onClick_(std::move(onClick)) {
    setObjectName("ReaderWheelWatch");
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() == false) {
      // The right button opens the popup menu, which shows the modes and
      // switches them itself.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) Call([&] { onClick_(); });
      return false;
    }
    // Returning false lets the event go on to its widget; the open backlog needs that to scroll.
    if (event->type() != QEvent::Wheel || BacklogViewOpen() || !watched->isWidgetType())
      return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != main_ && !main_->isAncestorOf(widget)) return false;
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta == 0) return false;
    // Only the direction is passed on: a delta of 120 or 240 gives 1, -120 gives -1. Returning
    // true then keeps the event from the widget under the pointer.
    Call([&] { onWheel_(delta > 0 ? 1 : -1); });
    return true;
  }

 private:
  // Exceptions must not travel through Qt's event dispatch, so a callback's error is shown here
  // instead.
  template <typename F>
  static void Call(F&& call) {
    try {
      call();
    } catch (const std::exception& e) {
      platform::ShowError(e.what());
    }
  }

  QWidget* main_;
  std::function<void(int)> onWheel_;
  std::function<void()> onClick_;
};

}  // namespace

void OpenBacklogView(const TBacklog& backlog) {
  QWidget* main = platform::MainWindow();
  if (!main || BacklogViewOpen()) return;
  auto* view = new BacklogBrowser(main);
  QString html;
  for (const TBacklogEntry& entry : backlog.Entries()) {
    // Escaped so that "<" or "&" in a message appears as a character and is not read as markup.
    const QString text = platform::ToQString(entry.Text).toHtmlEscaped();
    html += "<p style=\"color:" + ShownColor(entry.Color) + "\">" + text + "</p>";
  }
  if (backlog.Entries().empty()) html = "<p>-</p>";
  view->setHtml(html);
  view->setGeometry(main->rect());
  view->show();
  view->raise();
  view->setFocus();
  // Done after the geometry is set and the view shown, because the scroll range depends on how the
  // text wraps at that width.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  View() = view;
}

void CloseBacklogView() {
  if (BacklogViewOpen()) View()->close();
}

bool BacklogViewOpen() { return View() && View()->isVisible(); }

void WatchMainWindowWheel(std::function<void(int)> onWheel, std::function<void()> onClick) {
  QWidget* main = platform::MainWindow();
  // The object name marks an installed watcher: a second call does nothing and the first pair of
  // callbacks stays in force.
  if (!main || main->findChild<QObject*>("ReaderWheelWatch", Qt::FindDirectChildrenOnly)) return;
  // Watched at the application: the wheel over any part of MainWindow, and
  // clicks in every window. Goes away with MainWindow.
  qApp->installEventFilter(new WheelWatch(main, std::move(onWheel), std::move(onClick)));
}

}  // namespace tavlo::player
