#include "EventPump.h"

#include <chrono>
#include <thread>

namespace tavlo::platform {
namespace {

// Without a windowing layer there are no events: waits sleep to their
// deadline and the main loop calls the idle handler.
class NullBackend final : public EventPumpBackend {
 public:
  void ProcessMessages() override {}
  void WaitForEvents(int32_t timeoutMs) override {
    if (timeoutMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    else if (timeoutMs < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void SetIdleHandler(IdleHandler handler) override { idle_ = std::move(handler); }
  int RunMainLoop() override;
  void Quit() override {}

 private:
  IdleHandler idle_;
};

struct PumpState {
  NullBackend nullBackend;
  EventPumpBackend* backend = &nullBackend;
  bool terminated = false;
  int exitStatus = 0;
};

PumpState& State() {
  static PumpState state;
  return state;
}

int NullBackend::RunMainLoop() {
  while (!Terminated()) {
    const int32_t next = idle_ ? idle_() : -1;
    if (Terminated()) break;
    if (next < 0 && !idle_) break;
    if (next > 0) WaitForEvents(next);
    else if (next < 0) WaitForEvents(-1);
  }
  return State().exitStatus;
}

}  // namespace

uint32_t GetTickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ProcessMessages() { State().backend->ProcessMessages(); }

bool WaitUntil(int64_t deadlineTick, const std::function<bool()>& done) {
  auto& state = State();
  for (;;) {
    state.backend->ProcessMessages();
    if (done && done()) return true;
    if (state.terminated) break;
    int32_t timeout = -1;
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
  state.backend = backend ? backend : &state.nullBackend;
}

}  // namespace tavlo::platform
