// Full screen: the other windows take MainWindow's picture corner and zoom,
// and the switch keys' actions go back and forth without touching the rest.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/windows/FakeHost.h"
#include "player/windows/QtDisplayModes.h"
#include "player/windows/Timer.h"
#include "player/windows/Window.h"

namespace tavlo::player {
namespace {

using test::Document;
using test::FakeHost;

// A 200 x 100 picture on the 800 x 800 offscreen screen: four times as
// large, 200 pixels from the top.
constexpr int kZoom = 4, kTop = 200;

class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RealScreenWidth(), 800);
    ASSERT_EQ(RealScreenHeight(), 800);
    main.IsMainWindow = true;
    child.WindowIndex = 1;
    child.BlockName = "MessageWindow";
    auto document = Document(
        "<Head=\"Tavlo\">\nImageWidth=200\nImageHeight=100\n<Head End>\n"
        "<Head=\"MessageWindow\">\nImageWidth=50\nImageHeight=20\nRelativeToMainX=10\n"
        "RelativeToMainY=60\n<Head End>\n");
    main.SetupWindow(document);
    child.SetupWindow(document);
    timer.RelativeToMainX = 30;
    timer.RelativeToMainY = 5;
    host.OnMainMoved = [this](int left, int top) {
      child.MainLeft = timer.MainLeft = left;
      child.MainTop = timer.MainTop = top;
      child.FollowMain();
      timer.FollowMain();
    };
    main.MoveTo(100, 50);
    host.MainWindowMoved(main.ClientLeft(), main.ClientTop());
  }
  void TearDown() override { detail::LeaveFullScreen(); }

  FakeHost host;
  TfrmWindow main{host};
  TfrmWindow child{host};
  TfrmTimer timer;
};

TEST_F(FullScreenTest, TheOtherWindowsAreEnlargedAtTheirScaledOffsets) {
  detail::ToggleFullScreen();
  ASSERT_TRUE(main.FullScreen());
  EXPECT_EQ(main.ClientWidth(), 800);
  EXPECT_EQ(child.MainLeft, main.ClientLeft());
  EXPECT_EQ(child.Left(), main.ClientLeft() + 10 * kZoom);
  EXPECT_EQ(child.Top(), main.ClientTop() + kTop + 60 * kZoom);
  EXPECT_EQ(child.ClientWidth(), 50 * kZoom);
  EXPECT_EQ(child.ClientHeight(), 20 * kZoom);
  EXPECT_EQ(timer.Left(), main.ClientLeft() + 30 * kZoom);
  EXPECT_EQ(timer.Top(), main.ClientTop() + kTop + 5 * kZoom);
  // The picture itself is unchanged.
  EXPECT_EQ(child.Image().Width(), 50);
  EXPECT_EQ(child.ImageWidth, 50);

  // A drag there is measured in picture pixels.
  child.MoveTo(child.Left() + 8, child.Top() + 4);
  child.FormMoved();
  EXPECT_EQ(child.RelativeToMainX, 12);
  EXPECT_EQ(child.RelativeToMainY, 61);

  detail::ToggleFullScreen();
  ASSERT_FALSE(main.FullScreen());
  EXPECT_EQ(main.Left(), 100);
  EXPECT_EQ(main.Top(), 50);
  EXPECT_EQ(main.ClientWidth(), 200);
  EXPECT_EQ(child.Left(), main.ClientLeft() + 12);
  EXPECT_EQ(child.Top(), main.ClientTop() + 61);
  EXPECT_EQ(child.ClientWidth(), 50);
  EXPECT_EQ(child.ClientHeight(), 20);
  EXPECT_EQ(timer.Left(), main.ClientLeft() + 30);
}

TEST_F(FullScreenTest, EscapeOnlyLeavesAndTheSwitchChangesNoEngineState) {
  detail::LeaveFullScreen();  // windowed: nothing happens
  EXPECT_FALSE(main.FullScreen());
  EXPECT_EQ(main.ClientWidth(), 200);
  detail::ToggleFullScreen();
  EXPECT_TRUE(main.FullScreen());
  detail::LeaveFullScreen();
  EXPECT_FALSE(main.FullScreen());
  // Only the windows' own placing went to the engine.
  for (const std::string& call : host.Calls) EXPECT_EQ(call.rfind("MainWindowMoved ", 0), 0u) << call;
}

TEST_F(FullScreenTest, TheSwitchBelongsToTheMainWindowWhileItLives) {
  {
    FakeHost other;
    TfrmWindow second(other);
    second.IsMainWindow = true;
    auto document = Document("<Head=\"Tavlo\">\nImageWidth=100\nImageHeight=100\n<Head End>\n");
    second.SetupWindow(document);
    detail::ToggleFullScreen();
    EXPECT_TRUE(second.FullScreen());
    EXPECT_FALSE(main.FullScreen());
    detail::LeaveFullScreen();
  }
  // The window that took the switch is gone: the keys do nothing, safely.
  detail::ToggleFullScreen();
  EXPECT_FALSE(main.FullScreen());
}

}  // namespace
}  // namespace tavlo::player
