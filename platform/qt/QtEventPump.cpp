#include "platform/qt/QtEventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <algorithm>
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

// Pumping from code (ProcessMessages, WaitForEvents) never raises the idle
// handler; only the main loop and modal loops do.
class QtEventPump::PumpScope {
 public:
  explicit PumpScope(QtEventPump& pump) : pump_(pump) {
    ++pump_.pumpDepth_;
    pump_.SyncIdleTimer();
  }
  ~PumpScope() {
    --pump_.pumpDepth_;
    pump_.SyncIdleTimer();
  }
  PumpScope(const PumpScope&) = delete;
  PumpScope& operator=(const PumpScope&) = delete;

 private:
  QtEventPump& pump_;
};

void QtEventPump::ProcessMessages() {
  const PumpScope scope(*this);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::WaitForEvents(int32_t timeoutMs) {
  const PumpScope scope(*this);
  if (timeoutMs == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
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
  idleArmed_ = false;
  ArmIdle(0);
}

void QtEventPump::ArmIdle(int32_t delayMs) {
  if (delayMs >= 0) {
    // The earliest request wins: an event asks for "now" even when the
    // handler asked to sleep longer.
    const uint32_t due = GetTickCount() + static_cast<uint32_t>(delayMs);
    if (!idleArmed_ || static_cast<int32_t>(due - idleDueTick_) < 0) idleDueTick_ = due;
    idleArmed_ = true;
  }
  SyncIdleTimer();
}

void QtEventPump::SyncIdleTimer() {
  const bool allowed = idle_ && idleArmed_ && !inIdle_ && pumpDepth_ == 0;
  if (!allowed) {
    idleTimer_->stop();
    return;
  }
  const int32_t delay = std::max<int32_t>(0, TicksUntil(idleDueTick_));
  idleTimer_->setTimerType(delay > 0 ? Qt::PreciseTimer : Qt::CoarseTimer);
  idleTimer_->start(delay);
}

void QtEventPump::RunIdle() {
  if (!idle_ || inIdle_ || pumpDepth_ > 0) return;
  idleArmed_ = false;
  inIdle_ = true;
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
  // Input that arrived while it ran has armed it already.
  ArmIdle(next);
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
