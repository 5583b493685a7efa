// The flow, wait, variable, clickable-area, input and window commands run
// through the whole engine; values are read back through "/IF:" and "/IFS:"
// conditions of marker lines ("Check ..."), which the loop traces as held or
// skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/EngineHarness.h"
#include "platform/Trace.h"
#include "player/windows/Window.h"

namespace tavlo::test {
namespace {

// Start of a trace position on the start page. The harness reports a line as "book/page:index"
// with the index counted from 0, so kStart + "0" is the page's first line.
const std::string kStart = "スタートブック/スタートページ:";

std::string Values(std::string_view declarations) { return Block("ValueFlag", declarations); }

TEST(ExecFlow, EveryCommandRunsInOneTitle) {
  TEngineHarness title;
  title.WriteScript(
      Head() + Values("a=0\nf=0") + Block("StringFlag", "s=\nt=ab\nname=初期値") +
      StartPage(
          "ValueCtrl %a%,1,5,3\n"
          "Check a8,\"/IF:%a%==8\"\n"
          "FlagCtrl %f%,0\n"
          "Check f1,\"/IF:%f%==1\"\n"
          "StringCtrl &s&,\"x&t&y\"\n"
          "Check sxaby,\"/IFS:%s%==xaby\"\n"
          "WindowShow 1,\"/WIN:3\"\n"
          "WindowShow 1,\"/WIN:4\"\n"
          "ClickAble スタートブック,二,,0,0,1,0,\"/POS:0,0,50,50\",\"/WIN:0\"\n"
          "MouseClick 1\n"
          "Check notreached\n",
          Page("二",
               "ClickAbleClear \"/WIN:0\"\n"
               "ClickAble スタートブック,スタートページ,,0,0,1,0,\"/POS:0,0,50,50\",\"/WIN:7\"\n"
               "MouseClick 1,\"/TIMEHIDE:1\"\n"
               "WaitTime 50\n"
               "StrInput 入力,名前を入力してください,$name$\n"
               "Check name,\"/IFS:%name%==初期値\"\n"
               "WindowShow 0,\"/WIN:4\"\n"
               "WindowShow 1,\"/WIN:9\"\n"
               "MouseClick\n"
               "PageJump スタートブック,三,1\n") +
              Page("三", "Check skipped0\nCheck last\n")));
  TRunOptions options;
  // This runs in the forked child, so nothing it stores in a variable would reach the test. The
  // window state has to travel through the trace as STATE events.
  options.OnEnded = [](player::TfrmMain& engine) {
    platform::Trace::Event({"STATE", "visible3", engine.Windows[3]->Visible() ? "1" : "0"});
    platform::Trace::Event({"STATE", "visible4", engine.Windows[4]->Visible() ? "1" : "0"});
    // GetLastArea gives the index of the last area, -1 when there is none, so adding 1 turns it
    // into a count.
    platform::Trace::Event(
        {"STATE", "areas0", std::to_string(engine.Windows[0]->GetLastArea() + 1)});
  };
  const TEngineRun run = title.Run(options);

  // The whole path is compared, 10 + 10 + 1 positions, so a line run twice, left out or wrongly
  // entered fails here even where its condition would have held.
  std::vector<std::string> expected;
  for (int i = 0; i <= 9; ++i) expected.push_back(kStart + std::to_string(i));
  for (int i = 0; i <= 9; ++i) expected.push_back("スタートブック/二:" + std::to_string(i));
  expected.push_back("スタートブック/三:1");
  EXPECT_EQ(run.Positions(), expected);
  // Held returns an empty optional when no such line ran. Comparing it with true therefore fails
  // for a line that was never reached as well as for a skipped one.
  EXPECT_EQ(run.Held("Check a8"), true);
  EXPECT_EQ(run.Held("Check f1"), true);
  EXPECT_EQ(run.Held("Check sxaby"), true);
  EXPECT_EQ(run.Held("Check name"), true);
  EXPECT_EQ(run.Held("Check last"), true);
  EXPECT_EQ(run.EndReason(), "page-end");
  // The streamed part is evaluated only when the expectation fails, and then there is a box, so
  // front() is not called on an empty list.
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.ExitStatus, 0);

  const auto states = run.OfKind("STATE");
  // Stops the test before the indexing below if the child did not get as far as OnEnded. The
  // entries come in the order they were traced: window 3, window 4, areas of window 0.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0][2], "1");
  // Window 4 was shown on the start page and hidden again by "WindowShow 0" on page 二.
  EXPECT_EQ(states[1][2], "0");
  EXPECT_EQ(states[2][2], "0");
}

struct TValueCase {
  const char* line;   // a ValueCtrl line on %r%
  const char* value;  // r afterwards
  bool divisionBox;
};

// Operations 1 to 5 add, subtract, multiply, divide and take the remainder in 32 bits. Results
// wrap, so 65536 * 65536 gives 0. Division truncates towards zero: 7 / -2 is -3, and the remainder
// of -7 by 2 is -1. An operand that is not a number counts as 0, so "abc" + 4 is 4. An unknown
// operation or a zero divisor leaves the target as it was.
TEST(ExecFlow, ValueCtrlArithmetic) {
  const std::vector<TValueCase> cases = {
      {"ValueCtrl %r%,1,2,3", "5", false},
      {"ValueCtrl %r%,2,2,3", "-1", false},
      {"ValueCtrl %r%,3,-4,6", "-24", false},
      {"ValueCtrl %r%,4,7,-2", "-3", false},
      {"ValueCtrl %r%,4,-7,2", "-3", false},
      {"ValueCtrl %r%,5,7,-2", "1", false},
      {"ValueCtrl %r%,5,-7,2", "-1", false},
      {"ValueCtrl %r%,1,2147483647,1", "-2147483648", false},
      {"ValueCtrl %r%,2,-2147483648,1", "2147483647", false},
      {"ValueCtrl %r%,3,65536,65536", "0", false},
      {"ValueCtrl %r%,3,-2147483648,-1", "-2147483648", false},
      {"ValueCtrl %r%,4,-2147483648,-1", "-2147483648", false},
      {"ValueCtrl %r%,5,-2147483648,-1", "0", false},
      {"ValueCtrl %r%,1,%a%,%b%", "47", false},
      {"ValueCtrl %r%,1,abc,4", "4", false},
      {"ValueCtrl %r%,1,x%a%,1", "1", false},
      {"ValueCtrl %r%,0,2,3", "12345", false},
      {"ValueCtrl %r%,6,2,3", "12345", false},
      {"ValueCtrl %r%,-1,2,3", "12345", false},
      {"ValueCtrl %r%,4,7,0", "12345", true},
      {"ValueCtrl %r%,5,7,%z%", "12345", true},
      {"ValueCtrl %r%,1,0,0", "0", false},
  };
  std::string lines;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Puts 12345 into r before each case. A line that must change nothing is then told apart from
    // one that stores 0, and no case sees the result of the one before.
    lines += "ValueCtrl %r%,1,12345,0\n";
    lines += std::string(cases[i].line) + "\n";
    // The underscore closes the number. Held searches for a substring and keeps the last match, so
    // "Check c1" alone would also find c10 to c19.
    lines += "Check c" + std::to_string(i) + "_,\"/IF:%r%==" + cases[i].value + "\"\n";
  }
  TEngineHarness title;
  title.WriteScript(Head() + Values("r=0\na=40\nb=7\nz=0") + StartPage(lines));
  const TEngineRun run = title.Run();

  size_t boxes = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(run.Held("Check c" + std::to_string(i) + "_"), true) << cases[i].line;
    // The bool adds 1 for each case that divides by zero, giving two boxes for the present table.
    boxes += cases[i].divisionBox;
  }
  // Comparing the full list also catches a box raised by a case that should be silent, such as an
  // unknown operation or an overflow.
  const std::vector<std::string> expectedBoxes(
      boxes, "error ０で除算しました。\nこの行を無視して続行します。");
  EXPECT_EQ(run.Boxes(), expectedBoxes);
  EXPECT_EQ(run.EndReason(), "page-end");
}

// The trace keeps the order in which things happened, so comparing event indexes shows that the
// box was dealt with before the following line ran. The check on r also shows that the division
// left its 9 in place.
TEST(ExecFlow, ValueCtrlDivisionBoxComesBeforeTheNextLine) {
  TEngineHarness title;
  title.WriteScript(Head() + Values("r=9") +
                    StartPage("ValueCtrl %r%,4,1,0\nCheck after,\"/IF:%r%==9\"\n"));
  const TEngineRun run = title.Run();
  const auto box = run.IndexOf("BOX", 2, "０で除算しました。");
  const auto after = run.IndexOf("LINE", 3, "Check after");
  // Both optionals must hold a value before they are dereferenced below.
  ASSERT_TRUE(box && after);
  EXPECT_LT(*box, *after);
  EXPECT_EQ(run.Held("Check after"), true);
}

TEST(ExecFlow, FlagCtrlOperations) {
  struct TCase {
    const char* start;
    int operation;
    const char* value;
  };
  // Operation 2 toggles by sign: 0 and negative values become 1, positive ones become 0, so 7
  // gives 0 and -5 gives 1. Operation 0 sets 1, operation 1 sets 0, and others such as 3 or -1
  // keep the value.
  const std::vector<TCase> cases = {
      {"0", 2, "1"},  {"-5", 2, "1"}, {"-2147483648", 2, "1"}, {"1", 2, "0"},
      {"7", 2, "0"},  {"0", 0, "1"},  {"9", 0, "1"},           {"1", 1, "0"},
      {"-3", 1, "0"}, {"6", 3, "6"},  {"-4", -1, "-4"},
  };
  std::string lines;
  for (size_t i = 0; i < cases.size(); ++i) {
    // The start value is set by adding 0 to it, because a ValueFlag declaration could give f only
    // one start value for the whole run.
    lines += std::string("ValueCtrl %f%,1,") + cases[i].start + ",0\n";
    lines += "FlagCtrl %f%," + std::to_string(cases[i].operation) + "\n";
    lines += "Check c" + std::to_string(i) + "_,\"/IF:%f%==" + cases[i].value + "\"\n";
  }
  TEngineHarness title;
  title.WriteScript(Head() + Values("f=0") + StartPage(lines));
  const TEngineRun run = title.Run();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(run.Held("Check c" + std::to_string(i) + "_"), true)
        << cases[i].start << " op " << cases[i].operation;
  // Unknown operations are passed over without a message.
  EXPECT_TRUE(run.Boxes().empty());
}

// The third argument is a line index counted from 0: 5 enters at L5, and the page then runs on to
// its end.
TEST(ExecFlow, PageJumpWithALineContinuesThere) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("PageJump スタートブック,先,5\n",
                                       Page("先", "L0\nL1\nL2\nL3\nL4\nL5\nL6\n")));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Positions(),
            (std::vector<std::string>{kStart + "0", "スタートブック/先:5", "スタートブック/先:6"}));
  EXPECT_EQ(run.EndReason(), "page-end");
}

TEST(ExecFlow, PageJumpBeyondThePageEndsThePlayer) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("PageJump スタートブック,先,3\nNever\n",
                                       Page("先", "L0\nL1\nL2\n")));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Positions(), std::vector<std::string>{kStart + "0"});
  EXPECT_EQ(run.EndReason(), "page-end");
  EXPECT_EQ(run.ExitStatus, 0);
}

TEST(ExecFlow, PageJumpToAnEmptyBookNameStaysEmpty) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("PageJump ,スタートページ,1\nNever\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Positions(), std::vector<std::string>{kStart + "0"});
  EXPECT_EQ(run.EndReason(), "page-end");
}

// The default AutoplayMs of 0 ends both waits, with the argument left out and with 0.
TEST(ExecFlow, MouseClickEndsByAutoplay) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("MouseClick\nCheck after\nMouseClick 0\nCheck end\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Held("Check after"), true);
  EXPECT_EQ(run.Held("Check end"), true);
  EXPECT_EQ(run.EndReason(), "page-end");
}

TEST(ExecFlow, MouseClickWithTimeContinuesAfterTheCountDown) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("MouseClick 0,\"/TIME:1\"\nCheck after\n"
                                       "MouseClick 1,\"/TIMEHIDE:1\"\nCheck end\n"));
  TRunOptions options;
  // A negative value turns autoplay off, so only the count-down can end the two waits. Without it
  // the harness's deadline would set TimedOut.
  options.AutoplayMs = -1;
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(run.Held("Check after"), true);
  EXPECT_EQ(run.Held("Check end"), true);
  EXPECT_FALSE(run.TimedOut);
  EXPECT_EQ(run.EndReason(), "page-end");
}

TEST(ExecFlow, MouseClickWaitsForAKeyWithoutAutoplay) {
  // Nothing ends the wait: the safety deadline ends the run.
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("MouseClick\nNever\n"));
  TRunOptions options;
  options.AutoplayMs = -1;
  // The run always lasts until this deadline, so it is kept short.
  options.SafetySeconds = 1;
  const TEngineRun run = title.Run(options);
  EXPECT_TRUE(run.TimedOut);
  // The MouseClick is in the trace although its wait never ended: a line is traced when it runs,
  // not when its wait is over.
  EXPECT_EQ(run.Positions(), std::vector<std::string>{kStart + "0"});
}

TEST(ExecFlow, WaitTimeWaitsAndGoesOn) {
  TEngineHarness title;
  // Zero and negative times must neither hang the script nor raise a box. The test does not
  // measure how long the 300 lasts.
  title.WriteScript(Head() + StartPage("WaitTime 300\nCheck a\nWaitTime -5\nWaitTime 0\nCheck b\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Held("Check a"), true);
  EXPECT_EQ(run.Held("Check b"), true);
  EXPECT_TRUE(run.Boxes().empty());
}

// The harness runs the child unattended, so StrInput takes the variable's present text as the
// answer. The variable may be written as $name$ or as the bare name, and empty title and prompt
// texts are accepted.
TEST(ExecFlow, StrInputUnattendedKeepsTheInitialText) {
  TEngineHarness title;
  title.WriteScript(Head() + Block("StringFlag", "name=旅人\nother=x") +
                    StartPage("StrInput 名前,名前を入力してください,$name$\n"
                              "Check kept,\"/IFS:%name%==旅人\"\n"
                              "StrInput ,,other\n"
                              "Check plain,\"/IFS:%other%==x\"\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Held("Check kept"), true);
  EXPECT_EQ(run.Held("Check plain"), true);
  EXPECT_TRUE(run.Boxes().empty());
}

// References of both kinds are replaced inside one text: &name& gives 太郎 and %n% gives 5. The
// second StringCtrl shows that an empty text replaces the old one.
TEST(ExecFlow, StringCtrlExpandsReferences) {
  TEngineHarness title;
  title.WriteScript(Head() + Values("n=5") + Block("StringFlag", "s=\nname=太郎") +
                    StartPage("StringCtrl &s&,\"&name&は%n%歳\"\n"
                              "Check a,\"/IFS:%s%==太郎は5歳\"\n"
                              "StringCtrl &s&,\"\"\n"
                              "Check b,\"/IFS:%s%<>太郎は5歳\"\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Held("Check a"), true);
  EXPECT_EQ(run.Held("Check b"), true);
}

TEST(ExecFlow, ClickAbleBeyondTwentyAreasIsRefused) {
  std::string lines;
  // Lays 21 areas side by side, from 0..9 up to 200..209. The last is one more than a window
  // takes: it raises the box, the count stays at 20 and the script goes on.
  for (int i = 0; i < 21; ++i)
    lines += "ClickAble スタートブック,スタートページ,,0,0,1,0,\"/POS:" + std::to_string(i * 10) +
             ",0," + std::to_string(i * 10 + 9) + ",9\",\"/WIN:1\"\n";
  TEngineHarness title;
  title.WriteScript(Head() + StartPage(lines));
  TRunOptions options;
  options.OnEnded = [](player::TfrmMain& engine) {
    platform::Trace::Event(
        {"STATE", "areas1", std::to_string(engine.Windows[1]->GetLastArea() + 1)});
  };
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(run.Boxes(), std::vector<std::string>{"error クリッカブル領域の定義数が多すぎます"});
  const auto states = run.OfKind("STATE");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0][2], "20");
  EXPECT_EQ(run.EndReason(), "page-end");
}

TEST(ExecFlow, ClickAbleWithCallPushesTheReturnPoint) {
  TEngineHarness title;
  title.WriteScript(Head() +
                    StartPage("ClickAble スタートブック,副,,0,1,1,1,\"/POS:0,0,9,9\",\"/WIN:0\"\n"
                              "MouseClick 1\nNever\n",
                              Page("副", "Sub\n")));
  TRunOptions options;
  options.OnEnded = [](player::TfrmMain& engine) {
    // back() must not be called on an empty stack, so an empty field is traced in that case.
    platform::Trace::Event({"STATE", "stack", std::to_string(engine.CallStack.size()),
                            engine.CallStack.empty() ? "" : engine.CallStack.back()});
    platform::Trace::Event(
        {"STATE", "areas0", std::to_string(engine.Windows[0]->GetLastArea() + 1)});
  };
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(run.Positions(),
            (std::vector<std::string>{kStart + "0", kStart + "1", "スタートブック/副:0"}));
  const auto states = run.OfKind("STATE");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0][2], "1");
  EXPECT_EQ(states[0][3], "PageJump \"スタートブック\",\"スタートページ\",2,");
  EXPECT_EQ(states[1][2], "0");  // ClearAll removed the area after the click
}

}  // namespace
}  // namespace tavlo::test
