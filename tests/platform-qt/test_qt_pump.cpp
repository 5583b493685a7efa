/*
 * Drives the event pump against a live Qt event loop: timed waits, tasks posted from other threads
 * and the idle handler. WaitUntil and ProcessMessages act as running code that pumps events for
 * itself, while RunLoopUntil enters a plain QEventLoop, where the idle handler is expected to be
 * called. The handler outlives the call that sets it, so the fixture removes it after each test.
 * Limits of 60000 ms only bound a failure, since a condition normally ends the loop much earlier;
 * the short runs of 200 or 300 ms check that no further call comes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/EventPump.h"

namespace tavlo::platform {
namespace {

class QtPump : public ::testing::Test {
 protected:
  // Handlers capture locals of the test body by reference, and those are gone by now. The handler
  // therefore goes first, before the remaining events are pumped.
  void TearDown() override {
    SetIdleHandler({});
    ProcessMessages();
  }
  // A deadline is an unsigned 32-bit tick value carried in an int64_t. The cast makes it wrap with
  // the counter: 0xFFFFFFF0 plus 50 gives 0x22.
  static int64_t In(int32_t ms) { return static_cast<uint32_t>(GetTickCount() + ms); }
};

// Runs a plain event loop (like the main loop or a dialog's) until `done`
// holds or `ms` passed; answers done().
bool RunLoopUntil(int ms, const std::function<bool()>& done = {}) {
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(ms);
  QTimer poll;
  // Without a condition the poll timer stays off, so the loop can go idle with just the deadline
  // timer pending.
  if (done) {
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    poll.start(5);
  }
  // A quit() before exec() has no effect, so a condition that already holds must skip the loop.
  // Asking again afterwards gives the right answer whichever timer ended it.
  if (!done || !done()) loop.exec();
  return done && done();
}

TEST_F(QtPump, WaitUntilReturnsAtItsDeadline) {
  // 0 is a deadline that has already come. A late return passes; an early one leaves TicksUntil
  // above 0 and fails.
  for (int32_t ms : {0, 1, 50, 200}) {
    const int64_t deadline = In(ms);
    EXPECT_FALSE(WaitUntil(deadline));
    EXPECT_LE(TicksUntil(static_cast<uint32_t>(deadline)), 0) << ms;
  }
}

TEST_F(QtPump, WaitUntilAnswersDoneAtOnce) {
  int asked = 0;
  EXPECT_TRUE(WaitUntil(kNoDeadline, [&] { return ++asked > 0; }));
  EXPECT_GE(asked, 1);
}

TEST_F(QtPump, WaitWakesEarlyForATaskPostedFromAnotherThread) {
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  std::thread poster([&] {
    // The delay gives the main thread time to be inside its wait when the task arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostToMainThread([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  const int64_t deadline = In(60000);
  EXPECT_TRUE(WaitUntil(deadline, [&] { return ran.load(); }));
  // Joined before the checks, as destroying a joinable std::thread ends the process.
  poster.join();
  // Time left on the 60 s deadline shows that the task, not the deadline, ended the wait.
  EXPECT_GT(TicksUntil(static_cast<uint32_t>(deadline)), 0);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(QtPump, ManyPostedTasksAllRunInOrder) {
  std::vector<int> order;
  std::thread poster([&] {
    // Each task needs its own copy of i, because it runs after the loop has moved on. The main
    // thread sits in join() meanwhile, so the tasks pile up before the first one runs.
    for (int i = 0; i < 100; ++i) PostToMainThread([&order, i] { order.push_back(i); });
  });
  poster.join();
  EXPECT_TRUE(WaitUntil(In(60000), [&] { return order.size() == 100; }));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(QtPump, IdleHandlerAnsweringMinusOneWaitsForTheNextEvent) {
  int calls = 0;
  SetIdleHandler([&] {
    ++calls;
    return -1;
  });
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls == 1; }));
  // Nothing but the deadline timer belongs to this run, so a second call here would mean the
  // handler was raised without an event.
  RunLoopUntil(300);
  EXPECT_EQ(calls, 1);

  QWidget target;
  // Qt takes ownership of the posted event. The widget need not be shown to receive it.
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls == 2; }));
  RunLoopUntil(200);
  EXPECT_EQ(calls, 2);

  // A posted task counts as an event too.
  std::thread([] { PostToMainThread([] {}); }).join();
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls == 3; }));
  RunLoopUntil(200);
  EXPECT_EQ(calls, 3);
}

TEST_F(QtPump, InputWhileTheHandlerRunsCallsItAgain) {
  int calls = 0;
  QWidget target;
  // The -1 is answered after the key has already been delivered, so the handler must be called
  // once more instead of sleeping through that input. The second call posts nothing, and the count
  // rests at 2.
  SetIdleHandler([&] {
    if (++calls == 1) {
      QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
      ProcessMessages();  // the key arrives while the handler runs
    }
    return -1;
  });
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls == 2; }));
  RunLoopUntil(200);
  EXPECT_EQ(calls, 2);
}

TEST_F(QtPump, IdleHandlerIsCalledAgainAfterTheDelayItAnswers) {
  for (int32_t delay : {0, 20}) {
    int calls = 0;
    SetIdleHandler([&] {
      ++calls;
      return delay;
    });
    EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls >= 5; })) << delay;
    // The handler refers to calls and delay of this turn, so it must go before they do.
    SetIdleHandler({});
  }
}

TEST_F(QtPump, WaitsOfRunningCodeDoNotRaiseTheIdleHandler) {
  int calls = 0;
  SetIdleHandler([&] {
    ++calls;
    return 0;
  });
  // An answer of 0 asks for another call at once, so a single call made by these waits would show
  // in the count.
  WaitUntil(In(200));
  ProcessMessages();
  EXPECT_EQ(calls, 0);
  // Input during such a wait: the handler runs once the loop is idle again.
  QWidget target;
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
  // This wait takes the key event off the queue, yet the handler call it is due must still come in
  // the next plain loop.
  WaitUntil(In(50));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls >= 1; }));
}

TEST_F(QtPump, IdleHandlerIsNotReenteredByPumpingInsideIt) {
  int depth = 0, deepest = 0, calls = 0;
  SetIdleHandler([&] {
    ++depth;
    // A nested call would raise depth to 2 before the outer one lowers it. Reaching three calls
    // shows that the guard is also released again.
    deepest = std::max(deepest, depth);
    ++calls;
    WaitUntil(In(30));  // pumps, like a message's timed wait
    ProcessMessages();
    --depth;
    return 0;
  });
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls >= 3; }));
  EXPECT_EQ(deepest, 1);
}

TEST_F(QtPump, IdleHandlerRunsInsideAModalDialog) {
  QDialog dialog;
  int callsWhileOpen = 0;
  SetIdleHandler([&] {
    // The third call closes the dialog, which ends exec(). Once it is hidden the count stops, so
    // it stays at exactly 3.
    if (dialog.isVisible() && ++callsWhileOpen == 3) dialog.accept();
    return 10;
  });
  QTimer::singleShot(0, &dialog, [] {});
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(callsWhileOpen, 3);
}

TEST_F(QtPump, IdleHandlerThatThrowsDoesNotEscape) {
  int calls = 0;
  // The return type is spelled out because a body that only throws would deduce void.
  SetIdleHandler([&]() -> int32_t {
    ++calls;
    throw std::runtime_error("broken step");
  });
  testing::internal::CaptureStderr();
  EXPECT_TRUE(RunLoopUntil(60000, [&] { return calls == 1; }));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("broken step"), std::string::npos);
}

// User plus system time of the whole process, over its threads: 2 s and 500000 µs make 2.5.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A sanity bound against spinning, not a speed measurement.
TEST_F(QtPump, WaitingDoesNotBurnTheProcessor) {
  int calls = 0;
  SetIdleHandler([&] {
    ++calls;
    return -1;
  });
  const auto wallStart = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  RunLoopUntil(500);  // an idle main loop
  WaitUntil(In(500));  // a wait inside a command
  const double cpu = ProcessCpuSeconds() - cpuStart;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // Two waits of 500 ms make about 1 s, with some room for coarse timers. A spinning wait would
  // use processor time close to the wall time and break the next bound.
  EXPECT_GE(wall, 0.9);
  EXPECT_LT(cpu, 0.5 * wall);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tavlo::platform
