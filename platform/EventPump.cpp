/*
 * Keeps one process-wide state: the current backend, the end request, the exit status and a queue
 * of posted tasks. The free functions forward to the backend, and ProcessMessages also empties the
 * queue. Other threads enter through PostToMainThread, which queues a task and wakes the backend,
 * so that the pumping thread takes it out in RunPostedTasks.
 */
#include "platform/EventPump.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tavlo::platform {
namespace {

// Without a windowing layer there are no events: waits sleep to their
// deadline and the main loop calls the idle handler.
class NullBackend final : public EventPumpBackend {
 public:
  void ProcessMessages() override {}
  void WaitForEvents(int32_t timeoutMs) override;
  void Wake() override {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wakeUp_.notify_all();
  }
  void SetIdleHandler(IdleHandler handler) override { idle_ = std::move(handler); }
  int RunMainLoop() override;
  void Quit() override {}

 private:
  IdleHandler idle_;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  // Stays set until a wait consumes it, so a Wake that arrives just before the wait is not lost.
  bool woken_ = false;
};

struct PumpState {
  NullBackend nullBackend;
  EventPumpBackend* backend = &nullBackend;
  bool terminated = false;
  int exitStatus = 0;
  std::mutex postedMutex;
  std::deque<std::function<void()>> posted;
};

PumpState& State() {
  static PumpState state;
  return state;
}

void NullBackend::WaitForEvents(int32_t timeoutMs) {
  std::unique_lock lock(mutex_);
  if (timeoutMs >= 0)
    wakeUp_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
  else
    wakeUp_.wait(lock, [this] { return woken_; });
  woken_ = false;
}

int NullBackend::RunMainLoop() {
  while (!Terminated()) {
    // An answer of 15 waits up to 15 ms, 0 goes round again without waiting, and a negative one
    // waits for a Wake. Without a handler the loop ends.
    const int32_t next = idle_ ? idle_() : -1;
    if (Terminated()) break;
    if (next < 0 && !idle_) break;
    if (next > 0) WaitForEvents(next);
    else if (next < 0) WaitForEvents(-1);
    RunPostedTasks();
  }
  return State().exitStatus;
}

}  // namespace

uint32_t GetTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ProcessMessages() {
  State().backend->ProcessMessages();
  RunPostedTasks();
}

void PostToMainThread(std::function<void()> task) {
  auto& state = State();
  {
    std::lock_guard lock(state.postedMutex);
    state.posted.push_back(std::move(task));
  }
  state.backend->Wake();
}

void RunPostedTasks() {
  auto& state = State();
  for (;;) {
    // Each task leaves the queue before it runs and runs without the lock, so it may post further
    // tasks or pump events itself without deadlock or a second run.
    std::function<void()> task;
    {
      std::lock_guard lock(state.postedMutex);
      if (state.posted.empty()) return;
      task = std::move(state.posted.front());
      state.posted.pop_front();
    }
    task();
  }
}

bool WaitUntil(int64_t deadlineTick, const std::function<bool()>& done) {
  auto& state = State();
  for (;;) {
    ProcessMessages();
    if (done && done()) return true;
    if (state.terminated) break;
    int32_t timeout = -1;
    // The 64-bit parameter keeps kNoDeadline apart from the tick 0xFFFFFFFF, which arrives as
    // 4294967295, not -1.
    if (deadlineTick != kNoDeadline) {
      timeout = TicksUntil(static_cast<uint32_t>(deadlineTick));
      if (timeout <= 0) break;
    }
    state.backend->WaitForEvents(timeout);
  }
  return done && done();
}

void Terminate() {
  auto& state = State();
  state.terminated = true;
  state.backend->Quit();
}

bool Terminated() { return State().terminated; }

void SetIdleHandler(IdleHandler handler) { State().backend->SetIdleHandler(std::move(handler)); }

int RunMainLoop() {
  const int status = State().backend->RunMainLoop();
  return status ? status : State().exitStatus;
}

void SetExitStatus(int status) { State().exitStatus = status; }

void SetEventPumpBackend(EventPumpBackend* backend) {
  auto& state = State();
  // The pointer is borrowed, so the backend must outlive its use here. An idle handler set earlier
  // stays with the previous backend.
  state.backend = backend ? backend : &state.nullBackend;
}

}  // namespace tavlo::platform
