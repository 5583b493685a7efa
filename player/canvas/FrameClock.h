// Frame timing of the transition effects: the tick counter and the wait
// for a frame's deadline. The real clock lets the platform handle events
// while it waits; tests and benchmarks put in one without waits.
#pragma once
#include <cstdint>

#include "platform/EventPump.h"

namespace tavlo::player {

class TFrameClock {
 public:
  virtual ~TFrameClock() = default;
  virtual uint32_t Now() = 0;
  // Handle pending events again and again until the tick counter is
  // greater than `deadline`.
  virtual void WaitPast(uint32_t deadline) = 0;
};

class TPumpFrameClock final : public TFrameClock {
 public:
  uint32_t Now() override { return platform::GetTickCount(); }
  void WaitPast(uint32_t deadline) override {
    platform::WaitUntil(static_cast<uint32_t>(deadline + 1u));
  }
};

}  // namespace tavlo::player
