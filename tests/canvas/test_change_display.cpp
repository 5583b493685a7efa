/*
 * Checks how TChangeDisplay picks, applies and undoes a screen mode, against a fake display that
 * keeps its mode list and a log of change requests in memory. A test first adjusts the fake and
 * then builds TChangeDisplay on it, because the starting size and depth have to be in place by
 * then. Later calls go to the same fake object, so its log shows which mode was chosen and whether
 * a request was made at all.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "player/canvas/ChangeDisplay.h"

namespace tavlo::player {
namespace {

// A display with a fixed mode list; modes whose Frequency is in `failing`
// fail the test change, and `setFails` makes the change itself fail.
class FakeDisplay final : public TDisplayModes {
 public:
  // False tells the caller that the list has run out. The order of the list matters, because the
  // last match wins.
  bool EnumMode(int32_t index, TDisplayMode& mode) const override {
    if (index < 0 || index >= int32_t(modes.size())) return false;
    mode = modes[index];
    return true;
  }
  bool TestMode(const TDisplayMode& mode) const override {
    for (int f : failing)
      if (mode.Frequency == f) return false;
    return true;
  }
  // The request is logged before setFails is looked at, so changes counts attempts, failed ones
  // included. A failed change leaves width and height as they were.
  bool SetMode(const TDisplayMode& mode) override {
    changes.push_back(mode);
    if (setFails) return false;
    width = mode.Width;
    height = mode.Height;
    return true;
  }
  int32_t ScreenWidth() const override { return width; }
  int32_t ScreenHeight() const override { return height; }
  bool BitsPerPixelSetting(std::string& text) const override {
    if (!bitsSetting) return false;
    text = *bitsSetting;
    return true;
  }

  std::vector<TDisplayMode> modes;
  std::vector<int> failing;
  bool setFails = false;
  int32_t width = 1024, height = 768;
  // An empty optional makes the read itself fail, which is a different case from text that is not
  // a number.
  std::optional<std::string> bitsSetting = "32";
  std::vector<TDisplayMode> changes;
};

// The tests rely on this order: a mode appended at the end can change which one is picked.
FakeDisplay Typical() {
  FakeDisplay d;
  d.modes = {{640, 480, 8, 60},   {640, 480, 16, 60}, {640, 480, 32, 60},
             {800, 600, 16, 60},  {1024, 768, 16, 60}, {1024, 768, 32, 60},
             {1024, 768, 32, 75}};
  return d;
}

TEST(TChangeDisplay, RecordsTheStartingMode) {
  FakeDisplay display = Typical();
  display.bitsSetting = "24";
  TChangeDisplay change(display);
  EXPECT_EQ(change.OriginalWidth(), 1024);
  EXPECT_EQ(change.OriginalHeight(), 768);
  EXPECT_EQ(change.OriginalBitsPerPixel(), 24);
  EXPECT_FALSE(change.Changed());
}

TEST(TChangeDisplay, UnreadableDepthIsZero) {
  for (std::optional<std::string> setting : {std::optional<std::string>{}, {"deep"}}) {
    FakeDisplay display = Typical();
    display.bitsSetting = setting;
    TChangeDisplay change(display);
    EXPECT_EQ(change.OriginalBitsPerPixel(), 0);
    // Depth 0 asks for the starting depth. That is unknown here, so the call fails before a
    // request reaches the display.
    EXPECT_FALSE(change.ChangeMode(640, 480, 0));  // nothing to match
    EXPECT_TRUE(display.changes.empty());
  }
}

TEST(TChangeDisplay, SixteenBitsAndBackAtTheEnd) {
  FakeDisplay display = Typical();
  TChangeDisplay change(display);
  ASSERT_TRUE(change.ChangeMode(640, 480, 16));
  EXPECT_TRUE(change.Changed());
  ASSERT_EQ(display.changes.size(), 1u);
  EXPECT_EQ(display.changes[0].BitsPerPixel, 16);
  EXPECT_EQ(display.changes[0].Width, 640);
  // The way back searches the mode list by starting size and depth. Two entries match, at 60 and
  // 75, and the later one is taken.
  ASSERT_TRUE(change.RestoreMode());
  EXPECT_FALSE(change.Changed());
  ASSERT_EQ(display.changes.size(), 2u);
  EXPECT_EQ(display.changes[1].Width, 1024);
  EXPECT_EQ(display.changes[1].BitsPerPixel, 32);
  EXPECT_EQ(display.changes[1].Frequency, 75);  // the last listed that passes
}

TEST(TChangeDisplay, WithoutSixteenBitsTheSecondAttemptUsesTheStartingDepth) {
  FakeDisplay display = Typical();
  // Index 1 is 640 x 480 at 16 bits. With it gone the first attempt finds nothing, and the second,
  // with depth 0, uses the recorded 32.
  display.modes.erase(display.modes.begin() + 1);
  TChangeDisplay change(display);
  EXPECT_FALSE(change.ChangeMode(640, 480, 16));
  EXPECT_FALSE(change.Changed());
  ASSERT_TRUE(change.ChangeMode(640, 480, 0));
  EXPECT_EQ(display.changes.back().BitsPerPixel, 32);
}

TEST(TChangeDisplay, TheLastListedModeThatPassesTheTestIsUsed) {
  FakeDisplay display;
  display.modes = {{640, 480, 16, 60}, {640, 480, 16, 72}, {640, 480, 16, 75}, {640, 480, 16, 85}};
  // 85 would be the last match but fails its test, so the choice moves back to 75 and not to the
  // first entry.
  display.failing = {85};
  TChangeDisplay change(display);
  ASSERT_TRUE(change.ChangeMode(640, 480, 16));
  EXPECT_EQ(display.changes.back().Frequency, 75);
}

TEST(TChangeDisplay, ChangeResolutionTakesAnyDepth) {
  FakeDisplay display = Typical();
  TChangeDisplay change(display);
  ASSERT_TRUE(change.ChangeResolution(640, 480));
  EXPECT_EQ(display.changes.back().BitsPerPixel, 32);
  EXPECT_FALSE(change.ChangeResolution(320, 200));
}

TEST(TChangeDisplay, RestoreWithoutKnownDepthMatchesTheSizeOnly) {
  FakeDisplay display = Typical();
  // The starting depth is now 0. RestoreMode then matches by size alone, unlike ChangeMode with
  // depth 0.
  display.bitsSetting.reset();
  TChangeDisplay change(display);
  ASSERT_TRUE(change.ChangeResolution(800, 600));
  ASSERT_TRUE(change.RestoreMode());
  EXPECT_EQ(display.changes.back().Width, 1024);
  EXPECT_EQ(display.changes.back().Frequency, 75);
}

TEST(TChangeDisplay, AStartWithoutChangeLeavesTheScreenAlone) {
  FakeDisplay display = Typical();
  TChangeDisplay change(display);
  EXPECT_FALSE(change.RestoreMode());
  EXPECT_TRUE(display.changes.empty());
}

TEST(TChangeDisplay, AFailedChangeIsNotReportedAsSuccess) {
  FakeDisplay display = Typical();
  display.setFails = true;
  TChangeDisplay change(display);
  EXPECT_FALSE(change.ChangeMode(640, 480, 16));
  EXPECT_FALSE(change.Changed());
  EXPECT_FALSE(change.RestoreMode());
  // The single entry is the failed attempt; RestoreMode adds none because nothing counts as
  // changed.
  EXPECT_EQ(display.changes.size(), 1u);
}

}  // namespace
}  // namespace tavlo::player
