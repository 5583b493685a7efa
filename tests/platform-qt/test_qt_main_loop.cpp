// The main loop ends the process's event handling for good, so these run in
// a program of their own, in one test.
#include <gtest/gtest.h>

#include "platform/EventPump.h"

namespace tavlo::platform {
namespace {

TEST(QtMainLoop, RunsTheIdleHandlerUntilTerminateAndStaysEnded) {
  int calls = 0;
  SetIdleHandler([&] {
    if (++calls == 5) {
      SetExitStatus(3);
      Terminate();
    }
    return 0;
  });
  EXPECT_EQ(RunMainLoop(), 3);
  EXPECT_EQ(calls, 5);
  EXPECT_TRUE(Terminated());

  // After the end request: no loop, waits return at once.
  EXPECT_EQ(RunMainLoop(), 3);
  EXPECT_EQ(calls, 5);
  EXPECT_FALSE(WaitUntil(kNoDeadline));
  SetIdleHandler({});
}

}  // namespace
}  // namespace tavlo::platform
