// Save data through the whole engine: the save file's exact text, a load
// in a later run, the label, re-saves, line breaks in texts and a save file
// that cannot be written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/EngineHarness.h"
#include "tests/support/BoxRecorder.h"
#include "player/windows/SaveSelect.h"
#include "platform/Trace.h"
#include "platform/qt/QtText.h"
#include "player/script/Tvs_ctrl.h"
#include "player/windows/Window.h"

namespace tavlo::test {
namespace {

using Strings = std::vector<std::string>;

// CP932 lines -> the file text with CR LF line ends.
std::string FileText(const Strings& lines) {
  // Each line gets its own CR LF, the last one too, so {"a", "b"} becomes "a\r\nb\r\n" and an
  // empty list gives an empty text. The byte comparison with the save file relies on that final
  // line end.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Callers pass CP932 bytes, but the trace gives the text back as UTF-8. Tests therefore compare
// the field with a UTF-8 literal or turn it back with Utf8ToCp932 first.
void TraceText(const char* name, const std::string& cp932) {
  platform::Trace::Event({"STATE", name, cp932});
}

// One title saves slot "slotA" from inside a called page.
std::string SavingScript() {
  return Head() + Block("ValueFlag", "a=7\nb=-3") + Block("StringFlag", "s=x=y\nt=") +
         StartPage(
             "Music scale.mid,3\n"
             "Graphic a.bmp,0,0,0,1,None,0,0,0\n"
             "Graphic a.bmp,0,0,0,1,None,0,0,0\n"
             "Graphic a.bmp,5,5,1,1,None,0,0,0,\"/POS:0,0,20,20\"\n"
             "MsgDlg \"hello\",1,\"None\",\"Normal\",0,0,1,\"/WIN:1\"\n"
             "ClickAble スタートブック,p2,,0,0,1,1,\"/POS:10,20,30,40\",\"/WIN:3\"\n"
             "WindowShow 1,\"/WIN:1\"\n"
             "WindowShow 0,\"/WIN:2\"\n"
             "WindowShow 0,\"/WIN:3\"\n"
             "WindowShow 1,\"/WIN:4\"\n"
             "WindowShow 0,\"/WIN:5\"\n"
             "System SaveNameSet,\"ラベル%a%\"\n"
             "System Call,スタートブック,サブ\n"
             "Check after\n",
             Page("サブ", "System AllDataSave,slotA\nSystem Return\n"));
}

// The expected save file around the two window pages whose lines the
// executors wrote (MainWindow, MessageWindow).
Strings SavedFile(const Strings& mainWindow, const Strings& messageWindow) {
  Strings lines = {
    "<Head=\"Tavlo\">",
    "// ",
    "FileType=TVL21SAVE",
    "<Head End>",
    "<Book=\"slotA\">",
    "<Page=\"最初のページ\">",
    "// ",
    "<Page End>",
    "<Page=\"MainWindow\">",
    "@main",
    "<Page End>",
    "<Page=\"MessageWindow\">",
    "@message",
    "<Page End>",
    "<Page=\"SelectWindow\">",
    "<Page End>",
    "<Page=\"UserWindow1\">",
    "<Page End>",
    "<Page=\"UserWindow2\">",
    "<Page End>",
    "<Page=\"UserWindow3\">",
    "<Page End>",
    "<Page=\"SettingList\">",
    "WindowShow 0,\"/WIN:5\"",
    "WindowShow 1,\"/WIN:4\"",
    "WindowShow 0,\"/WIN:3\"",
    "WindowShow 0,\"/WIN:2\"",
    "WindowShow 1,\"/WIN:1\"",
    "Music \"scale.mid\",3,",
    "System \"SaveNameSet\",\"ラベル7\",",
    "PageJump \"スタートブック\",\"サブ\",1,",
    "<Page End>",
    "<Page=\"ValueFlagList\">",
    "a=7",
    "b=-3",
    "<Page End>",
    "<Page=\"StringFlagList\">",
    "s=x=y",
    "t=",
    "<Page End>",
    "<Page=\"StackList\">",
    "PageJump \"スタートブック\",\"スタートページ\",13,",
    "<Page End>",
    "<Page=\"ClickAbleList\">",
    "ClickAble \"スタートブック\",\"p2\",\"\",0,0,1,1,\"/POS:10,20,30,40\",\"/WIN:3\"",
    "<Page End>",
    "<Book End>",
    "<Head=\"SaveList\">",
    "// ",
    "slotA=ラベル7",
    "<Head End>",
  };
  // The literals above are UTF-8 and need Sj to become CP932. The window lines are inserted as
  // they come, since HistoryOf has already converted them and a second conversion would garble
  // them.
  Strings text;
  for (const std::string& line : lines) {
    if (line == "@main") text.insert(text.end(), mainWindow.begin(), mainWindow.end());
    else if (line == "@message") text.insert(text.end(), messageWindow.begin(), messageWindow.end());
    else text.push_back(platform::Sj(line));
  }
  return text;
}

// Only windows 0 and 1 are traced, the two that SavingScript draws or writes into. The window
// index goes into the second field so that HistoryOf can pick the lines apart again, in their
// original order.
void TraceHistories(player::TfrmMain& engine) {
  for (int i = 0; i < 2; ++i)
    for (const std::string& line : engine.WindowHistory[i])
      platform::Trace::Event({"HISTORY", std::to_string(i), line});
}

// Collects the lines that TraceHistories recorded for one window, with the index given as text
// such as "0". They are converted back to CP932, the encoding of the save file. A window without
// events gives an empty list.
Strings HistoryOf(const TEngineRun& run, const char* window) {
  Strings lines;
  for (const auto& e : run.OfKind("HISTORY"))
    if (e[1] == window) lines.push_back(platform::Utf8ToCp932(e[2]));
  return lines;
}

// rfind with start position 0 can match only at the very beginning, so the rest of a long text is
// not searched. An empty prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Runs the saving script once and compares the file byte by byte. The window pages are checked by
// prefix first, then used as part of the expected file, because the executors add options to those
// lines that the test does not spell out.
TEST(SaveData, SaveFileHoldsTheSlotLineByLine) {
  TEngineHarness title;
  title.CopyTestData("midi/test-c-major-scale.mid", "scale.mid");
  title.CopyTestData("bmp/rgb24.bmp", "a.bmp");
  title.WriteScript(SavingScript());
  TRunOptions options;
  // The hook runs when the script has ended, after the save in サブ. The traced histories are
  // therefore the shortened ones, with two pictures left of the three drawn.
  options.OnEnded = TraceHistories;  // as the save compacted them
  const TEngineRun run = title.Run(options);

  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  EXPECT_EQ(run.Held("Check after"), true);  // the Return came back after the Call
  ASSERT_EQ(run.OfKind("SAVE").size(), 1u);
  EXPECT_EQ(run.OfKind("SAVE")[0], (TTraceEvent{"SAVE", "slotA"}));
  // Of the two opaque pictures only the second is left, the keyed one stays.
  const Strings mainWindow = HistoryOf(run, "0");
  const Strings messageWindow = HistoryOf(run, "1");
  // The sizes are asserted, not just expected, because the next lines index into the lists.
  ASSERT_EQ(mainWindow.size(), 2u);
  EXPECT_TRUE(StartsWith(mainWindow[0], "Graphic \"a.bmp\",0,0,0,1,")) << mainWindow[0];
  EXPECT_TRUE(StartsWith(mainWindow[1], "Graphic \"a.bmp\",5,5,1,1,")) << mainWindow[1];
  ASSERT_EQ(messageWindow.size(), 1u);
  EXPECT_TRUE(StartsWith(messageWindow[0], "MsgDlg \"hello\",1,\"None\",")) << messageWindow[0];
  // This one comparison covers heads, page order, settings, variables, call stack, areas and line
  // ends together.
  EXPECT_EQ(ReadBytes(title.PathOf("title.sav")), FileText(SavedFile(mainWindow, messageWindow)));
}

// Uses one title folder for two runs: the first writes title.sav, the second gets a new script and
// reads that file. The script keeps the book and page names, since the saved jump and the saved
// return point refer to them.
TEST(SaveData, LoadInALaterRunRestoresTheState) {
  TEngineHarness title;
  title.CopyTestData("midi/test-c-major-scale.mid", "scale.mid");
  title.CopyTestData("bmp/rgb24.bmp", "a.bmp");
  title.WriteScript(SavingScript());
  TRunOptions saving;
  saving.OnEnded = TraceHistories;
  const TEngineRun saved = title.Run(saving);
  ASSERT_EQ(saved.ExitStatus, 0);

  // Same variables, other values; the saved position is サブ line 1, whose
  // Return needs the restored call stack to reach "Check after" (line 13).
  std::string lines = "System AllDataLoad,slotA\n";
  for (int i = 1; i < 13; ++i) lines += "Check filler" + std::to_string(i) + "\n";
  lines += "Check after\n";
  title.WriteScript(Head() + Block("ValueFlag", "a=0\nb=0") + Block("StringFlag", "s=\nt=zz") +
                    StartPage(lines, Page("サブ", "Check wrong\nCheck resumed\nSystem Return\n")));
  TRunOptions options;
  // Runs at the end of the second run and traces each part of the state that the load should have
  // brought back. The order of these events is the order of the expected list below.
  options.OnEnded = [](player::TfrmMain& engine) {
    platform::Trace::Event({"STATE", "a", std::to_string(engine.Variables.GetValue("a"))});
    platform::Trace::Event({"STATE", "b", std::to_string(engine.Variables.GetValue("b"))});
    TraceText("s", engine.Variables.GetString("s"));
    TraceText("t", engine.Variables.GetString("t"));
    TraceText("SaveName", engine.SaveName);
    TraceText("MusicName", engine.MusicName);
    platform::Trace::Event({"STATE", "MusicPlaysLeft", std::to_string(engine.MusicPlaysLeft)});
    // One digit per window from 1 upwards, window 0 left out. The script shows windows 1 and 4 and
    // hides 2, 3 and 5, which gives "10010".
    std::string visible;
    for (int i = 1; i < player::kWindowCount; ++i) visible += engine.Windows[i]->Visible() ? '1' : '0';
    platform::Trace::Event({"STATE", "visible", visible});
    player::TCmdClickAble area;
    // GetLastArea() == 0 means that index 0 is the last one in use, so a replay that added the
    // area twice would trace "none". PosRight is the third /POS number, 30 in 10,20,30,40.
    const bool hasArea = engine.Windows[3]->GetLastArea() == 0 && engine.Windows[3]->GetArea(0, area);
    TraceText("area", hasArea ? area.Page + "/" + std::to_string(area.Options.PosRight) : "none");
    TraceHistories(engine);
  };
  const TEngineRun run = title.Run(options);

  const std::string start = "スタートブック/スタートページ:";
  EXPECT_EQ(run.Positions(), (Strings{start + "0", "スタートブック/サブ:1", "スタートブック/サブ:2",
                                      start + "13"}));
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  EXPECT_EQ(run.OfKind("LOAD").size(), 1u);
  Strings state;
  // An event without a third field counts as an empty value, so "t=" compares equal either way.
  for (const auto& e : run.OfKind("STATE")) state.push_back(e[1] + "=" + (e.size() > 2 ? e[2] : ""));
  EXPECT_EQ(state, (Strings{"a=7", "b=-3", "s=x=y", "t=", "SaveName=ラベル7", "MusicName=scale.mid",
                            "MusicPlaysLeft=3", "visible=10010", "area=p2/30"}));
  // The replay appended the saved pictures and kept message to the
  // histories, which were empty in this run.
  EXPECT_EQ(HistoryOf(run, "0"), HistoryOf(saved, "0"));
  EXPECT_EQ(HistoryOf(run, "1"), HistoryOf(saved, "1"));
  // Without this check two empty histories would also compare equal above.
  EXPECT_EQ(HistoryOf(run, "0").size(), 2u);
}

// Saves with NextLine at 5 in two wait states. While a message is being shown the stored line is
// 4, so a load shows that message again; while waiting for a key it is 5, and the script goes on
// with the next line.
TEST(SaveData, SavingDuringAMessageResumesAtTheMessageLine) {
  struct TCase {
    int32_t waitState;
    const char* jump;
  } cases[] = {{player::wsMessage, "PageJump \"b\",\"p\",4,"}, {player::wsKeyWait, "PageJump \"b\",\"p\",5,"}};
  for (const TCase& c : cases) {
    TEngineHarness title;
    title.WriteScript(Head() + StartPage("Check x\n"));
    TRunOptions options;
    // The state is set by hand and saved before the script runs. Book "b" and page "p" do not
    // exist in the script, so JumpTo must lead back to the real start page before the run goes on.
    options.OnCreated = [&c](player::TfrmMain& engine) {
      engine.CurrentBook = "b";
      engine.CurrentPage = "p";
      engine.NextLine = 5;
      engine.WaitState = c.waitState;
      engine.SaveState("m");
      engine.JumpTo(platform::Sj("スタートブック"), platform::Sj("スタートページ"));
    };
    title.Run(options);
    player::TTavloFileCtrl doc;
    doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
    // The resume jump is the last line of SettingList, so it is found through the count. An empty
    // or absent page has to stop the test here, because count - 1 would be no valid index.
    const int32_t count = doc.GetPageLineCount("m", "SettingList");
    ASSERT_GT(count, 0);
    EXPECT_EQ(doc.GetPageLine("m", "SettingList", count - 1), c.jump);
    // Without SaveNameSet the label is the page name.
    EXPECT_EQ(doc.ReadHeadValue("SaveList", "m", "?"), "p");
  }
}

TEST(SaveData, ResavingReplacesTheBookAndTheLabel) {
  // A load resumes after the save; the counter n lives in the save file's
  // header, which loads leave alone, so the second pass does not load again.
  TEngineHarness title;
  title.WriteScript(Head() + Block("ValueFlag", "v=1\nn=0") +
                    StartPage("ValueCtrl %v%,1,%v%,1\n"
                              "System AllDataSave,k\n"
                              "System SaveNameSet,二回目\n"
                              "System AllDataSave,k\n"
                              "System ValDataLoad,n\n"
                              "ValueCtrl %n%,1,%n%,1\n"
                              "System ValDataSave,n\n"
                              "ValueCtrl %v%,1,%v%,10\n"
                              "System AllDataLoad,k,\"/IF:%n%==1\"\n"
                              "Check loaded,\"/IF:%v%==12\"\n"
                              "System AllDataLoad,nosuchslot\n"
                              "Check end\n"));
  const TEngineRun run = title.Run();
  EXPECT_EQ(run.Held("Check loaded"), true);
  EXPECT_EQ(run.Held("Check end"), true);
  // The load of "nosuchslot" leaves no LOAD event and no box, and the script simply goes on to
  // "Check end".
  EXPECT_EQ(run.OfKind("LOAD").size(), 1u);
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();

  player::TTavloFileCtrl doc;
  doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
  Strings books;
  doc.ListBooks(books);
  // Two saves under one name leave one book. It holds v=2, the value at the time of the save, and
  // the label set between the two saves.
  EXPECT_EQ(books, Strings{"k"});
  EXPECT_EQ(doc.ReadHeadValue("SaveList", "k", "?"), platform::Sj("二回目"));
  EXPECT_EQ(doc.GetPageLine("k", "ValueFlagList", 0), "v=2");
}

TEST(SaveData, TextWithLineBreaksRoundTripsOnOneLine) {
  TEngineHarness title;
  // The text is stored both as a single variable under "key" and inside slot k. In the first pass
  // s is overwritten and the load must bring it back; in the second, n is 2, so both conditional
  // lines are skipped and u is read from "key".
  title.WriteScript(Head() + Block("ValueFlag", "n=0") + Block("StringFlag", "s=\nu=") +
                    StartPage("System StrDataSave,s,key\n"
                              "System AllDataSave,k\n"
                              "System ValDataLoad,n\n"
                              "ValueCtrl %n%,1,%n%,1\n"
                              "System ValDataSave,n\n"
                              "StringCtrl &s&,\"changed\",\"/IF:%n%==1\"\n"
                              "System AllDataLoad,k,\"/IF:%n%==1\"\n"
                              "System StrDataLoad,u,key\n"));
  // Holds CR LF, a lone LF, a lone CR, the escape byte 0x7F itself and a backslash at the very
  // end. It is set from the hook because a line break in the script block would start a new entry.
  const std::string value = "a\r\nb\nc\rd\x7F" + platform::Sj("ソ") + "\\";  // "ソ" ends in 0x5C
  TRunOptions options;
  options.OnCreated = [&value](player::TfrmMain& engine) { engine.Variables.SetString("s", value); };
  options.OnEnded = [](player::TfrmMain& engine) {
    TraceText("s", engine.Variables.GetString("s"));
    TraceText("u", engine.Variables.GetString("u"));
  };
  const TEngineRun run = title.Run(options);
  const auto state = run.OfKind("STATE");
  ASSERT_EQ(state.size(), 2u);
  // s came back through the slot and u through the single variable, so both ways must return the
  // exact bytes.
  EXPECT_EQ(platform::Utf8ToCp932(state[0][2]), value);
  EXPECT_EQ(platform::Utf8ToCp932(state[1][2]), value);

  // Every line of the file is a line of the document; the value sits on one.
  const std::string bytes = ReadBytes(title.PathOf("title.sav"));
  // CR is stored as 0x7F r, LF as 0x7F n, and 0x7F is doubled. The backslash and the second byte
  // of "ソ" stay as they are, and the real CR LF comes only at the end.
  const std::string stored = "s=a\x7Fr\x7Fn" "b\x7Fn" "c\x7Frd\x7F\x7F" + platform::Sj("ソ") + "\\\r\n";
  EXPECT_NE(bytes.find(stored), std::string::npos);
  EXPECT_NE(bytes.find("key=a\x7Fr\x7Fn"), std::string::npos);
  player::TTavloFileCtrl doc;
  doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
  // One line each for s and u; a raw line break in s would have made more.
  EXPECT_EQ(doc.GetPageLineCount("k", "StringFlagList"), 2);
}

TEST(SaveData, AnySlotNameRoundTripsAndTheFileStaysWellFormed) {
  // The names collide with the file's own syntax: quotes, "=", line breaks, the escape byte, the
  // empty name, and names that are the beginning of others, such as "a", "a/b" and "a/b/c". The
  // positions in the list matter, since values and labels are built from them.
  const Strings names = {"a/b", "a", "a/b/c", "a\\b", "a\r\nb", "\n", "\"q\"", "k=v", "=",
                         "", "x\x7Fs", "\x7F", platform::Sj("ア/ソ"), platform::Sj("ソ") + "/", "SaveData0", "p:1,2"};
  TEngineHarness title;
  title.WriteScript(Head() + Block("ValueFlag", "v=0") + StartPage("Check x\n"));
  TRunOptions options;
  options.OnCreated = [&names](player::TfrmMain& engine) {
    for (int pass = 0; pass < 3; ++pass) {  // every slot saved again and again
      for (size_t i = 0; i < names.size(); ++i) {
        // The value tells slot and pass apart: slot 3 gets 3, then 103, then 203. Only the values
        // of the last pass, 200 + i, may come back.
        engine.Variables.SetValue("v", static_cast<int32_t>(i) + 100 * pass);
        engine.SaveName = "label" + std::to_string(i);
        engine.SaveState(names[i]);
      }
    }
    for (size_t i = 0; i < names.size(); ++i) {
      // Resets v before each load, so a load that does not touch v shows as -1 and not as the
      // value of the slot before.
      engine.Variables.SetValue("v", -1);
      const bool exists = engine.SlotExists(names[i]);
      if (exists) engine.LoadState(names[i]);
      TraceText(exists ? "loaded" : "missing", names[i] + "=" + std::to_string(engine.Variables.GetValue("v")));
    }
    // "a/" was not saved, though "a" and "a/b" were. Finding it would mean that names are matched
    // loosely.
    TraceText(engine.SlotExists("a/") ? "loaded" : "missing", "a/");
    // The loads moved the script position, so the engine is sent back to the start page before the
    // run begins.
    engine.JumpTo(platform::Sj("スタートブック"), platform::Sj("スタートページ"));
  };
  const TEngineRun run = title.Run(options);
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  Strings loaded;
  for (const auto& e : run.OfKind("STATE")) loaded.push_back(e[1] + " " + platform::Utf8ToCp932(e[2]));
  Strings expected;
  for (size_t i = 0; i < names.size(); ++i) expected.push_back("loaded " + names[i] + "=" + std::to_string(200 + i));
  expected.push_back("missing a/");
  EXPECT_EQ(loaded, expected);
  // Sixteen names in three passes make 48 saves, and each must be traced, re-saves included.
  EXPECT_EQ(run.OfKind("SAVE").size(), 3 * names.size());

  // The file read anew: one book and one label per slot, no complaint.
  BoxRecorder boxes;
  // Reads the finished file with a fresh document, while the recorder catches any message box the
  // reading would raise.
  player::TTavloFileCtrl doc;
  doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
  Strings books, labels;
  doc.ListBooks(books);
  doc.ListHeadKeys("SaveList", labels);
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
  EXPECT_EQ(books.size(), names.size());
  EXPECT_EQ(labels.size(), names.size());
  // Head "Tavlo" (4 lines), head "SaveList" (3 + a key per slot), 35 lines per slot book.
  EXPECT_EQ(doc.GetLines().size(), 4 + 3 + names.size() * (1 + 35)) << "a stray or missing line";
  // Names without the escaped bytes are stored as they are.
  EXPECT_EQ(doc.ReadHeadValue("SaveList", "SaveData0", "?"), "label14");
  EXPECT_EQ(doc.ReadHeadValue("SaveList", "a", "?"), "label1");
  EXPECT_EQ(doc.ReadHeadValue("SaveList", "p:1,2", "?"), "label15");
}

TEST(SaveData, OnlyReturnPointsOfAStackAreRestoredAndSavedAgain) {
  TEngineHarness title;
  // Inside its own book the line <Book="k"> changes nothing; written into
  // another slot it would move that slot's later pages into "k".
  title.WriteFile("title.sav",
                  "<Head=\"Tavlo\">\r\nFileType=TVL21SAVE\r\n<Head End>\r\n<Book=\"k\">\r\n"
                  "<Page=\"StackList\">\r\n<Book=\"k\">\r\nnot a return point\r\n"
                  "PageJump \"b\",\"p\",3,\r\n<Page End>\r\n<Book End>\r\n");
  // The first line loads the hand-written slot, and the second writes the restored stack into a
  // new slot. Whatever survived the load would therefore appear in k2 as well.
  title.WriteScript(Head() + StartPage("System AllDataLoad,k\nSystem AllDataSave,k2\n"));
  TRunOptions options;
  options.OnEnded = [](player::TfrmMain& engine) {
    for (const std::string& line : engine.CallStack) TraceText("stack", line);
  };
  const TEngineRun run = title.Run(options);
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  Strings stack;
  for (const auto& e : run.OfKind("STATE")) stack.push_back(platform::Utf8ToCp932(e[2]));
  // Of the three stored lines only the PageJump is left; the other two are dropped without a box.
  EXPECT_EQ(stack, Strings{"PageJump \"b\",\"p\",3,"});
  player::TTavloFileCtrl doc;
  doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
  Strings pages;
  doc.ListPages("k", pages);
  // Book k must still have its single page. ClickAbleList is written after StackList, so a stray
  // book line in the stack would have carried it from k2 into k.
  EXPECT_EQ(pages, Strings{"StackList"});
  EXPECT_TRUE(doc.PageExists("k2", "ClickAbleList"));
  EXPECT_EQ(doc.GetPageLineCount("k2", "StackList"), 1);
}

TEST(SaveData, SavingReplacesEveryCopyOfTheSlotInADamagedFile) {
  // Slot "k" twice, once behind an opening line that carries more than the
  // name; before, the save was refused as a duplicate book.
  TEngineHarness title;
  title.WriteFile("title.sav",
                  "<Head=\"Tavlo\">\r\nFileType=TVL21SAVE\r\n<Head End>\r\n"
                  "<Book=\"k\">copied by hand\r\n<Page=\"ValueFlagList\">\r\nv=1\r\n<Page End>\r\n<Book End>\r\n"
                  "<Book=\"other\">\r\n<Page=\"ValueFlagList\">\r\nw=2\r\n<Page End>\r\n<Book End>\r\n"
                  "<Book=\"k\">\r\n<Page=\"ValueFlagList\">\r\nv=3\r\n<Page End>\r\n<Book End>\r\n");
  title.WriteScript(Head() + Block("ValueFlag", "v=9") + StartPage("System AllDataSave,k\n"));
  // One save must remove both old copies, including the one with text behind its name, and write a
  // single new book. The new book goes to the end, so the order is "other" and then "k", and
  // "other" keeps its w=2.
  const TEngineRun run = title.Run();
  EXPECT_TRUE(run.Boxes().empty()) << run.Boxes().front();
  EXPECT_EQ(run.OfKind("SAVE").size(), 1u);
  player::TTavloFileCtrl doc;
  doc.LoadFromFile(platform::FromNativePath(title.PathOf("title.sav")));
  Strings books;
  doc.ListBooks(books);
  EXPECT_EQ(books, (Strings{"other", "k"}));
  EXPECT_EQ(doc.GetPageLine("k", "ValueFlagList", 0), "v=9");
  EXPECT_EQ(doc.GetPageLine("other", "ValueFlagList", 0), "w=2");
  // Counts whole lines equal to the plain opening line; ListBooks above covers the book names.
  EXPECT_EQ(std::count(doc.GetLines().begin(), doc.GetLines().end(), "<Book=\"k\">"), 1);
}

TEST(SaveData, CompactHistoryDropsOnlyWhatLaterOpaquePicturesCover) {
  // The pictures differ in the fields that decide: keyed has 1 as the third number after the name,
  // half has 1 as the second of the last three numbers. The /POS rectangle decides what is
  // covered: full contains small and message, while small contains only itself.
  const std::string full = "Graphic \"a.bmp\",0,0,0,1,\"None\",0,0,0,\"/POS:0,0,639,479\"";
  const std::string keyed = "Graphic \"k.bmp\",0,0,1,1,\"None\",0,0,0,\"/POS:0,0,639,479\"";
  const std::string half = "Graphic \"h.bmp\",0,0,0,1,\"None\",0,1,0,\"/POS:0,0,639,479\"";
  const std::string small = "Graphic \"s.bmp\",10,10,0,1,\"None\",0,0,0,\"/POS:10,10,50,50\"";
  const std::string message = "MsgDlg \"m\",1,\"None\",\"Normal\",0,0,1,\"/POS:20,20,600,100\"";
  const std::string bare = "Graphic \"b.bmp\",0,0,0,1,\"None\",0,0,0,";
  struct TCase {
    Strings history, kept;
  } cases[] = {
      {{full, full}, {full}},                          // the second hides the first
      {{full, keyed}, {full, keyed}},                  // a colour-keyed picture hides nothing
      {{full, half}, {full, half}},                    // nor a half-tone one
      {{small, message, small}, {message, small}},     // same rectangle: covered
      {{message, small, message}, {message, small, message}},
      {{small, message, full}, {full}},
      {{bare, bare}, {bare}},                          // no /POS: 0,0,0,0 covers 0,0,0,0
      {{full, bare}, {full, bare}},
      {{full}, {full}},
      {{}, {}},
  };
  // The engine is built without a title or a run, since CompactHistory needs only the history
  // lists. Each case replaces the list of window 2, so nothing carries over.
  player::TfrmMain engine(player::MakeQtPlayerServices(), player::TPlayerOptions{});
  for (const TCase& c : cases) {
    engine.WindowHistory[2] = c.history;
    engine.CompactHistory();
    EXPECT_EQ(engine.WindowHistory[2], c.kept) << c.history.size();
  }
}

TEST(SaveData, SaveTextEncodingTable) {
  // Each pair is checked in both directions. Doubling 0x7F keeps decoding unambiguous: a stored
  // 0x7F followed by r is a CR, while a real 0x7F before an r is stored as two.
  struct TCase {
    std::string text, stored;
  } cases[] = {
      {"", ""},
      {"plain=text", "plain=text"},
      {"C:\\path\\" + platform::Sj("表"), "C:\\path\\" + platform::Sj("表")},  // "表" ends in 0x5C
      {"a\r\nb", "a\x7Fr\x7Fnb"},
      {"\n", "\x7Fn"},
      {"x\x7Fy", "x\x7F\x7Fy"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(player::TfrmMain::EncodeSaveText(c.text), c.stored);
    EXPECT_EQ(player::TfrmMain::DecodeSaveText(c.stored), c.text);
  }
  // Text written without the escape reads back as it is.
  for (const std::string old : {"a\x7Fz", "end\x7F"}) EXPECT_EQ(player::TfrmMain::DecodeSaveText(old), old);
}

TEST(SaveData, UnwritableSaveFileIsReportedAndTheStateStays) {
  TEngineHarness title;
  std::filesystem::create_directory(title.PathOf("title.sav"));  // a folder cannot be replaced
  title.WriteScript(Head() + Block("ValueFlag", "v=3\nn=0") +
                    StartPage("System AllDataSave,k\n"
                              "System ValDataLoad,n\n"
                              "ValueCtrl %n%,1,%n%,1\n"
                              "System ValDataSave,n\n"
                              "ValueCtrl %v%,1,%v%,9\n"
                              "System AllDataLoad,k,\"/IF:%n%==1\"\n"
                              "Check kept,\"/IF:%v%==12\"\n"
                              "System ValDataSave,v\n"
                              "System ValDataLoad,v\n"
                              "Check value,\"/IF:%v%==12\"\n"));
  const TEngineRun run = title.Run();
  const std::string box = "error " + platform::Cp932ToUtf8(platform::Sj("セーブファイルに書き込めませんでした\n")) + "title.sav";
  // The save, two counter saves and the last variable save.
  EXPECT_EQ(run.Boxes(), (Strings{box, box, box, box}));
  // The slot was loaded although its file could not be written, so the load used the document in
  // memory.
  EXPECT_EQ(run.OfKind("LOAD").size(), 1u);
  EXPECT_EQ(run.Held("Check kept"), true);
  EXPECT_EQ(run.Held("Check value"), true);
  EXPECT_TRUE(std::filesystem::is_directory(title.PathOf("title.sav")));
  EXPECT_TRUE(run.OfKind("SAVE").empty()) << "a save that failed is traced";
}

// The menu's save and load dialogs, driven through their list.
void ChooseLine(int row) {
  // The driver stays set for later dialogs, so one call serves all three in the test below. row is
  // captured by value because the lambda outlives this function. The list text is traced before
  // the click, as the click closes the dialog. row must be a valid list row, since item(row) is
  // used unchecked.
  player::TfrmSaveSelect::SetTestDriver([row] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    auto* list = dialog->findChild<QListWidget*>("lstSaveName");
    auto* execute = dialog->findChild<QPushButton*>("btnExecute");
    if (!list || !execute) return;
    platform::Trace::Event({"SLOTS", std::to_string(list->count()),
                            platform::FromQString(list->item(row)->text())});
    list->setCurrentRow(row);
    execute->click();
  });
}

TEST(SaveData, MenuSlotsSaveAndLoadThroughTheDialog) {
  TEngineHarness title;
  title.WriteScript(Head() + Block("ValueFlag", "v=5\nn=0") +
                    StartPage("System MenuCtrl,DataLoad\n"
                              "System MenuCtrl,DataSave\n"
                              "System ValDataLoad,n\n"
                              "ValueCtrl %n%,1,%n%,1\n"
                              "System ValDataSave,n\n"
                              "ValueCtrl %v%,1,%v%,1\n"
                              "System MenuCtrl,DataLoad,\"/IF:%n%==1\"\n"
                              "Check loaded,\"/IF:%v%==6\"\n"));
  TRunOptions options;
  options.OnCreated = [](player::TfrmMain&) { ChooseLine(2); };
  const TEngineRun run = title.Run(options);

  const std::string unused = platform::Cp932ToUtf8(platform::Sj("未使用"));
  // Row 2 is unused in the first two dialogs. In the third it carries the page name, the label of
  // a save without SaveNameSet.
  EXPECT_EQ(run.OfKind("SLOTS"), (std::vector<TTraceEvent>{{"SLOTS", "10", unused},
                                                            {"SLOTS", "10", unused},
                                                            {"SLOTS", "10", platform::Cp932ToUtf8(platform::Sj("スタートページ"))}}));
  EXPECT_EQ(run.Boxes(), Strings{"warning " + platform::Cp932ToUtf8(platform::Sj("ロードブロックが見つかりません"))});
  EXPECT_EQ(run.Held("Check loaded"), true);
  // Rows count from 0, so row 2 is the slot "SaveData2".
  EXPECT_EQ(run.OfKind("SAVE"), (std::vector<TTraceEvent>{{"SAVE", "SaveData2"}}));
  EXPECT_EQ(run.OfKind("LOAD"), (std::vector<TTraceEvent>{{"LOAD", "SaveData2"}}));
}

}  // namespace
}  // namespace tavlo::test
