// The count-down window: its test, its disc and its registry position.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/EventPump.h"
#include "platform/Registry.h"
#include "player/windows/Timer.h"

namespace tavlo::player {
namespace {

constexpr const char* kPlayerKey = "\\Software\\Velmar\\TavloPlayer";
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

uint32_t gNow = 0;
uint32_t FakeNow() { return gNow; }

uint32_t Pixel(const TfrmTimer& timer, int x, int y) {
  uint32_t pixel = 0;
  uint32_t* row = &pixel;
  timer.Image().GetPixels(x, y, 1, 1, &row);
  return pixel & 0xFFFFFF;
}

// A point of the ring (where the disc shows through), `degrees` clockwise
// from twelve o'clock.
uint32_t RingPixel(const TfrmTimer& timer, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  const double radius = 36.0;
  const int x = static_cast<int>(std::lround(50 + std::sin(a) * radius));
  const int y = static_cast<int>(std::lround(50 - std::cos(a) * radius));
  return Pixel(timer, x, y);
}

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() {
    gNow = 100000;
    timer.TickSource = FakeNow;
    timer.Duration = 3;
  }
  TfrmTimer timer;
};

TEST_F(TimerTest, TestAnswersTrueDuringTheDurationAndOnceAtExpiry) {
  timer.Start();
  EXPECT_EQ(timer.StartTime, 100000u);
  EXPECT_TRUE(timer.Running);
  struct Step {
    uint32_t elapsed;
    bool answer, expired, running;
  };
  const Step steps[] = {
      {0, true, false, true},      {1500, true, false, true}, {2999, true, false, true},
      {3000, true, false, true},   // not yet past the end
      {3001, true, true, false},   // the first call after it
      {3002, false, false, false}, {9000, false, false, false},
  };
  for (const Step& step : steps) {
    gNow = 100000 + step.elapsed;
    EXPECT_EQ(timer.Test(), step.answer) << step.elapsed;
    EXPECT_EQ(timer.Expired, step.expired) << step.elapsed;
    EXPECT_EQ(timer.Running, step.running) << step.elapsed;
  }
}

TEST_F(TimerTest, StopEndsTheCountDownWithoutExpiry) {
  timer.Start();
  timer.Stop();
  gNow += 10000;
  EXPECT_FALSE(timer.Test());
  EXPECT_FALSE(timer.Expired);
}

TEST_F(TimerTest, TheCountDownSurvivesTheWrapOfTheTickCounter) {
  gNow = 0xFFFFFC00u;
  timer.Start();
  gNow = 0xFFFFFC00u + 2000;  // wrapped
  EXPECT_TRUE(timer.Test());
  EXPECT_FALSE(timer.Expired);
  gNow = 0xFFFFFC00u + 3001;
  EXPECT_TRUE(timer.Test());
  EXPECT_TRUE(timer.Expired);
}

TEST_F(TimerTest, HalfwayTheRightHalfIsRed) {
  timer.Start();
  gNow += 1500;
  timer.UpdateDisplay();
  for (const double degrees : {10.0, 45.0, 90.0, 135.0, 170.0}) EXPECT_EQ(RingPixel(timer, degrees), kRed) << degrees;
  for (const double degrees : {190.0, 225.0, 270.0, 315.0, 350.0})
    EXPECT_EQ(RingPixel(timer, degrees), kWhite) << degrees;
  // The front picture covers the rest: face and centre are neither.
  EXPECT_NE(Pixel(timer, 50, 50), kRed);
  EXPECT_NE(Pixel(timer, 50, 50), kWhite);
  EXPECT_NE(Pixel(timer, 1, 1), kWhite);
}

TEST_F(TimerTest, TheRedSectorGrowsClockwiseFromTwelve) {
  struct Case {
    uint32_t elapsed;
    double redUpTo;  // degrees
  };
  for (const Case c : {Case{750, 90.0}, Case{2250, 270.0}}) {
    timer.Start();
    gNow = timer.StartTime + c.elapsed;
    timer.UpdateDisplay();
    EXPECT_EQ(RingPixel(timer, c.redUpTo - 20), kRed) << c.elapsed;
    EXPECT_EQ(RingPixel(timer, c.redUpTo + 20), kWhite) << c.elapsed;
    gNow = 100000;
  }
}

TEST_F(TimerTest, AtTheStartTheWholeDiscIsWhite) {
  timer.Start();
  timer.UpdateDisplay();
  for (double degrees = 0; degrees < 360; degrees += 30) EXPECT_EQ(RingPixel(timer, degrees), kWhite) << degrees;
  EXPECT_NE(Pixel(timer, 50, 50), kWhite);  // drawn: the front picture is there
}

TEST_F(TimerTest, AfterTheTimeIsOverThePictureIsNotRedrawn) {
  timer.Start();
  gNow += 3000;
  timer.UpdateDisplay();
  EXPECT_EQ(Pixel(timer, 50, 50), kWhite);  // never drawn
  gNow -= 1500;
  timer.UpdateDisplay();
  const uint32_t half = RingPixel(timer, 90);
  ASSERT_EQ(half, kRed);
  gNow += 5000;
  timer.UpdateDisplay();
  EXPECT_EQ(RingPixel(timer, 90), kRed);
  EXPECT_EQ(RingPixel(timer, 270), kWhite);
}

// Idle passes come every few milliseconds; the disc is drawn again only
// when the hand has reached another pixel that changes the pie, and always
// first after Start.
TEST_F(TimerTest, TheDiscIsDrawnOnlyWhenThePieChanges) {
  timer.Duration = 60;
  timer.Start();
  timer.UpdateDisplay();
  EXPECT_EQ(timer.DrawCount(), 1);
  gNow += 1;
  timer.UpdateDisplay();
  EXPECT_EQ(timer.DrawCount(), 1) << "the pie is still the whole disc";
  gNow += 30000;
  timer.UpdateDisplay();
  EXPECT_EQ(timer.DrawCount(), 2);
  EXPECT_EQ(RingPixel(timer, 90), kRed);
  EXPECT_EQ(RingPixel(timer, 270), kWhite);

  timer.Start();  // the same moment again: drawn anew
  timer.UpdateDisplay();
  EXPECT_EQ(timer.DrawCount(), 3);

  // A whole minute in 15 ms steps: about one drawing per pixel of the
  // hand's path (some 2 x pi x 51), far fewer than the 4000 passes.
  const uint32_t start = timer.StartTime;
  for (uint32_t t = 0; t < 60000; t += 15) {
    gNow = start + t;
    timer.UpdateDisplay();
  }
  const int32_t drawings = timer.DrawCount() - 3;
  EXPECT_GT(drawings, 250);
  EXPECT_LT(drawings, 450);
  for (double degrees = 20; degrees < 340; degrees += 40)
    EXPECT_EQ(RingPixel(timer, degrees), kRed) << "near the end nearly all red: " << degrees;
}

// The loop sleeps until the disc would change: waking then always finds a
// new pie, and waking any earlier finds none; at the end it wakes just past
// the time.
TEST_F(TimerTest, NextRedrawInIsTheMomentThePieChanges) {
  EXPECT_EQ(timer.NextRedrawIn(), -1) << "no count-down";
  timer.Duration = 20;
  timer.Start();
  EXPECT_EQ(timer.NextRedrawIn(), 0) << "nothing drawn yet";
  int wakes = 0;
  const uint32_t end = timer.StartTime + 20000;
  while (timer.Test() && !timer.Expired) {
    timer.UpdateDisplay();
    const int32_t wait = timer.NextRedrawIn();
    ASSERT_GT(wait, 0) << "the disc shown is current at " << gNow - timer.StartTime;
    const int32_t drawn = timer.DrawCount();
    if (wait > 1) {
      gNow += static_cast<uint32_t>(wait - 1);
      timer.UpdateDisplay();
      ASSERT_EQ(timer.DrawCount(), drawn) << "woken early, the pie is the same";
    }
    gNow += 1;
    ++wakes;
    if (static_cast<int32_t>(gNow - end) <= 0) {
      timer.UpdateDisplay();
      ASSERT_EQ(timer.DrawCount(), drawn + 1) << "woken on time, the pie changed at " << gNow - timer.StartTime;
    }
    ASSERT_LT(wakes, 2000);
  }
  EXPECT_TRUE(timer.Expired);
  EXPECT_EQ(gNow, end + 1) << "the last wake is the first tick past the end";
  EXPECT_GT(wakes, 250) << "about one wake per pixel of the hand's path";
  EXPECT_LT(wakes, 450);
}

TEST_F(TimerTest, FollowMainPlacesTheWindowAtItsOffset) {
  timer.RelativeToMainX = 500;
  timer.RelativeToMainY = -10;
  timer.MainLeft = 20;
  timer.MainTop = 30;
  timer.FollowMain();
  EXPECT_EQ(timer.Left(), 520);
  EXPECT_EQ(timer.Top(), 20);
  EXPECT_FALSE(timer.Positioning);
}

void ForgetPosition() {
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kPlayerKey, true));
  reg.DeleteValue("TimerPosTop");
  reg.DeleteValue("TimerPosLeft");
}

// The stored {top, left}; -1 for a value that is not there.
std::pair<int32_t, int32_t> StoredPosition() {
  platform::TRegistry reg;
  if (!reg.OpenKey(kPlayerKey, false)) return {-1, -1};
  const auto value = [&reg](const char* name) { return reg.ValueExists(name) ? reg.ReadInteger(name) : -1; };
  return {value("TimerPosTop"), value("TimerPosLeft")};
}

TEST(TimerRegistry, FirstRunWritesTheDefaultsAfterTheFirstPaintAndShutDownWritesThePositionBack) {
  ForgetPosition();
  {
    TfrmTimer timer;
    EXPECT_EQ(timer.Top(), 100);
    EXPECT_EQ(timer.Left(), 50);
    EXPECT_EQ(StoredPosition(), std::make_pair(-1, -1));  // nothing written before a paint
    QWidget painted;
    painted.show();
    platform::WaitUntil(static_cast<uint32_t>(platform::GetTickCount() + 2000),
                        [] { return StoredPosition().first >= 0; });
    EXPECT_EQ(StoredPosition(), std::make_pair(100, 50));
    EXPECT_EQ(timer.Duration, 1);
    EXPECT_FALSE(timer.Running);
    EXPECT_EQ(timer.Image().Width(), 100);
    EXPECT_EQ(timer.Image().Height(), 100);
    timer.MainLeft = 7;
    timer.MainTop = 9;
    timer.FollowMain();
  }
  EXPECT_EQ(StoredPosition(), std::make_pair(9, 7));
  {
    TfrmTimer again;
    EXPECT_EQ(again.Top(), 9);
    EXPECT_EQ(again.Left(), 7);
  }

  // One value missing: the other is kept; a run that paints nothing writes
  // the default at shut-down.
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kPlayerKey, false));
    reg.DeleteValue("TimerPosLeft");
  }
  {
    TfrmTimer timer;
    EXPECT_EQ(timer.Top(), 9);
    EXPECT_EQ(timer.Left(), 50);
  }
  EXPECT_EQ(StoredPosition(), std::make_pair(9, 50));
}

}  // namespace
}  // namespace tavlo::player
