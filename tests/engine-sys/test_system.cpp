// The System command, the call stack and the menu actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/EngineHarness.h"
#include "platform/Trace.h"
#include "player/resources/ca_ctrl.h"

namespace tavlo::test {
namespace {

using Strings = std::vector<std::string>;

// Positions are written as book/page:line with lines counted from 0; tests append the line number
// to this prefix.
const std::string kStart = "スタートブック/スタートページ:";

// Copies the bytes into a std::string without converting them; the box texts it is compared with
// are UTF-8 too.
std::string Utf8(const char* utf8) { return utf8; }

TEST(ExecSystem, CallsNestAndReturnInReverseOrder) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("System Call,スタートブック,A\n"
                                       "Check back\n",
                                       Page("A", "System Call,スタートブック,B\n"
                                                 "Check backInA\n"
                                                 "System Return\n") +
                                           Page("B", "Check inB\nsystem return\n")));
  const TEngineRun run = title.Run();
  const std::string a = "スタートブック/A:", b = "スタートブック/B:";
  EXPECT_EQ(run.Positions(),
            (Strings{kStart + "0", a + "0", b + "0", b + "1", a + "1", a + "2", kStart + "1"}));
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  EXPECT_EQ(run.EndReason(), "page-end");
}

// The page is reached by PageJump, which leaves no return point. The Return therefore finds an
// empty stack, shows the warning, and the script goes on with the line below it.
TEST(ExecSystem, ReturnWithoutCallWarnsAndGoesOn) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("PageJump スタートブック,二,0\n", Page("二", "System Return\nCheck next\n")));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Boxes(),
            Strings{Utf8("warning スタックアンダーフローです。\nサブルーチンコールが行われていないのに\n"
                         "復帰しようとしました。")});
  EXPECT_EQ(run.Held("Check next"), true);
}

TEST(ExecSystem, ClickableAreaCallReturnsAfterTheWaitingCommand) {
  TEngineHarness title;
  title.WriteScript(Head() +
                    StartPage("ClickAble スタートブック,sub,,0,0,1,1,\"/POS:0,0,50,50\",\"/WIN:0\"\n"
                              "MouseClick 1\n"
                              "Check back\n",
                              Page("sub", "ClickAbleClear \"/WIN:0\"\nSystem Return\n")));
  TRunOptions options;
  options.AutoplayMs = 0;
  const TEngineRun run = title.Run(options);
  const std::string sub = "スタートブック/sub:";
  EXPECT_EQ(run.Positions(), (Strings{kStart + "0", kStart + "1", sub + "0", sub + "1", kStart + "2"}));
}

TEST(ExecSystem, SingleVariablesGoToTheFileAtOnce) {
  TEngineHarness title;
  // The starting values differ from the expected results, so each load has to change something. A
  // save without a key uses the variable's name, as for v, while s goes under "key2". Loading an
  // absent key gives 0 or an empty text: w drops from 5 to 0 and t from "q" to empty.
  title.WriteScript(Head() + Block("ValueFlag", "v=42\nw=5\nx=0") + Block("StringFlag", "s=abc\nu=zz\nt=q") +
                    StartPage("System ValDataSave,v\n"
                              "System StrDataSave,s,key2\n"
                              "System ValDataLoad,x,v\n"
                              "Check x42,\"/IF:%x%==42\"\n"
                              "System ValDataLoad,w,nokey\n"
                              "Check w0,\"/IF:%w%==0\"\n"
                              "System StrDataLoad,u,key2\n"
                              "Check uabc,\"/IFS:%u%==abc\"\n"
                              "System StrDataLoad,t,nokey\n"));
  TRunOptions options;
  // The file right after the first line ran.
  const std::string savePath = title.PathOf("title.sav");
  // The angle brackets make an empty value visible in the trace as "<>".
  options.OnEnded = [](player::TfrmMain& engine) {
    platform::Trace::Event({"STATE", "t", "<" + engine.Variables.GetString("t") + ">"});
  };
  options.OnIdle = [savePath](player::TfrmMain& engine) {
    if (engine.NextLine == 1 && engine.WaitState == player::wsReady)
      platform::Trace::Event({"FILE", std::filesystem::exists(savePath) ? "exists" : "missing"});
  };
  const TEngineRun run = title.Run(options);
  ASSERT_FALSE(run.OfKind("FILE").empty());
  EXPECT_EQ(run.OfKind("FILE")[0][1], "exists");
  ASSERT_EQ(run.OfKind("STATE").size(), 1u);
  EXPECT_EQ(run.OfKind("STATE")[0], (TTraceEvent{"STATE", "t", "<>"}));
  for (const char* check : {"Check x42", "Check w0", "Check uabc"})
    EXPECT_EQ(run.Held(check), true) << check;
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();

  const std::string expected =
      "<Head=\"Tavlo\">\r\n// \r\nFileType=TVL21SAVE\r\n<Head End>\r\n"
      "<Head=\"ValueFlag\">\r\n// \r\nv=42\r\n<Head End>\r\n"
      "<Head=\"StringFlag\">\r\n// \r\nkey2=abc\r\n<Head End>\r\n";
  // Only the two saved keys are in the file; the loads of absent keys have added nothing.
  EXPECT_EQ(ReadBytes(savePath), expected);
}

TEST(ExecSystem, MenuCtrlExitInLowerCaseEndsThePlayer) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("system menuctrl,exit\nCheck notreached\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Positions(), Strings{kStart + "0"});
  EXPECT_EQ(run.EndReason(), "exit");
}

TEST(ExecSystem, UnknownMenuWordsAndSetupDoNothing) {
  TEngineHarness title;
  // An unknown menu word, SETUP and an unknown System word are each passed over without a box, and
  // the script reaches its last line.
  title.WriteScript(Head() + StartPage("System MenuCtrl,Nothing\nSystem MenuCtrl,SETUP\nSystem Bogus,x\nCheck end\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Held("Check end"), true);
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
}

TEST(ExecSystem, DocumentMissingWarnsAndPresentOpens) {
  struct TCase {
    bool present;
    Strings boxes;
  } cases[] = {{false, {Utf8("warning ドキュメントファイルが見つかりません")}}, {true, {}}};
  for (const TCase& c : cases) {
    TEngineHarness title;
    if (c.present) title.WriteFile("readme.txt", "text");
    title.WriteScript(Head("Document=readme.txt") + StartPage("System MenuCtrl,document\nCheck end\n"));
    TRunOptions options;
    // The opener writes its argument and working folder.
    title.WriteFile("opener.sh", "#!/bin/sh\necho \"$1|$(pwd)\" > \"$(dirname \"$1\")/opened.txt\"\n");
    // The script has to be executable before TAVLO_OPENER can name it as the program to start.
    std::filesystem::permissions(title.PathOf("opener.sh"), std::filesystem::perms::owner_all);
    options.Env = {{"TAVLO_OPENER", title.PathOf("opener.sh")}};
    const TEngineRun run = title.Run(options);
    EXPECT_EQ(run.Boxes(), c.boxes);
    EXPECT_EQ(run.Held("Check end"), true);
    if (!c.present) continue;
    const std::string opened = title.PathOf("opened.txt");
    // The opener is a process of its own and may finish after the player, so its output is awaited
    // for up to 200 * 10 ms, about two seconds.
    for (int i = 0; i < 200 && !std::filesystem::exists(opened); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The document's own folder is the working folder.
    const std::string text = ReadBytes(opened);
    // The opener writes argument and folder with a bar between them. Without a bar the substr
    // calls below would be meaningless, so the test stops.
    const size_t bar = text.find('|');
    ASSERT_NE(bar, std::string::npos) << text;
    EXPECT_EQ(std::filesystem::path(text.substr(0, bar)).filename(), "readme.txt");
    // canonical() resolves symbolic links, so that both sides spell the folder the same way. The
    // line break comes from echo.
    EXPECT_EQ(text.substr(bar + 1), std::filesystem::canonical(title.Folder()).string() + "\n");
  }
}

TEST(ExecSystem, ConfigCancelledUnattendedKeepsTheSettings) {
  TEngineHarness title;
  title.WriteScript(Head() + StartPage("System MenuCtrl,Config\nSystem MenuCtrl,Version\nCheck end\n"));
  TRunOptions options;
  // Music off, display change on and an odd font name are set before the Config dialog appears.
  // UseSound is left alone and is expected as "1". If cancelling wrote the dialog's fields back or
  // reset them, the traced values would differ.
  options.OnCreated = [](player::TfrmMain& engine) {
    engine.AccessControl->UseMusic = false;
    engine.AccessControl->DisplayChange = true;
    engine.DefaultFont = "SomeFont";
  };
  options.OnEnded = [](player::TfrmMain& engine) {
    platform::Trace::Event({"STATE", engine.AccessControl->UseMusic ? "1" : "0",
                            engine.AccessControl->UseSound ? "1" : "0",
                            engine.AccessControl->DisplayChange ? "1" : "0", engine.DefaultFont});
  };
  const TEngineRun run = title.Run(options);
  EXPECT_EQ(run.Held("Check end"), true);
  ASSERT_EQ(run.OfKind("STATE").size(), 1u);
  EXPECT_EQ(run.OfKind("STATE")[0], (TTraceEvent{"STATE", "0", "1", "1", "SomeFont"}));
}

TEST(ExecSystem, PopupEnablingFollowsWaitStateAndCountDown) {
  struct TCase {
    // Waiting for a key enables all three entries, and a message allows only saving. The other
    // states allow none, and a running countdown switches everything off, even in the two states
    // that otherwise permit something.
    int32_t waitState;
    bool timerActive;
    bool save, load, setup;
  } cases[] = {
      {player::wsKeyWait, false, true, true, true},    {player::wsMessage, false, true, false, false},
      {player::wsClickWait, false, false, false, false}, {player::wsReady, false, false, false, false},
      {player::wsBusy, false, false, false, false},    {player::wsEnded, false, false, false, false},
      {player::wsKeyWait, true, false, false, false},  {player::wsMessage, true, false, false, false},
  };
  // One engine serves all cases, which works because each case sets both fields that the enabling
  // depends on.
  player::TfrmMain engine(player::MakeQtPlayerServices(), player::TPlayerOptions{});
  for (const TCase& c : cases) {
    engine.WaitState = c.waitState;
    engine.TimerActive = c.timerActive;
    const player::TMenuState state = engine.MenuStateForPopup();
    EXPECT_EQ(state.SaveEnabled, c.save) << c.waitState << " " << c.timerActive;
    EXPECT_EQ(state.LoadEnabled, c.load) << c.waitState << " " << c.timerActive;
    EXPECT_EQ(state.SetupEnabled, c.setup) << c.waitState << " " << c.timerActive;
  }
  // Document and Help get opposite values, so a mix-up of the two flags would show.
  for (const bool on : {false, true}) {
    engine.DocumentAvailable = on;
    engine.HelpAvailable = !on;
    const player::TMenuState state = engine.MenuStateForPopup();
    EXPECT_EQ(state.DocumentVisible, on);
    EXPECT_EQ(state.HelpVisible, !on);
  }
}

}  // namespace
}  // namespace tavlo::test
