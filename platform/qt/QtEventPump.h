// The event pump backend on Qt's event loop.
//
// - ProcessMessages handles what is pending and returns.
// - WaitForEvents sleeps in the event dispatcher until something was handled
//   (input, a timer, a posted task, a Wake) or the timeout passed.
// - The idle handler runs from a single-shot timer in the main loop and in
//   modal loops (dialogs, menus), never from ProcessMessages/WaitForEvents
//   (the waits of running code) and never while it runs. Its answer re-arms
//   it: 0 = again once pending events are handled, n > 0 = after n ms, < 0 =
//   not until the next event. Input (mouse, keys, wheel, close) and posted
//   tasks re-arm it for "as soon as the queue is empty", also when they
//   arrive while it runs.
#pragma once
#include <QObject>
#include <atomic>

#include "platform/EventPump.h"

class QTimer;

namespace tavlo::platform {

class QtEventPump final : public QObject, public EventPumpBackend {
  Q_OBJECT
 public:
  QtEventPump();
  ~QtEventPump() override;

  void ProcessMessages() override;
  void WaitForEvents(int32_t timeoutMs) override;
  void SetIdleHandler(IdleHandler handler) override;
  int RunMainLoop() override;
  void Quit() override;
  void Wake() override;

  // How often the idle handler has been called (for tests and diagnostics).
  uint64_t IdleCalls() const { return idleCalls_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class PumpScope;
  void RunIdle();
  void ArmIdle(int32_t delayMs);  // negative: leave as it is
  void SyncIdleTimer();
  void HandleWake();

  IdleHandler idle_;
  QTimer* idleTimer_;
  bool idleArmed_ = false;    // a call is due at idleDueTick_
  uint32_t idleDueTick_ = 0;
  bool inIdle_ = false;
  int pumpDepth_ = 0;
  uint64_t idleCalls_ = 0;
  std::atomic<bool> wakePending_{false};
};

}  // namespace tavlo::platform
