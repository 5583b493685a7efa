// Command records: parsers with their defaults and keywords, writers and
// the round trip through the text form.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/BoxRecorder.h"
#include "player/script/Cmd_ctrl.h"
#include "platform/Cp932.h"
#include "platform/IntConv.h"

namespace tavlo::player {
namespace {

using test::BoxRecorder;

// ---- Parsers ---------------------------------------------------------------

TEST(CmdParseMsgDlg, Table) {
  // Each row is a command line and the record it must parse to; a failing row is named by its
  // line.
  struct Case {
    std::string line;
    TCmdMsgDlg expected;
  };
  // Fills the fields that have a place in the command line. Options is left at its default, since
  // no row here carries an option.
  const auto make = [](std::string text, bool keep, int32_t mode, int32_t speed, bool atBreak,
                       bool endWait, bool engineWait) {
    TCmdMsgDlg r;
    r.Text = std::move(text);
    r.Keep = keep;
    r.Mode = mode;
    r.Speed = speed;
    r.WaitAtBreak = atBreak;
    r.EndWait = endWait;
    r.EngineWait = engineWait;
    return r;
  };
  // An empty or missing field takes its default: mode 1 (KeyWait), speed 0 (Normal) and EngineWait
  // on, as the bare "MsgDlg" row shows. Mode and speed words must match in case: "keywait,slow"
  // gives 1 and 0, which are just the defaults, while "None,Slow" gives 0 and 2. The case of the
  // command word itself does not matter. A comma inside quotes stays part of the text.
  const std::vector<Case> cases = {
      {"MsgDlg \"Hello, world\",1,\"Line-Scroll\",\"Fast\",0,1,0",
       make("Hello, world", true, 3, 1, false, true, false)},
      {"MsgDlg Hello", make("Hello", false, 1, 0, false, false, true)},
      {"MsgDlg Hello,,\"Char-KeyWait\"", make("Hello", false, 4, 0, false, false, true)},
      {"MsgDlg Hello,0,keywait,slow", make("Hello", false, 1, 0, false, false, true)},
      {"MsgDlg Hello,0,None,Slow", make("Hello", false, 0, 2, false, false, true)},
      {"MsgDlg Hello,0,Char-Scroll,Normal,1,1,1", make("Hello", false, 5, 0, true, true, true)},
      {"MsgDlg", make("", false, 1, 0, false, false, true)},
      {"msgdlg ,1,Line-KeyWait", make("", true, 2, 0, false, false, true)},
      {platform::Sj("MsgDlg こんにちは、世界"), make(platform::Sj("こんにちは、世界"), false, 1, 0, false, false, true)},
  };
  for (const auto& c : cases) EXPECT_EQ(TCmdCtrl::ParseMsgDlg(c.line), c.expected) << c.line;
  // A Keep that is not a number raises an error instead of falling back, unlike the unknown
  // keywords above.
  EXPECT_THROW(TCmdCtrl::ParseMsgDlg("MsgDlg a,b"), platform::EConvertError);  // Keep is a flag
}

// An option is picked up wherever it stands, but it still uses up the position it stands in. Here
// /WIN:1 sits in the place of Keep, so Keep stays false without a conversion error, and
// "Char-KeyWait" is still read from the third place as mode 4.
TEST(CmdParseMsgDlg, OptionBetweenParametersTakesAPosition) {
  const TCmdMsgDlg r = TCmdCtrl::ParseMsgDlg("MsgDlg Hello,/WIN:1,\"Char-KeyWait\"");
  EXPECT_EQ(r.Text, "Hello");
  EXPECT_FALSE(r.Keep);
  EXPECT_EQ(r.Mode, 4);
  EXPECT_EQ(r.Options.Win, 1);
}

TEST(CmdParseGraphic, FieldsAndEffects) {
  // The number fields accept a sign and the $ prefix for hexadecimal, so $20 becomes 32. The /POS
  // option is quoted because its value contains commas, which would otherwise split it into
  // separate parameters.
  const TCmdGraphic r =
      TCmdCtrl::ParseGraphic("Graphic bg.bmp,-10,$20,1,0,ZoomDownSect,1,1,1,\"/POS:0,0,10,10\"");
  EXPECT_EQ(r.FileName, "bg.bmp");
  EXPECT_EQ(r.X, -10);
  EXPECT_EQ(r.Y, 32);
  EXPECT_TRUE(r.Transparent);
  EXPECT_FALSE(r.ShowNow);
  EXPECT_EQ(r.Effect, 18);
  EXPECT_TRUE(r.Stretch && r.HalfTone && r.KeyFromPicture);
  EXPECT_EQ(TCmdCtrl::PosRect(r.Options), (TPosRect{0, 0, 10, 10}));

  // With just a file name, ShowNow is the one flag that starts out true.
  const TCmdGraphic d = TCmdCtrl::ParseGraphic("Graphic a.bmp");
  EXPECT_EQ(d.X, 0);
  EXPECT_EQ(d.Y, 0);
  EXPECT_TRUE(d.ShowNow);
  EXPECT_FALSE(d.Transparent || d.Stretch || d.HalfTone || d.KeyFromPicture);

  // The position of a word in the table is its Effect value, so reordering the table would change
  // what existing command lines mean.
  for (size_t i = 0; i < kGraphicEffectWords.size(); ++i) {
    const std::string line = "Graphic a,0,0,0,1," + std::string(kGraphicEffectWords[i]);
    EXPECT_EQ(TCmdCtrl::ParseGraphic(line).Effect, static_cast<int32_t>(i)) << line;
  }
  // Words that differ from a table entry in case or length, and the empty word, give effect 0 and
  // raise no error.
  for (const char* word : {"fadein", "Fade", "", "FADEIN"})
    EXPECT_EQ(TCmdCtrl::ParseGraphic(std::string("Graphic a,0,0,0,1,") + word).Effect, 0) << word;
}

// Coordinates, flags, operations, durations and numeric option values must convert; text in one of
// them raises EConvertError. The fields that forgive bad text are covered by the next test.
TEST(CmdParsers, StrictAndFlagFieldsRaiseConversionError) {
  // The parsers return different record types, so each is wrapped in a lambda that drops the
  // result and gives them one common signature.
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> cases = {
      {"Graphic a.bmp,10,x", [](const std::string& l) { TCmdCtrl::ParseGraphic(l); }},
      {"Graphic a.bmp,x", [](const std::string& l) { TCmdCtrl::ParseGraphic(l); }},
      {"Graphic a.bmp,0,0,yes", [](const std::string& l) { TCmdCtrl::ParseGraphic(l); }},
      {"Sound s.wav,no", [](const std::string& l) { TCmdCtrl::ParseSound(l); }},
      {"WaitTime soon", [](const std::string& l) { TCmdCtrl::ParseWaitTime(l); }},
      {"WaitTime 10,/TIME:x", [](const std::string& l) { TCmdCtrl::ParseWaitTime(l); }},
      {"FlagCtrl f,on", [](const std::string& l) { TCmdCtrl::ParseFlagCtrl(l); }},
      {"ValueCtrl v,add,1,2", [](const std::string& l) { TCmdCtrl::ParseValueCtrl(l); }},
      {"MouseClick x", [](const std::string& l) { TCmdCtrl::ParseMouseClick(l); }},
      {"ClickAble B,P,pic,0,x", [](const std::string& l) { TCmdCtrl::ParseClickAble(l); }},
      {"WindowShow hide", [](const std::string& l) { TCmdCtrl::ParseWindowShow(l); }},
      {"ClickAbleClear /WIN:w", [](const std::string& l) { TCmdCtrl::ParseClickAbleClear(l); }},
  };
  for (const auto& [line, parse] : cases) EXPECT_THROW(parse(line), platform::EConvertError) << line;
}

// These count and line fields turn text that is no number into 0 instead of raising an error. Each
// is also parsed with a valid number, which shows that the 0 comes from the bad text and not from
// a field that is never read.
TEST(CmdParsers, LenientFieldsGiveZero) {
  EXPECT_EQ(TCmdCtrl::ParseMusic("Music m.mid,x").PlayCount, 0);
  EXPECT_EQ(TCmdCtrl::ParseMusic("Music m.mid,3").PlayCount, 3);
  EXPECT_EQ(TCmdCtrl::ParsePageJump("PageJump B,P,x").Line, 0);
  EXPECT_EQ(TCmdCtrl::ParsePageJump("PageJump B,P,12").Line, 12);
  EXPECT_EQ(TCmdCtrl::ParseClickAble("ClickAble B,P,pic,many").ImageCount, 0);
  EXPECT_EQ(TCmdCtrl::ParseClickAble("ClickAble B,P,pic,3").ImageCount, 3);
}

TEST(CmdParseSound, WaitEnd) {
  EXPECT_FALSE(TCmdCtrl::ParseSound("Sound s.wav,0").WaitEnd);
  // Leaving the field out means waiting for the end; it takes an explicit 0 to turn that off.
  EXPECT_TRUE(TCmdCtrl::ParseSound("Sound s.wav").WaitEnd);
  EXPECT_EQ(TCmdCtrl::ParseSound("Sound s.wav").FileName, "s.wav");
}

TEST(CmdParseSmallRecords, Table) {
  const TCmdWaitTime wait = TCmdCtrl::ParseWaitTime("WaitTime 1500");
  EXPECT_EQ(wait.Duration, 1500);
  EXPECT_EQ(TCmdCtrl::ParseWaitTime("WaitTime").Duration, 0);

  const TCmdFlagCtrl flag = TCmdCtrl::ParseFlagCtrl("FlagCtrl done,1");
  EXPECT_EQ(flag.Flag, "done");
  EXPECT_EQ(flag.Operation, 1);

  // Operands are kept as text: "%a%" is stored as written, and "5" is not turned into a number.
  const TCmdValueCtrl value = TCmdCtrl::ParseValueCtrl("ValueCtrl total,2,%a%,5");
  EXPECT_EQ(value.Target, "total");
  EXPECT_EQ(value.Operation, 2);
  EXPECT_EQ(value.OperandA, "%a%");
  EXPECT_EQ(value.OperandB, "5");

  // The quotes keep the comma inside the value, so the text is not cut after the first name.
  const TCmdStringCtrl text = TCmdCtrl::ParseStringCtrl(platform::Sj("StringCtrl name,\"山田, 太郎\""));
  EXPECT_EQ(text.Target, "name");
  EXPECT_EQ(text.Value, platform::Sj("山田, 太郎"));

  EXPECT_TRUE(TCmdCtrl::ParseMouseClick("MouseClick 1").ClickAbleOnly);
  EXPECT_FALSE(TCmdCtrl::ParseMouseClick("MouseClick").ClickAbleOnly);

  // The option follows the last parameter here, while ClickAbleClear below has its option as the
  // first field.
  EXPECT_FALSE(TCmdCtrl::ParseWindowShow("WindowShow 0,/WIN:3").Visible);
  EXPECT_EQ(TCmdCtrl::ParseWindowShow("WindowShow 0,/WIN:3").Options.Win, 3);
  EXPECT_TRUE(TCmdCtrl::ParseWindowShow("WindowShow").Visible);

  EXPECT_EQ(TCmdCtrl::ParseClickAbleClear("ClickAbleClear /WIN:4").Options.Win, 4);
}

TEST(CmdParseClickAble, FieldsAndDefaults) {
  // After the picture come ImageCount, ClearAll, ShowCursor and Call, so 3,1,0,1 sets each flag to
  // the opposite of its default.
  const TCmdClickAble r =
      TCmdCtrl::ParseClickAble("ClickAble B,P,btn.bmp,3,1,0,1,\"/POS:1,2,30,40\",/WIN:2");
  EXPECT_EQ(r.Book, "B");
  EXPECT_EQ(r.Page, "P");
  EXPECT_EQ(r.Picture, "btn.bmp");
  EXPECT_EQ(r.ImageCount, 3);
  EXPECT_TRUE(r.ClearAll);
  EXPECT_FALSE(r.ShowCursor);
  EXPECT_TRUE(r.Call);
  EXPECT_EQ(TCmdCtrl::PosRect(r.Options), (TPosRect{1, 2, 30, 40}));
  EXPECT_EQ(r.Options.Win, 2);

  // Without the flags, ShowCursor is the one that is on; a missing picture is an empty name with
  // an image count of 0.
  const TCmdClickAble d = TCmdCtrl::ParseClickAble("ClickAble B,P");
  EXPECT_EQ(d.Picture, "");
  EXPECT_EQ(d.ImageCount, 0);
  EXPECT_FALSE(d.ClearAll || d.Call);
  EXPECT_TRUE(d.ShowCursor);
}

// The default caption has to be the same in a fresh record and in a parsed one. An empty first
// field, as in "StrInput ,ask,v", also gets the default, so an empty caption cannot be written in
// a command line.
TEST(CmdParseStrInput, DefaultCaption) {
  const TCmdStrInput d = TCmdCtrl::ParseStrInput("StrInput");
  EXPECT_EQ(d.Caption, platform::Sj("文字列の入力"));
  EXPECT_EQ(TCmdStrInput{}.Caption, platform::Sj("文字列の入力"));
  const TCmdStrInput r = TCmdCtrl::ParseStrInput(platform::Sj("StrInput 名前,お名前は?,name"));
  EXPECT_EQ(r.Caption, platform::Sj("名前"));
  EXPECT_EQ(r.Prompt, platform::Sj("お名前は?"));
  EXPECT_EQ(r.Variable, "name");
  EXPECT_EQ(TCmdCtrl::ParseStrInput("StrInput ,ask,v").Caption, platform::Sj("文字列の入力"));
}

// Parameters are read in pairs of choice and target, stored under the same index. Entries past the
// last pair stay empty.
TEST(CmdParseSelectDlg, Pairs) {
  const TCmdSelectDlg two = TCmdCtrl::ParseSelectDlg("SelectDlg \"Yes\",\"$P1$\",\"No\",\"$P2$\"");
  EXPECT_EQ(two.Choices[0], "Yes");
  EXPECT_EQ(two.Targets[0], "$P1$");
  EXPECT_EQ(two.Choices[1], "No");
  EXPECT_EQ(two.Targets[1], "$P2$");
  EXPECT_EQ(two.Choices[2], "");

  // A target without the $ marks closes the list: the pair C,P3 is still stored at index 2, but
  // D,$P4$ after it is not read.
  const TCmdSelectDlg ended =
      TCmdCtrl::ParseSelectDlg("SelectDlg A,$P1$,B,$P2$,C,P3,D,$P4$");
  EXPECT_EQ(ended.Choices[2], "C");
  EXPECT_EQ(ended.Targets[2], "P3");  // stored, but it ends the list
  EXPECT_EQ(ended.Choices[3], "");
  EXPECT_EQ(ended.Targets[3], "");

  // Builds 25 pairs, c0,$p0$ to c24,$p24$, followed by an option as the 51st field. Index 20 must
  // still be filled, and the option must be found although so many fields precede it.
  std::string line = "SelectDlg ";
  for (int i = 0; i < 25; ++i) line += "c" + platform::IntToStr(i) + ",$p" + platform::IntToStr(i) + "$,";
  line += "/WIN:2";
  const TCmdSelectDlg full = TCmdCtrl::ParseSelectDlg(line);
  EXPECT_EQ(full.Choices[20], "c20");
  EXPECT_EQ(full.Targets[20], "$p20$");
  EXPECT_EQ(full.Options.Win, 2);
}

// Kind words match in any case, unlike the mode, speed and effect words. The position in the table
// is the Kind value.
TEST(CmdParseSystem, KindsIgnoreCase) {
  for (size_t kind = 0; kind < kSystemKindWords.size(); ++kind) {
    const std::string word(kSystemKindWords[kind]);
    std::string lower;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char c : word) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(TCmdCtrl::ParseSystem("System " + word).Kind, static_cast<int32_t>(kind));
    EXPECT_EQ(TCmdCtrl::ParseSystem("System " + lower).Kind, static_cast<int32_t>(kind));
  }
  // An unknown word gives kind 0, yet its parameters are still kept.
  const TCmdSystem unknown = TCmdCtrl::ParseSystem("System save,A");
  EXPECT_EQ(unknown.Kind, 0);
  EXPECT_EQ(unknown.Param1, "A");
  const TCmdSystem known = TCmdCtrl::ParseSystem("System alldatasave,A,B");
  EXPECT_EQ(known.Kind, 1);
  EXPECT_EQ(known.Param1, "A");
  EXPECT_EQ(known.Param2, "B");
}

// ---- Writers ---------------------------------------------------------------

TEST(CmdBuilders, ExampleTexts) {
  // Text and keywords are written in quotes, numbers and flags bare. The options come last as one
  // quoted field; when there are none, the comma before them still remains.
  TCmdGraphic graphic;
  graphic.FileName = "bg.bmp";
  EXPECT_EQ(TCmdCtrl::BuildGraphic(graphic), "Graphic \"bg.bmp\",0,0,0,1,\"None\",0,0,0,");

  TCmdPageJump jump;
  jump.Book = "B";
  jump.Page = "P";
  jump.Line = 3;
  jump.Options.Time = 5;
  EXPECT_EQ(TCmdCtrl::BuildPageJump(jump), "PageJump \"B\",\"P\",3,\"/TIME:5\"");

  // Empty System parameters are left out altogether, so the options directly follow the kind word.
  TCmdSystem ret;
  ret.Kind = 8;
  EXPECT_EQ(TCmdCtrl::BuildSystem(ret), "System \"Return\",");
  ret.Options.Win = 1;
  EXPECT_EQ(TCmdCtrl::BuildSystem(ret), "System \"Return\",\"/WIN:1\"");

  EXPECT_EQ(TCmdCtrl::BuildMsgDlg(TCmdMsgDlg{}),
            "MsgDlg \"\",0,\"KeyWait\",\"Normal\",0,0,1,");
  EXPECT_EQ(TCmdCtrl::BuildMusic(TCmdMusic{}), "Music \"\",0,");
  EXPECT_EQ(TCmdCtrl::BuildClickAble(TCmdClickAble{}), "ClickAble \"\",\"\",\"\",0,0,1,0,");
  EXPECT_EQ(TCmdCtrl::BuildWindowShow(TCmdWindowShow{}), "WindowShow 1,");
}

TEST(CmdBuildSystem, ParameterList) {
  struct Case {
    int32_t kind;
    std::string param1, param2, expected;
  };
  // The first empty parameter ends the list, which is why kind 9 loses "lost". Kinds outside the
  // table, such as 42 and -1, are written as "None".
  const std::vector<Case> cases = {
      {10, "Slot", "", "System \"SaveNameSet\",\"Slot\","},
      {7, "B", "P", "System \"Call\",\"B\",\"P\","},
      {9, "", "lost", "System \"MenuCtrl\","},
      {0, "a", "", "System \"None\",\"a\","},
      {42, "", "", "System \"None\","},
      {-1, "", "", "System \"None\","},
  };
  for (const auto& c : cases) {
    TCmdSystem r;
    r.Kind = c.kind;
    r.Param1 = c.param1;
    r.Param2 = c.param2;
    EXPECT_EQ(TCmdCtrl::BuildSystem(r), c.expected) << c.kind;
  }
}

TEST(CmdBuilders, QuoteInTextIsReportedAndCut) {
  // Has to exist before the builder runs, so that the message box is recorded.
  BoxRecorder boxes;
  TCmdMsgDlg msg;
  // The text format has no way to write a double quote inside a quoted field. The builder reports
  // it and writes the text up to the first quote; the fields after it are written as usual.
  msg.Text = "say \"hi\"";
  const std::string line = TCmdCtrl::BuildMsgDlg(msg);
  EXPECT_EQ(line, "MsgDlg \"say \",0,\"KeyWait\",\"Normal\",0,0,1,");
  // ASSERT stops the test here if no box came up, because the next line reads element 0.
  ASSERT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(boxes.Texts()[0], platform::Sj("文字列にダブルクォーテーション(\")は\n\r使用できません。"));
  EXPECT_EQ(TCmdCtrl::ParseMsgDlg(line).Text, "say ");
}

// Writing such a value does not fail, but reading it back gives the default: mode 9 returns as 1
// and speed 7 as 0. Effect 19 is one past the last word, 18, and returns as 0.
TEST(CmdBuilders, ValuesOutsideTheKeywordTablesParseToDefaults) {
  TCmdMsgDlg msg;
  msg.Mode = 9;
  msg.Speed = 7;
  const TCmdMsgDlg back = TCmdCtrl::ParseMsgDlg(TCmdCtrl::BuildMsgDlg(msg));
  EXPECT_EQ(back.Mode, 1);
  EXPECT_EQ(back.Speed, 0);

  TCmdGraphic graphic;
  graphic.Effect = 19;
  EXPECT_EQ(TCmdCtrl::ParseGraphic(TCmdCtrl::BuildGraphic(graphic)).Effect, 0);
}

// ---- Round trips -----------------------------------------------------------

TOptParam SampleOptions(int variant) {
  // The variants range from no options, through two simple ones and a mixed set with conditions,
  // to a rectangle with negative and zero sides. The string condition in variant 2 contains a
  // comma, so it tests the quoting of the option fields too.
  TOptParam o;
  switch (variant) {
    case 0:
      break;
    case 1:
      o.Time = 5;
      o.Win = 2;
      break;
    case 2:
      o.IfLeft = "%n%";
      o.IfOp = 1;
      o.IfRight = "3";
      o.IfsLeft = platform::Sj("%名前%");
      o.IfsOp = 0;
      o.IfsRight = platform::Sj("太郎, 花子");
      o.TimeHide = 7;
      o.PosLeft = 10;
      o.PosTop = 20;
      o.PosRight = 110;
      o.PosBottom = 60;
      o.Color = platform::clRed;
      o.Size = 20;
      o.Win = 5;
      break;
    default:
      o.Color = 0x00345678;
      o.PosLeft = -5;
      o.PosTop = -5;
      o.PosRight = 0;
      o.PosBottom = 0;
      break;
  }
  return o;
}
// Must follow the switch above: variants 0 to 2 have their own cases and 3 takes the default
// branch. A case added there is not tested until this number grows.
constexpr int kOptionVariants = 4;

// Works for any record type with an Options member and an equality operator. Each record is
// written and parsed once per option variant, and the result must equal what was written.
template <typename Record, typename Build, typename Parse>
void ExpectRoundTrips(const std::vector<Record>& records, Build build, Parse parse) {
  // Records message boxes during the whole run; a box would mean that a builder rejected one of
  // the sample texts.
  BoxRecorder boxes;
  for (const Record& record : records) {
    for (int variant = 0; variant < kOptionVariants; ++variant) {
      Record withOptions = record;
      // Replaces the options of the record, so setting them in the caller's list has no effect.
      withOptions.Options = SampleOptions(variant);
      const std::string line = build(withOptions);
      EXPECT_EQ(parse(line), withOptions) << line;
    }
  }
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST(CmdRoundTrip, MsgDlg) {
  // The vector starts with one default record, so the defaults are tested as well as the filled
  // records.
  std::vector<TCmdMsgDlg> records(1);
  // The remainders vary the flags against each other as the mode runs through its six values. Mode
  // 4, for example, gets Keep off, speed 1, WaitAtBreak and EndWait on, and EngineWait off. The
  // "/world" after a comma must not be taken for an option.
  for (int32_t mode = 0; mode < 6; ++mode) {
    TCmdMsgDlg r;
    r.Text = mode % 2 ? platform::Sj("こんにちは、世界。") : "Hello, /world";
    r.Keep = mode % 2;
    r.Mode = mode;
    r.Speed = mode % 3;
    r.WaitAtBreak = mode > 2;
    r.EndWait = mode % 2 == 0;
    r.EngineWait = mode < 3;
    records.push_back(r);
  }
  ExpectRoundTrips(records, TCmdCtrl::BuildMsgDlg, TCmdCtrl::ParseMsgDlg);
}

TEST(CmdRoundTrip, Graphic) {
  std::vector<TCmdGraphic> records(1);
  // Covers effects 0 to 18. X runs from -50 to 76 and Y from 0 down to -18, so both signs are
  // written and read back.
  for (int32_t effect = 0; effect < 19; ++effect) {
    TCmdGraphic r;
    r.FileName = effect % 2 ? platform::Sj("背景\\部屋,夜.bmp") : "bg.bmp";
    r.X = effect * 7 - 50;
    r.Y = -effect;
    r.Transparent = effect % 2;
    r.ShowNow = effect % 3 != 0;
    r.Effect = effect;
    r.Stretch = effect % 4 == 1;
    r.HalfTone = effect % 5 == 2;
    r.KeyFromPicture = effect % 2 == 0;
    records.push_back(r);
  }
  ExpectRoundTrips(records, TCmdCtrl::BuildGraphic, TCmdCtrl::ParseGraphic);
}

TEST(CmdRoundTrip, Music) {
  std::vector<TCmdMusic> records(3);
  records[1].FileName = "bgm.mid";
  records[1].PlayCount = 3;
  records[2].FileName = platform::Sj("曲 1.mid");
  // A negative count must survive as well.
  records[2].PlayCount = -1;
  ExpectRoundTrips(records, TCmdCtrl::BuildMusic, TCmdCtrl::ParseMusic);
}

TEST(CmdRoundTrip, PageJump) {
  std::vector<TCmdPageJump> records(3);
  records[1].Book = "B";
  records[1].Page = "P";
  records[1].Line = 3;
  records[2].Book = platform::Sj("第一章");
  records[2].Page = platform::Sj("始まり, 朝");
  records[2].Line = 120;
  ExpectRoundTrips(records, TCmdCtrl::BuildPageJump, TCmdCtrl::ParsePageJump);
}

TEST(CmdRoundTrip, ClickAble) {
  std::vector<TCmdClickAble> records(3);
  records[1].Book = "B";
  records[1].Page = "P";
  records[1].Picture = "btn.bmp";
  records[1].ImageCount = 3;
  records[1].ClearAll = true;
  records[1].ShowCursor = false;
  records[1].Call = true;
  records[2].Book = platform::Sj("本");
  records[2].Page = platform::Sj("頁");
  // The picture name stays empty here while later fields are set, so the empty field has to keep
  // its place in the line.
  records[2].ImageCount = 2;
  ExpectRoundTrips(records, TCmdCtrl::BuildClickAble, TCmdCtrl::ParseClickAble);
}

TEST(CmdRoundTrip, WindowShow) {
  std::vector<TCmdWindowShow> records(2);
  records[1].Visible = false;
  ExpectRoundTrips(records, TCmdCtrl::BuildWindowShow, TCmdCtrl::ParseWindowShow);
}

TEST(CmdRoundTrip, System) {
  std::vector<TCmdSystem> records;
  for (int32_t kind = 0; kind < 11; ++kind) {
    TCmdSystem r;
    r.Kind = kind;
    // A remainder of 0 sets no parameter, 1 sets the first and 2 sets both. Param2 alone is left
    // out on purpose, because it does not survive the round trip, as the next test shows.
    if (kind % 3 > 0) r.Param1 = platform::Sj("セーブ, 1");
    if (kind % 3 > 1) r.Param2 = "P2";
    records.push_back(r);
  }
  ExpectRoundTrips(records, TCmdCtrl::BuildSystem, TCmdCtrl::ParseSystem);
}

// The one combination that does not come back unchanged: the builder stops at the empty Param1, so
// "P" is never written and both parameters are empty after parsing.
TEST(CmdRoundTrip, SystemLosesParam2AfterEmptyParam1) {
  TCmdSystem r;
  r.Kind = 7;
  r.Param2 = "P";
  const TCmdSystem back = TCmdCtrl::ParseSystem(TCmdCtrl::BuildSystem(r));
  EXPECT_EQ(back.Kind, 7);
  EXPECT_EQ(back.Param1, "");
  EXPECT_EQ(back.Param2, "");
}

}  // namespace
}  // namespace tavlo::player
