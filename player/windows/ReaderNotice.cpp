/*
 * Shows the reader's overlays as child labels of MainWindow: a notice that a timer hides, a mark
 * that stays until an empty text comes, and a key list that takes the focus. Each is created on
 * first use, then hidden and reused, and is destroyed with its MainWindow. Without a MainWindow
 * the show functions do nothing and the query functions report nothing shown.
 */
#include "player/windows/ReaderNotice.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "platform/Cp932.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtPlatform.h"

namespace tavlo::player {
namespace {

constexpr int kNoticeMs = 2500;

// The notice label lives on MainWindow and goes with it.
QPointer<QLabel>& NoticeLabel() {
  static QPointer<QLabel> label;
  return label;
}

QLabel* LabelOn(QWidget& main) {
  QPointer<QLabel>& label = NoticeLabel();
  // A label on an earlier MainWindow is not reused; a new one is made on the current window and
  // takes its place in the pointer.
  if (label && label->parentWidget() == &main) return label;
  label = new QLabel(&main);
  label->setObjectName("ReaderNotice");
  // Clicks pass through to the picture beneath.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setStyleSheet("QLabel { background: rgba(0,0,0,180); color: white; padding: 4px 8px; }");
  // As the label's child the timer dies with it and cannot fire on a deleted label.
  auto* timer = new QTimer(label);
  timer->setObjectName("ReaderNoticeTimer");
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, label, &QLabel::hide);
  return label;
}

}  // namespace

void ShowReaderNotice(const std::string& cp932Text) {
  QWidget* main = platform::MainWindow();
  if (!main) return;
  QLabel* label = LabelOn(*main);
  label->setText(platform::ToQString(cp932Text));
  label->adjustSize();
  label->move(8, 8);
  label->show();
  label->raise();
  // Starting a running timer restarts it: a second notice after 1000 ms stays until 3500 ms after
  // the first.
  if (auto* timer = label->findChild<QTimer*>("ReaderNoticeTimer")) timer->start(kNoticeMs);
}

std::string ReaderNoticeText() {
  const QPointer<QLabel>& label = NoticeLabel();
  // isVisible is also false while MainWindow itself is hidden, so the text then reads as empty.
  if (!label || !label->isVisible()) return {};
  return platform::FromQString(label->text());
}

}  // namespace tavlo::player

#include <QGuiApplication>

namespace tavlo::player {

void ShowReaderMark(const std::string& cp932Text) {
  QWidget* main = platform::MainWindow();
  if (!main) return;
  // Found by object name on the current window, so no pointer has to be kept between calls.
  auto* mark = main->findChild<QLabel*>("ReaderMark", Qt::FindDirectChildrenOnly);
  if (cp932Text.empty()) {
    if (mark) mark->hide();
    return;
  }
  if (!mark) {
    mark = new QLabel(main);
    mark->setObjectName("ReaderMark");
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setStyleSheet("QLabel { background: rgba(0,0,0,160); color: #ffe060; padding: 2px 6px; }");
  }
  mark->setText(platform::ToQString(cp932Text));
  mark->adjustSize();
  // Needs the width set by adjustSize: a 40-pixel mark on a 640-pixel window goes to 640 - 40 - 8
  // = 592.
  mark->move(main->width() - mark->width() - 8, 8);
  mark->show();
  mark->raise();
}

std::string ReaderMarkText() {
  QWidget* main = platform::MainWindow();
  const auto* mark = main ? main->findChild<QLabel*>("ReaderMark", Qt::FindDirectChildrenOnly) : nullptr;
  if (!mark || !mark->isVisible()) return {};
  return platform::FromQString(mark->text());
}

bool ControlKeyHeld() {
  // Queries the keyboard's present state, not the modifiers of the last event Qt handled, so it
  // also works between events.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

}  // namespace tavlo::player

#include <QKeyEvent>
#include <QMouseEvent>

namespace tavlo::player {
namespace {

// Accepts the key and mouse button events it handles, because ignored ones would travel on to
// MainWindow and act on the title. F1 has to be handled here since the label holds the focus while
// shown.
class HelpLabel final : public QLabel {
 public:
  explicit HelpLabel(QWidget* parent) : QLabel(parent) {
    setObjectName("ReaderHelp");
    // A plain label takes no focus by default and would get no key events.
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setStyleSheet("QLabel { background: rgba(0,0,0,210); color: white; padding: 16px; font-size: 14px; }");
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    event->accept();  // none of the title's keys while the list is shown
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) Close();
  }
  void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    Close();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

 private:
  void Close() {
    hide();
    // Without this the keys would not return to MainWindow after closing.
    if (QWidget* main = parentWidget()) main->setFocus();
  }
};

HelpLabel* HelpOn(QWidget& main) { return main.findChild<HelpLabel*>("ReaderHelp", Qt::FindDirectChildrenOnly); }

}  // namespace

void ToggleReaderHelp(const std::string& cp932Text) {
  QWidget* main = platform::MainWindow();
  if (!main) return;
  HelpLabel* help = HelpOn(*main);
  if (help && help->isVisible()) {
    help->hide();
    main->setFocus();
    return;
  }
  if (!help) help = new HelpLabel(main);
  help->setText(platform::ToQString(cp932Text));
  // Covers the whole client area, so a click anywhere in it closes the list.
  help->setGeometry(main->rect());
  help->show();
  help->raise();
  help->setFocus();
}

bool ReaderHelpShown() {
  QWidget* main = platform::MainWindow();
  const HelpLabel* help = main ? HelpOn(*main) : nullptr;
  return help && help->isVisible();
}

}  // namespace tavlo::player
