// Whole titles through the engine's loop with autoplay: a selection jumps
// to the page of the area autoplay clicks, and a picture that does not load
// ends the player on Abort and is passed over on Ignore.
#include <gtest/gtest.h>

#include "tests/engine/EngineHarness.h"

namespace tavlo::test {
namespace {

// The first message ends in an engine wait, so autoplay has to get past a key wait as well as the
// selection.
TEST(SelectDlgRun, AutoplayTakesTheFirstChoiceAndItsPageRuns) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("MsgDlg \"hello\",0,\"KeyWait\",,,1,1\n"
                                       "SelectDlg \"一\",\"$First$\",\"二\",\"$Second$\"\n"
                                       "MsgDlg \"not reached\"\n",
                                       Page("First", "MsgDlg \"first\"\n") +
                                           Page("Second", "MsgDlg \"second\"\n")));
  const TEngineRun run = title.Run();
  EXPECT_FALSE(run.TimedOut);
  std::vector<std::string> messages;
  for (const auto& e : run.OfKind("MSG")) messages.push_back(e.at(1));
  // "not reached" is missing because the jump drops the rest of the start page, "second" because
  // the run ends with page First.
  EXPECT_EQ(messages, (std::vector<std::string>{"hello", "first"}));
  const auto selects = run.OfKind("SELECT");
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0], (TTraceEvent{"SELECT", "一", "First", "二", "Second"}));
  EXPECT_EQ(run.Positions().back(), "スタートブック/First:0");
  EXPECT_EQ(run.EndReason(), "page-end");
}

// No file of this name is written, so loading fails. The message after it shows whether the script
// went on.
constexpr std::string_view kMissingPicture =
    "Graphic \"missing.bmp\",0,0,0,1,\"None\",0,0,0\nMsgDlg \"after\"\n";

// No observer is set here, so the box gets its unattended answer, and the script carries on to the
// end of the page.
TEST(GraphicRun, IgnoreOnAMissingPictureGoesOnWithTheNextLine) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage(kMissingPicture));
  const TEngineRun run = title.Run();
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_NE(run.Boxes()[0].find("missing.bmp"), std::string::npos);
  EXPECT_TRUE(run.IndexOf("MSG", 1, "after").has_value());
  EXPECT_EQ(run.EndReason(), "page-end");
}

// Answers just the Abort/Ignore box; returning false leaves other boxes to their usual answer.
bool AnswerAbort(void*, platform::BoxKind, platform::BoxButtons buttons, std::string_view,
                 platform::BoxAnswer& answer) {
  if (buttons != platform::BoxButtons::AbortIgnore) return false;
  answer = platform::BoxAnswer::Abort;
  return true;
}

TEST(GraphicRun, AbortOnAMissingPictureEndsThePlayer) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage(kMissingPicture));
  TRunOptions options;
  options.OnCreated = [](player::TfrmMain&) { platform::SetBoxObserver(AnswerAbort, nullptr); };
  const TEngineRun run = title.Run(options);
  EXPECT_FALSE(run.TimedOut);
  // One box and no more: after Abort nothing else is tried, and the run ends with "exit" instead
  // of "page-end".
  EXPECT_EQ(run.Boxes().size(), 1u);
  EXPECT_FALSE(run.IndexOf("MSG", 1, "after").has_value());
  EXPECT_EQ(run.EndReason(), "exit");
}

}  // namespace
}  // namespace tavlo::test
