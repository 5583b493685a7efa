// Ending the application during a wait ends the output; what is left of the
// list is not executed. (A program of its own: the end request stays.)
#include <gtest/gtest.h>

#include "platform/EventPump.h"
#include "tests/support/FakeSurface.h"
#include "player/text/MsgView3.h"

namespace tavlo::test {
namespace {

TEST(TerminateTest, EndRequestDuringAKeyWaitDropsTheRest) {
  FakeSurface image(200, 100);
  player::TMessageOut out{MakeFake};
  out.Image = &image;
  out.AreaRight = 200, out.AreaBottom = 100;
  out.ShowKeyWaitChar = true;
  bool waiting = false;
  platform::PostToMainThread([&] {
    waiting = out.KeyWaiting;
    platform::Terminate();
  });
  EXPECT_TRUE(out.Output("A<KEY>B#C", player::mmKeyWait));
  EXPECT_TRUE(waiting);
  ASSERT_GE(image.calls.size(), 1u);
  EXPECT_EQ(image.calls[0].text, "A");
  for (const auto& call : image.calls) EXPECT_TRUE(call.text == "A" || call.text == out.KeyWaitChar);
  EXPECT_FALSE(out.Busy);
  EXPECT_FALSE(out.KeyWaiting);

  image.calls.clear();
  EXPECT_TRUE(out.Output("D<W50>E", player::mmCharKeyWait));
  EXPECT_TRUE(image.calls.empty());
  EXPECT_FALSE(out.Busy);
}

}  // namespace
}  // namespace tavlo::test
