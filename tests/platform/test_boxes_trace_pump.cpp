/*
 * Checks message boxes that are answered without a user, and the waits and posted tasks of the
 * event pump. The box tests work through settings that outlive a single call: unattended mode with
 * its trace file, then an observer that answers in place of the box. The pump tests measure real
 * time, so their limits leave wide margins.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "tests/support/TempDir.h"
#include "platform/Trace.h"

using namespace tavlo;
using namespace tavlo::platform;
using tavlo::test::TempDir;

TEST(MessageBox, UnattendedTakesTheDefaultAnswerAndTracesTheBox) {
  SetUnattended(true);
  TempDir dir;
  ASSERT_TRUE(Trace::Open(dir / "trace.txt"));
  EXPECT_EQ(MessageBox(BoxKind::Error, BoxButtons::AbortIgnore, Sj("画像が読めません")),
            BoxAnswer::Ignore);
  EXPECT_EQ(MessageBox(BoxKind::Warning, BoxButtons::YesNo, "a\tb\\c\n"), BoxAnswer::Yes);
  EXPECT_EQ(MessageBox(BoxKind::Info, BoxButtons::Ok, "ok"), BoxAnswer::Ok);
  Trace::Close();
  std::ifstream in(dir / "trace.txt");
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "BOX\terror\t画像が読めません\tIgnore\n"
            "BOX\twarning\ta\\tb\\\\c\\n\tYes\n"
            "BOX\tinfo\tok\tOK\n");
}

TEST(MessageBox, ObserverSeesTextAndMayAnswer) {
  struct Seen {
    std::string text;
  } seen;
  SetBoxObserver(
      [](void* ctx, BoxKind, BoxButtons, std::string_view text, BoxAnswer& answer) {
        static_cast<Seen*>(ctx)->text = std::string(text);
        answer = BoxAnswer::Abort;
        return true;
      },
      &seen);
  EXPECT_EQ(MessageBox(BoxKind::Error, BoxButtons::AbortIgnore, "x"), BoxAnswer::Abort);
  EXPECT_EQ(seen.text, "x");
  // The observer holds a pointer to the local seen, so it must be cleared before this function
  // returns.
  SetBoxObserver(nullptr, nullptr);
}

TEST(EventPump, WaitsEndAtDeadlineOrWhenDoneAndPostedTasksRun) {
  const uint32_t start = GetTickCount();
  EXPECT_FALSE(WaitUntil(start + 30));
  // The unsigned difference cast to signed stays right even if the tick counter wraps during the
  // wait.
  EXPECT_GE(static_cast<int32_t>(GetTickCount() - start), 30);

  bool ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostToMainThread([&] { ran = true; });
  });
  // Without the posted task the wait would last 10 s.
  EXPECT_TRUE(WaitUntil(GetTickCount() + 10000, [&] { return ran; }));
  // The check above is an EXPECT so that join is reached even on failure; destroying a joinable
  // thread would end the program.
  poster.join();
  EXPECT_LT(static_cast<int32_t>(GetTickCount() - start), 5000);
}

TEST(EventPump, TicksUntilIsCorrectAcrossTheWrap) {
  const uint32_t now = GetTickCount();
  EXPECT_GT(TicksUntil(now + 1000), 900);
  // A tick already past gives a negative count, here about -1000, not a huge unsigned one.
  EXPECT_LT(TicksUntil(now - 1000), -900);
}
