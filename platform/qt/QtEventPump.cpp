#include "QtEventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <exception>

namespace tavlo::platform {
namespace {

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

QtEventPump::QtEventPump() : idleTimer_(new QTimer(this)) {
  idleTimer_->setSingleShot(true);
  connect(idleTimer_, &QTimer::timeout, this, &QtEventPump::RunIdle);
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtEventPump::~QtEventPump() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void QtEventPump::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventPump::WaitForEvents(int32_t timeoutMs) {
  if (timeoutMs == 0) {
    ProcessMessages();
    return;
  }
  // The deadline timer only wakes the dispatcher; one pass of it blocks
  // until something arrives and handles what is there.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  if (timeoutMs > 0) deadline.start(timeoutMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventPump::SetIdleHandler(IdleHandler handler) {
  idle_ = std::move(handler);
  if (idle_) ArmIdle(0);
  else idleTimer_->stop();
}

void QtEventPump::ArmIdle(int32_t delayMs) {
  if (!idle_) return;
  if (inIdle_) {
    // Decided when the handler returns; an event meanwhile means "again".
    if (delayMs == 0) rearmAfterIdle_ = true;
    return;
  }
  if (delayMs < 0) {
    idleTimer_->stop();
    return;
  }
  // An earlier arming wins: an event asks for "now" even when the handler
  // asked to sleep longer.
  if (idleTimer_->isActive() && idleTimer_->remainingTime() <= delayMs) return;
  idleTimer_->setTimerType(delayMs > 0 ? Qt::PreciseTimer : Qt::CoarseTimer);
  idleTimer_->start(delayMs);
}

void QtEventPump::RunIdle() {
  if (!idle_) return;
  if (inIdle_) {  // raised by pumping inside the handler
    rearmAfterIdle_ = true;
    return;
  }
  inIdle_ = true;
  rearmAfterIdle_ = false;
  ++idleCalls_;
  const IdleHandler handler = idle_;  // the handler may replace itself
  int32_t next = -1;
  try {
    next = handler();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[error] idle handler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "[error] idle handler failed\n");
  }
  inIdle_ = false;
  ArmIdle(rearmAfterIdle_ ? 0 : next);
}

bool QtEventPump::eventFilter(QObject* watched, QEvent* event) {
  if (IsInputEvent(event->type())) ArmIdle(0);
  return QObject::eventFilter(watched, event);
}

void QtEventPump::Wake() {
  if (wakePending_.exchange(true)) return;
  QMetaObject::invokeMethod(this, [this] { HandleWake(); }, Qt::QueuedConnection);
}

void QtEventPump::HandleWake() {
  wakePending_ = false;
  RunPostedTasks();
  ArmIdle(0);
}

int QtEventPump::RunMainLoop() {
  if (Terminated()) return 0;
  const int status = QCoreApplication::exec();
  Terminate();  // the loop also ends when the last window closes
  return status;
}

void QtEventPump::Quit() { QCoreApplication::exit(0); }

}  // namespace tavlo::platform
