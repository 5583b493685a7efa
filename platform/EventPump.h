// The tick counter and the event pump. Waiting never spins: a wait hands
// control to the platform's event loop with a deadline, so input, painting
// and media notifications are handled while it lasts.
#pragma once
#include <cstdint>
#include <functional>

namespace tavlo::platform {

// Milliseconds since an arbitrary start, 32 bits, wrapping.
uint32_t GetTickCount();

// Signed distance from now to a tick (negative when it has passed); correct
// across the wrap of the counter.
inline int32_t TicksUntil(uint32_t tick) { return static_cast<int32_t>(tick - GetTickCount()); }

// Handle the events that are pending now; never blocks.
void ProcessMessages();

// Handle events until `done()` answers true, the deadline tick has passed or
// the application is ending; sleeps while nothing happens. Answers done().
// A deadline of kNoDeadline waits without limit.
constexpr int64_t kNoDeadline = -1;
bool WaitUntil(int64_t deadlineTick, const std::function<bool()>& done = {});

// The application's end request ("Terminate"): waits return at once after it.
void Terminate();
bool Terminated();

// The idle handler: called whenever the event queue is empty. It answers how
// many milliseconds may pass before it wants to be called again when no
// event comes (0 = as soon as pending events are handled, negative = only
// after the next event). Also called from nested loops (modal dialogs).
using IdleHandler = std::function<int32_t()>;
void SetIdleHandler(IdleHandler handler);

// Runs the main loop until Terminate(); answers the exit status given to
// Terminate (0 by default).
int RunMainLoop();
void SetExitStatus(int status);

// Runs `task` on the user-interface thread from any thread (media
// notifications); a wait in progress wakes up to handle it.
void PostToMainThread(std::function<void()> task);
// Runs the posted tasks now (UI thread; backends call it when woken).
void RunPostedTasks();

// The backend: the default one has no events (it sleeps until deadlines);
// the Qt layer installs one that drives Qt's event loop.
class EventPumpBackend {
 public:
  virtual ~EventPumpBackend() = default;
  virtual void ProcessMessages() = 0;
  // Block until an event has been handled or `timeoutMs` passed (negative:
  // no timeout).
  virtual void WaitForEvents(int32_t timeoutMs) = 0;
  virtual void SetIdleHandler(IdleHandler handler) = 0;
  virtual int RunMainLoop() = 0;
  virtual void Quit() = 0;
  // Wake a WaitForEvents in progress (called from any thread).
  virtual void Wake() = 0;
};
void SetEventPumpBackend(EventPumpBackend* backend);  // nullptr: the default

}  // namespace tavlo::platform
