// MsgDlg and SelectDlg run directly on an engine: wait states, waits handed
// to the renderer, kept and unkept messages, history records, the choices'
// areas and their highlight images.
#include <gtest/gtest.h>

#include <array>

#include "tests/engine-msg/MsgTestUtil.h"
#include "player/text/MsgView3.h"

namespace tavlo::test {
namespace {

// The engine writes beside its working folder: a private one.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment({.workInFolder = true}));

// Tiny and distinct waits so that line and character modes run quickly.
constexpr std::string_view kFastWaits =
    "MsgLineWaitNormal=3\nMsgLineWaitFast=1\nMsgLineWaitSlow=5\n"
    "MsgCharWaitNormal=2\nMsgCharWaitFast=0\nMsgCharWaitSlow=4\n";

// A command line and the WaitState it must leave behind. After the speed come three numbers: the
// wait at breaks, EndWait and EngineWait. In ",,1,1" the break wait is left out and both others
// are 1.
struct TWaitCase {
  const char* line;
  int32_t state;
};

// The mode does not decide the outcome: "None" with 1,1 ends in wsKeyWait just as "KeyWait" does.
// EndWait 0 gives wsReady, and so does EndWait 1 with EngineWait 0, because that wait is over
// before MsgDlg returns.
TEST(MsgDlg, LeavesTheWaitStateByEndWaitAndEngineWait) {
  const TWaitCase cases[] = {
      {"MsgDlg \"a\",0,\"None\",,,0,1", player::wsReady},
      {"MsgDlg \"a\",0,\"KeyWait\",,,1,1", player::wsKeyWait},
      {"MsgDlg \"a\",0,\"KeyWait\",,,1,0", player::wsReady},  // the renderer waited itself
      {"MsgDlg \"a\",0,\"Line-KeyWait\",,,1,1", player::wsKeyWait},
      {"MsgDlg \"a\",0,\"Line-Scroll\",,,0,1", player::wsReady},
      {"MsgDlg \"ab\",0,\"Char-KeyWait\",,,1,1", player::wsKeyWait},
      {"MsgDlg \"ab\",0,\"Char-Scroll\",,,1,0", player::wsReady},
      {"MsgDlg \"a\",0,\"None\",,,1,1,/WIN:1", player::wsKeyWait},
  };
  TDirectEngine title(kFastWaits);
  ASSERT_TRUE(title.Created());
  for (const auto& c : cases) {
    // Reset for each case, so that the state compared below was set by this call and not left by
    // the one before.
    title.Engine().WaitState = player::wsBusy;
    title.Engine().MsgDlg(c.line);
    EXPECT_EQ(title.Engine().WaitState, c.state) << c.line;
    // MsgDlg draws to the end before it returns, in the character modes too, so the renderer may
    // not still be busy here.
    EXPECT_FALSE(title.Engine().MessageOut->Busy) << c.line;
  }
}

// A refused window number must leave no trace at all: the state stays as it was, nothing is
// recorded and nothing is traced.
TEST(MsgDlg, OutsideTheWindowNumbersDoesNothing) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  // Both lines ask for a kept message with an engine wait. Had one been accepted, it would have
  // changed WaitState and added a history record, so the checks below can tell.
  for (const char* line : {"MsgDlg \"a\",1,\"None\",,,1,1,/WIN:6", "MsgDlg \"a\",1,,,,1,1,/WIN:-1"}) {
    title.Engine().WaitState = player::wsBusy;
    title.Engine().MsgDlg(line);
    EXPECT_EQ(title.Engine().WaitState, player::wsBusy) << line;
  }
  // The histories of all windows are searched, since a number wrongly mapped to another window
  // would leave its record there.
  for (const auto& history : title.Engine().WindowHistory) EXPECT_TRUE(history.empty());
  for (const auto& event : title.Events()) EXPECT_NE(event[0], "MSG");
}

// The waits expected in the renderer. The initial one is that of the speed named in the line; the
// other three belong to the mode's family, line or character, whatever the speed.
struct TSpeedCase {
  const char* line;
  int32_t initial, normal, fast, slow;
};

// For "Line-Scroll" with "Slow" the family is MsgLineWait with 3, 1 and 5, and the initial wait is
// its slow value, 5. An omitted or unknown speed is not covered here.
TEST(MsgDlg, HandsTheWaitsOfModeAndSpeedToTheRenderer) {
  const TSpeedCase cases[] = {
      {"MsgDlg \"a\",0,\"Line-KeyWait\",\"Normal\"", 3, 3, 1, 5},
      {"MsgDlg \"a\",0,\"Line-Scroll\",\"Slow\"", 5, 3, 1, 5},
      {"MsgDlg \"a\",0,\"Char-KeyWait\",\"Fast\"", 0, 2, 0, 4},
      {"MsgDlg \"a\",0,\"Char-Scroll\",\"Slow\"", 4, 2, 0, 4},
  };
  TDirectEngine title(kFastWaits);
  ASSERT_TRUE(title.Created());
  // The reference is held over several MsgDlg calls, so the test relies on the engine keeping one
  // renderer object.
  player::TMessageOut& out = *title.Engine().MessageOut;
  for (const auto& c : cases) {
    title.Engine().MsgDlg(c.line);
    EXPECT_EQ(out.InitialWait, c.initial) << c.line;
    EXPECT_EQ(out.NormalWait, c.normal) << c.line;
    EXPECT_EQ(out.FastWait, c.fast) << c.line;
    EXPECT_EQ(out.SlowWait, c.slow) << c.line;
  }
  // Modes 0 and 1 leave the renderer's waits as they are.
  out.InitialWait = out.NormalWait = out.FastWait = out.SlowWait = 777;
  // 777 is none of the configured waits, which run from 0 to 5, so it survives only if neither
  // call writes the fields. Both lines name a speed to show that it has no effect in these modes.
  title.Engine().MsgDlg("MsgDlg \"a\",0,\"None\",\"Slow\"");
  title.Engine().MsgDlg("MsgDlg \"a\",0,\"KeyWait\",\"Fast\"");
  EXPECT_EQ(out.InitialWait, 777);
  EXPECT_EQ(out.NormalWait, 777);
  EXPECT_EQ(out.FastWait, 777);
  EXPECT_EQ(out.SlowWait, 777);
}

// Three calls on one engine. The later ones also show that values from the call before, such as
// the rectangle and the image, do not linger in the renderer.
TEST(MsgDlg, SetsRectangleEndWaitBreakWaitAndShadow) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  // The command has no option for the shadow here; MsgDlg takes it from the window named by /WIN.
  // It therefore has to be set on window 1 before the call.
  engine.Windows[1]->FontTypeShadow = true;
  engine.Windows[1]->FontTypeShadowColor = 0x123456;
  // /POS lists left, top, right and bottom. The numbers 1,1,0 before it turn on the wait at breaks
  // and EndWait and leave EngineWait off.
  engine.MsgDlg("MsgDlg \"a\",0,\"None\",,1,1,0,\"/POS:10,20,110,60\",/WIN:1");
  const player::TMessageOut& out = *engine.MessageOut;
  EXPECT_EQ(out.Image, &title.Image(1));
  EXPECT_EQ(out.AreaLeft, 10);
  EXPECT_EQ(out.AreaTop, 20);
  EXPECT_EQ(out.AreaRight, 110);
  EXPECT_EQ(out.AreaBottom, 60);
  EXPECT_TRUE(out.EndWait);  // EndWait without EngineWait: the renderer waits
  EXPECT_TRUE(out.WaitAtBreak);
  EXPECT_TRUE(out.Shadow);
  EXPECT_EQ(out.ShadowColor, 0x123456);
  EXPECT_EQ(title.Image(1).Font().Size, 16);  // /SIZE 0 means 16
  EXPECT_EQ(title.Image(1).Font().Color, platform::clWhite);

  // Right and bottom not beyond left and top reach the image's edges.
  engine.MsgDlg("MsgDlg \"a\",0,\"None\",,0,1,1,\"/POS:30,40,30,10\",/WIN:1,/SIZE:24,/COLOR:255");
  EXPECT_EQ(out.AreaLeft, 30);
  EXPECT_EQ(out.AreaTop, 40);
  // The edges are inclusive, hence the minus 1. Right 30 is not beyond left 30 and bottom 10 is
  // not beyond top 40, so both are replaced.
  EXPECT_EQ(out.AreaRight, engine.Windows[1]->ImageWidth - 1);
  EXPECT_EQ(out.AreaBottom, engine.Windows[1]->ImageHeight - 1);
  // The line does ask for EndWait, but with EngineWait also 1 the engine takes over the wait and
  // the renderer is told not to.
  EXPECT_FALSE(out.EndWait);
  EXPECT_EQ(title.Image(1).Font().Size, 24);
  EXPECT_EQ(title.Image(1).Font().Color, 255);

  // Without /WIN and /POS the message goes to window 0 and fills its whole image, 640 by 480, so
  // the last column is 639 and the last row 479.
  engine.MsgDlg("MsgDlg \"a\",0,\"None\"");
  EXPECT_EQ(out.Image, &title.Image(0));
  EXPECT_EQ(out.AreaLeft, 0);
  EXPECT_EQ(out.AreaRight, 639);
  EXPECT_EQ(out.AreaBottom, 479);
}

TEST(MsgDlg, TracesTheExpandedText) {
  // The two blocks give the flags their starting values: %n% reads from the value flags and &who&
  // from the string flags.
  TDirectEngine title({}, Block("ValueFlag", "n=7") + Block("StringFlag", "who=Taro"));
  ASSERT_TRUE(title.Created());
  // The line is passed through Sj, while the trace below is compared with the bare literal: the
  // engine works on converted text, but its trace comes back in the encoding of this source.
  title.Engine().MsgDlg(platform::Sj("MsgDlg \"&who&は%n%個\",0,\"None\""));
  const auto events = title.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (TTraceEvent{"MSG", "Taroは7個"}));
}

// Two separate bands at the left edge, matching the /POS rectangles of the first two messages
// below. As they do not touch, ink in one is never counted in the other.
constexpr int kBlockLeft = 0, kBlockRight = 200, kFirstTop = 0, kFirstBottom = 60;
constexpr int kSecondTop = 200, kSecondBottom = 260;

// Keeping shows only when a further message is drawn, so the test needs three: one kept, one
// unkept, and a third that makes the window repaint.
TEST(MsgDlg, KeptMessageSurvivesWhileAnUnkeptOneVanishes) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  // Reads the window's image anew on each call, so every check sees the picture as it is at that
  // moment.
  auto darkIn = [&title](int top, int bottom) {
    return CountPixels(ReadSurface(title.Image(0)), kBlockLeft, top, kBlockRight, bottom, IsDark);
  };
  // No dark pixel may be there beforehand, or the counts below would not stand for the messages'
  // letters.
  ASSERT_EQ(darkIn(kFirstTop, kSecondBottom), 0);

  engine.MsgDlg("MsgDlg \"KEPT\",1,\"None\",,,,,\"/POS:0,0,200,60\",/COLOR:0,/SIZE:32");
  EXPECT_GT(darkIn(kFirstTop, kFirstBottom), 20);
  // Drawing the unkept message must not wipe the kept one. Both are visible until the next message
  // comes. The exact pixel counts depend on the font, so the checks ask for more than 20.
  engine.MsgDlg("MsgDlg \"GONE\",0,\"None\",,,,,\"/POS:0,200,200,260\",/COLOR:0,/SIZE:32");
  EXPECT_GT(darkIn(kFirstTop, kFirstBottom), 20);
  EXPECT_GT(darkIn(kSecondTop, kSecondBottom), 20);

  // This message lies right of column 200 and below both bands, so its own letters are not
  // counted. What the bands hold now is what the repaint restored: KEPT is back, GONE is not.
  engine.MsgDlg("MsgDlg \"x\",0,\"None\",,,,,\"/POS:400,400,500,470\",/COLOR:0");
  EXPECT_GT(darkIn(kFirstTop, kFirstBottom), 20);
  EXPECT_EQ(darkIn(kSecondTop, kSecondBottom), 0);
  // The kept message is in the screen canvas too.
  int darkOnCanvas = 0;
  // The canvas is read directly because it is the source of the repaints. The kept text has to be
  // in it, or the next message would erase that text.
  for (int y = kFirstTop; y <= kFirstBottom; ++y)
    for (int x = kBlockLeft; x <= kBlockRight; ++x)
      darkOnCanvas += IsDark(title.Screen(0).Pixel(x, y)) ? 1 : 0;
  EXPECT_GT(darkOnCanvas, 20);
}

// A kept message and the mode number its history record must carry.
struct THistoryCase {
  const char* line;
  int32_t mode;
};

// Modes that wait for a key are recorded as 0, while "Line-Scroll" and "Char-Scroll" keep their
// own numbers, 3 and 5.
TEST(MsgDlg, KeptMessageRecordsItsTextAndMode) {
  const THistoryCase cases[] = {
      {"MsgDlg \"v=%v%\",1,\"KeyWait\",\"Slow\",,,,/WIN:2", 0},
      {"MsgDlg \"v=%v%\",1,\"Line-KeyWait\",,,,,/WIN:2", 0},
      {"MsgDlg \"v=%v%\",1,\"Line-Scroll\",\"Fast\",,,,/WIN:2", 3},
      {"MsgDlg \"v=%v%\",1,\"Char-KeyWait\",,,,,/WIN:2", 0},
      {"MsgDlg \"v=%v%\",1,\"Char-Scroll\",,,,,/WIN:2", 5},
  };
  TDirectEngine title(kFastWaits, Block("ValueFlag", "v=42"));
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  for (const auto& c : cases) {
    // Emptied for each case so that the record belongs to this line and sits at index 0.
    engine.WindowHistory[2].clear();
    engine.MsgDlg(c.line);
    ASSERT_EQ(engine.WindowHistory[2].size(), 1u) << c.line;
    // The expectation is the parsed original with just text and mode replaced. Speed, window and
    // the other options therefore have to survive in the record unchanged.
    player::TCmdMsgDlg expected = player::TCmdCtrl::ParseMsgDlg(c.line);
    // The record holds the expanded text, so a later change of the flag v cannot alter what a
    // replay shows.
    expected.Text = "v=42";
    expected.Mode = c.mode;
    // Compared after parsing, so the record may be written differently from the original line as
    // long as it means the same.
    EXPECT_EQ(player::TCmdCtrl::ParseMsgDlg(engine.WindowHistory[2][0]), expected) << c.line;
  }
  engine.WindowHistory[2].clear();
  engine.MsgDlg("MsgDlg \"not kept\",0,\"KeyWait\",,,,,/WIN:2");
  EXPECT_TRUE(engine.WindowHistory[2].empty());
}

// The record carries the rectangle after correction, not the numbers of the command: 30,40,30,10
// becomes 30,40 and the image's last column and row.
TEST(MsgDlg, KeptMessageRecordsTheRectangleAsUsed) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  engine.MsgDlg("MsgDlg \"k\",1,\"None\",,,,,\"/POS:30,40,30,10\",/WIN:1");
  ASSERT_EQ(engine.WindowHistory[1].size(), 1u);
  // A copy, not a reference: the record is replayed below as a command with the keep flag, which
  // may add to this same history and move its strings.
  const std::string kept = engine.WindowHistory[1][0];
  const player::TPosRect rect = player::TCmdCtrl::PosRect(player::TCmdCtrl::ParseMsgDlg(kept).Options);
  EXPECT_EQ(rect, (player::TPosRect{30, 40, engine.Windows[1]->ImageWidth - 1,
                            engine.Windows[1]->ImageHeight - 1}));
  // Replaying the record writes into the same rectangle.
  engine.MsgDlg(kept);
  EXPECT_EQ(engine.MessageOut->AreaLeft, 30);
  EXPECT_EQ(engine.MessageOut->AreaTop, 40);
}

// For a message of several pages just the part still on the screen at the end is recorded, so a
// replay does not run through the earlier pages.
TEST(MsgDlg, KeptMessageLongerThanTheWindowRecordsItsLastPage) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  // '#' breaks the line, so this is six lines in a rectangle 45 pixels high.
  const std::string text = "LINE1#LINE2#LINE3#LINE4#LINE5#LAST";
  // About two lines fit; autoplay ends the page waits.
  engine.MsgDlg("MsgDlg \"" + text + "\",1,\"KeyWait\",,,,,\"/POS:0,0,300,45\",/WIN:1");
  const int32_t rest = engine.MessageOut->RestPosition;
  // More than 1 means that the text really was split into pages; otherwise the checks below would
  // prove nothing.
  ASSERT_GT(rest, 1);
  ASSERT_EQ(engine.WindowHistory[1].size(), 1u);
  const player::TCmdMsgDlg kept = player::TCmdCtrl::ParseMsgDlg(engine.WindowHistory[1][0]);
  // RestPosition counts from 1, hence the minus 1. If the last page began at LINE5, it would be
  // 25, and substr(24) would give "LINE5#LAST".
  EXPECT_EQ(kept.Text, text.substr(static_cast<size_t>(rest - 1)));
  EXPECT_TRUE(kept.Text.ends_with("LAST"));
  EXPECT_LT(kept.Text.size(), text.size());
  EXPECT_EQ(kept.Mode, 0);
}

TEST(MsgDlg, RedrawsTheClickableAreasAfterTheMessage) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  // Set directly on the engine instead of through the settings. It must precede SelectDlg, which
  // makes the areas' images according to it.
  engine.SelectChange = true;
  engine.SelectDlg("SelectDlg \"CHOICE\",\"$p$\",\"/POS:0,0,200,0\",/COLOR:0,/SIZE:32");
  // A snapshot of the window with the choice drawn, taken before the message disturbs it.
  const platform::TBitmap before = ReadSurface(title.Image(0));
  // A message elsewhere repaints the window from its screen canvas; the
  // area's picture comes back.
  engine.MsgDlg("MsgDlg \"m\",0,\"None\",,,,,\"/POS:300,300,400,400\",/COLOR:0");
  const platform::TBitmap after = ReadSurface(title.Image(0));
  // Ensures that the choice was visible at first; without this, the comparison below would also
  // hold for 0 and 0.
  EXPECT_GT(CountPixels(before, 0, 0, 200, 40, IsDark), 20);
  EXPECT_EQ(CountPixels(after, 0, 0, 200, 40, IsDark), CountPixels(before, 0, 0, 200, 40, IsDark));
}

// SelectDlg.

TEST(SelectDlg, EachChoiceBecomesAnAreaThatJumpsToItsPage) {
  TDirectEngine title({}, Block("ValueFlag", "n=3"));
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  engine.CurrentBook = "BookA";
  engine.WaitState = player::wsBusy;
  // The list of choices ends at the first target that does not begin with '$'. "#Stop#" is one, so
  // "y" after it is not offered although its own target is well formed.
  engine.SelectDlg(platform::Sj("SelectDlg \"北へ\",\"$North$\",\"南へ%n%\",\"$South$\",\"x\",\"#Stop#\","
                      "\"y\",\"$Never$\",\"/POS:20,30,300,0\",/WIN:2"));
  EXPECT_EQ(engine.WaitState, player::wsClickWait);
  player::TDisplayWindow& window = *engine.Windows[2];
  EXPECT_TRUE(window.SelectionActive);
  // GetLastArea gives the highest index, so two choices give 1. With no areas it gives -1, as
  // after the click below.
  ASSERT_EQ(window.GetLastArea(), 1);
  const char* pages[] = {"North", "South"};
  int32_t top = 30;
  for (int32_t k = 0; k <= 1; ++k) {
    player::TCmdClickAble area;
    ASSERT_TRUE(window.GetArea(k, area));
    EXPECT_EQ(area.Book, "BookA");
    EXPECT_EQ(area.Page, pages[k]);
    EXPECT_EQ(area.Picture, "");
    EXPECT_EQ(area.ImageCount, 0);
    EXPECT_FALSE(area.ClearAll);
    EXPECT_TRUE(area.ShowCursor);
    EXPECT_FALSE(area.Call);
    EXPECT_EQ(area.Options.Win, 2);
    EXPECT_EQ(area.Options.PosLeft, 20);
    EXPECT_EQ(area.Options.PosRight, 300);
    // The first area begins at 30, the top in /POS, and the next one where the previous ended.
    // PosBottom is therefore the first row below an area, not its last row.
    EXPECT_EQ(area.Options.PosTop, top);
    // The bottom 0 in /POS sets no limit on the areas; their height comes from the text.
    EXPECT_GT(area.Options.PosBottom, top + 8);
    top = area.Options.PosBottom;
  }
  const auto events = title.Events();
  ASSERT_FALSE(events.empty());
  // The trace lists text and page in pairs, with the flag already expanded and without the choices
  // after "#Stop#".
  EXPECT_EQ(events.back(), (TTraceEvent{"SELECT", "北へ", "North", "南へ3", "South"}));

  // A click on the second choice jumps and removes the choices.
  player::TCmdClickAble second;
  window.GetArea(1, second);
  // Column 25 lies within 20 to 300 and the row is halfway down the second area, so the click
  // cannot fall to the first one.
  window.imgScreenMouseDown(1, 25, (second.Options.PosTop + second.Options.PosBottom) / 2);
  EXPECT_EQ(engine.CurrentBook, "BookA");
  EXPECT_EQ(engine.CurrentPage, "South");
  // The jump starts at the top of the page, and wsReady lets the engine go on from there.
  EXPECT_EQ(engine.NextLine, 0);
  EXPECT_EQ(engine.WaitState, player::wsReady);
  EXPECT_EQ(window.GetLastArea(), -1);
  EXPECT_FALSE(window.SelectionActive);
}

// 21 choices with indices 0 to 20 are given; the last area has index 19, so the one too many is
// left out without an error.
TEST(SelectDlg, ShowsAtMostTwentyChoices) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  std::string line = "SelectDlg ";
  for (int i = 0; i < 21; ++i) line += "\"c" + std::to_string(i) + "\",\"$p" + std::to_string(i) + "$\",";
  // At this size 21 lines need far less than the window's 480 rows, so the limit seen is the count
  // and not the height.
  line += "/SIZE:8";
  title.Engine().SelectDlg(line);
  EXPECT_EQ(title.Engine().Windows[0]->GetLastArea(), 19);
}

// The first and the last character come off, whatever the last one is: "$x表" gives "x", with the
// double-byte character removed whole. "$$" gives an empty name but still counts as a choice.
TEST(SelectDlg, PageNameIsTheTextInsideTheTarget) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  title.Engine().SelectDlg(platform::Sj("SelectDlg \"a\",\"$次の頁$\",\"b\",\"$$\",\"c\",\"$x表\""));
  player::TDisplayWindow& window = *title.Engine().Windows[0];
  ASSERT_EQ(window.GetLastArea(), 2);
  const std::string expected[] = {platform::Sj("次の頁"), "", "x"};
  for (int32_t k = 0; k <= 2; ++k) {
    player::TCmdClickAble area;
    window.GetArea(k, area);
    EXPECT_EQ(area.Page, expected[k]) << k;
  }
}

TEST(SelectDlg, ClearsEarlierAreasAndEarlierText) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  // Three lines at the left edge, which the second command must remove completely, areas as well
  // as letters.
  engine.SelectDlg("SelectDlg \"OLD1\",\"$a$\",\"OLD2\",\"$b$\",\"OLD3\",\"$c$\",/COLOR:0,/SIZE:32");
  ASSERT_EQ(engine.Windows[0]->GetLastArea(), 2);
  engine.SelectDlg("SelectDlg \"N\",\"$d$\",\"/POS:400,0,600,0\",/COLOR:0,/SIZE:32");
  // Numbering starts again at 0; had the old areas stayed, the last index would be 3.
  EXPECT_EQ(engine.Windows[0]->GetLastArea(), 0);
  // The new choice starts at column 400, so dark pixels in this region could only be remains of
  // the old ones.
  EXPECT_EQ(CountPixels(ReadSurface(title.Image(0)), 0, 0, 300, 200, IsDark), 0);
}

// "Page" without '$' is no choice. With no area to click and no time limit a wait could never end,
// so the engine stays ready.
TEST(SelectDlg, WithoutAnyChoiceWaitsOnlyWhenSomethingCanEndTheWait) {
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  engine.SelectDlg("SelectDlg \"a\",\"Page\"");
  EXPECT_EQ(engine.WaitState, player::wsReady);
  // The target is valid here, but the window number is not, so again no area comes into being.
  engine.SelectDlg("SelectDlg \"a\",\"$p$\",/WIN:7");
  EXPECT_EQ(engine.WaitState, player::wsReady);
  engine.SelectDlg("SelectDlg \"a\",\"Page\",/TIME:5");
  EXPECT_EQ(engine.WaitState, player::wsClickWait);
  // The state is already wsClickWait from the call before; without this reset the next check would
  // pass even if /TIMEHIDE did nothing.
  engine.WaitState = player::wsBusy;
  engine.SelectDlg("SelectDlg \"a\",\"Page\",/TIMEHIDE:2");
  EXPECT_EQ(engine.WaitState, player::wsClickWait);
  // An area in another window can end it.
  engine.SelectDlg("SelectDlg \"a\",\"$p$\",/WIN:3");
  engine.WaitState = player::wsBusy;
  engine.SelectDlg("SelectDlg \"a\",\"Page\"");
  EXPECT_EQ(engine.WaitState, player::wsClickWait);
}

// One colour channel of a 0xRRGGBB pixel: shift 16 is red, 8 green, 0 blue. For 0x4080C0 and shift
// 8 the result is 0x80.
uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

TEST(SelectDlg, HighlightShowsABoxInTheTextColourWithTheLettersInTheBackground) {
  TDirectEngine title("SelectChange=1");
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  ASSERT_TRUE(engine.SelectChange);
  // A grey background picture on the screen canvas.
  engine.CanvasCtrl->GetScreenDC(0).Fill(0x40, 0x80, 0xC0);
  constexpr uint32_t kBackground = 0x4080C0;
  // /COLOR has red in its lowest byte, so 255 is pure red and appears as 0xFF0000 in the pixels
  // read back.
  engine.SelectDlg("SelectDlg \"WM\",\"$p$\",\"/POS:10,10,300,0\",/COLOR:255,/SIZE:32");
  player::TDisplayWindow& window = *engine.Windows[0];
  player::TCmdClickAble area;
  ASSERT_TRUE(window.GetArea(0, area));
  // Image 1 is the normal state and image 2 the highlighted one; DrawArea below is given these
  // numbers.
  EXPECT_EQ(area.ImageCount, 2);
  // PosBottom is one row below the area, while CountPixels includes its last row and column, hence
  // the minus 1.
  const int top = area.Options.PosTop, bottom = area.Options.PosBottom - 1;
  // Measured after SelectDlg, as it depends on the font that the command left set on the image.
  const int textWidth = title.Image(0).TextWidth("WM");
  const auto drawn = ReadSurface(title.Image(0));

  ASSERT_TRUE(window.DrawArea(0, 2, false));
  const auto lit = ReadSurface(title.Image(0));
  const int inBox = (textWidth) * (bottom - top + 1);
  const int red = CountPixels(lit, 10, top, 10 + textWidth - 1, bottom,
                              [](uint32_t p) { return p == 0xFF0000; });
  const int background = CountPixels(lit, 10, top, 10 + textWidth - 1, bottom,
                                     [](uint32_t p) { return p == kBackground; });
  EXPECT_GT(red, inBox / 3);      // the box
  EXPECT_GT(background, 10);      // the letters
  // Every pixel of the box lies between the two colours, channel by channel.
  const int mixed = CountPixels(lit, 10, top, 10 + textWidth - 1, bottom, [](uint32_t p) {
    // Smoothed letter edges mix red with the background, so red lies between 0x40 and 0xFF, green
    // between 0 and 0x80, blue between 0 and 0xC0. A pixel outside these ranges would come from
    // some third colour.
    return Channel(p, 16) >= 0x40 && Channel(p, 8) <= 0x80 && Channel(p, 0) <= 0xC0;
  });
  EXPECT_EQ(mixed, inBox);
  // Right of the text the background stays.
  EXPECT_EQ(CountPixels(lit, 10 + textWidth + 1, top, 299, bottom,
                        [](uint32_t p) { return p == kBackground; }),
            (299 - (10 + textWidth + 1) + 1) * (bottom - top + 1));

  // The normal state is the choice as drawn: red letters on the background.
  ASSERT_TRUE(window.DrawArea(0, 1, false));
  const auto normal = ReadSurface(title.Image(0));
  // Both counters run over the whole area up to column 299, beyond the text too, so that going
  // back to the normal state must restore every pixel.
  int same = 0, total = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = 10; x < 300; ++x, ++total) same += normal.Row(y)[x] == drawn.Row(y)[x];
  EXPECT_EQ(same, total);
  EXPECT_GT(CountPixels(normal, 10, top, 10 + textWidth - 1, bottom,
                        [](uint32_t p) { return p == kBackground; }),
            inBox / 3);
}

TEST(SelectDlg, WithoutSelectChangeTheAreasHaveNoImage) {
  TDirectEngine title("SelectChange=0");
  ASSERT_TRUE(title.Created());
  title.Engine().SelectDlg("SelectDlg \"a\",\"$p$\"");
  player::TCmdClickAble area;
  ASSERT_TRUE(title.Engine().Windows[0]->GetArea(0, area));
  EXPECT_EQ(area.ImageCount, 0);
  // The area itself exists and can be clicked; with no image there is nothing to draw, and
  // DrawArea reports that by returning false.
  EXPECT_FALSE(title.Engine().Windows[0]->DrawArea(0, 2, false));
}

// A font size and the distance in pixels by which the shadow must extend the text.
struct TShadowCase {
  int size;
  int offset;
};

// The box of the pixels that are not white: left, top, right, bottom.
std::array<int, 4> InkBox(const platform::TBitmap& image) {
  // Starts inside out, so the first inked pixel sets all four sides. An image without ink keeps
  // right at -1, below left, which the caller checks for.
  std::array<int, 4> box{image.Width, image.Height, -1, -1};
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x)
      if (!IsWhite(image.Row(y)[x] & 0xFFFFFF)) {
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
  return box;
}

TEST(SelectDlg, ShadowLiesBelowRightByTheSizesOffset) {
  // The offsets fit size / 24 + 1 in whole numbers, with 4 as the limit: 47 gives 2, 48 gives 3,
  // and 96 would give 5 but stays at 4.
  const TShadowCase cases[] = {{16, 1}, {24, 2}, {47, 2}, {48, 3}, {72, 4}, {96, 4}};
  TDirectEngine title;
  ASSERT_TRUE(title.Created());
  player::TfrmMain& engine = title.Engine();
  for (const auto& c : cases) {
    const std::string line =
        "SelectDlg \"Ij\",\"$p$\",\"/POS:50,50,600,0\",/COLOR:0,/SIZE:" + std::to_string(c.size);
    // The same line is drawn without and then with a shadow. SelectDlg clears the earlier text
    // each time, so each box measures a single drawing.
    engine.Windows[0]->FontTypeShadow = false;
    engine.SelectDlg(line);
    const auto plain = InkBox(ReadSurface(title.Image(0)));
    engine.Windows[0]->FontTypeShadow = true;
    engine.Windows[0]->FontTypeShadowColor = 0xFF0000;
    engine.SelectDlg(line);
    const auto shadowed = InkBox(ReadSurface(title.Image(0)));
    // Fails when nothing was drawn, in which case the differences below would mean nothing.
    ASSERT_GE(plain[2], plain[0]) << c.size;
    // Left and top must not move: the letters stay in place and the shadow adds to the right and
    // the bottom alone.
    EXPECT_EQ(shadowed[0], plain[0]) << c.size;
    EXPECT_EQ(shadowed[1], plain[1]) << c.size;
    EXPECT_EQ(shadowed[2] - plain[2], c.offset) << c.size;
    EXPECT_EQ(shadowed[3] - plain[3], c.offset) << c.size;
  }
}

}  // namespace
}  // namespace tavlo::test
