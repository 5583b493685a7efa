// Classification, tokenizing, options, conditions and text helpers of
// command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/BoxRecorder.h"
#include "player/script/Cmd_ctrl.h"
#include "platform/Cp932.h"
#include "platform/IntConv.h"

namespace tavlo::player {
namespace {

using test::BoxRecorder;

// Says that the left side of the "/IF" option must name a variable. The same text, "/IF" included,
// is expected for a faulty /IFS. All messages are compared as CP932 bytes.
const std::string kLeftSideMessage =
    platform::Sj("オプションパラメータ\"/IF\"の左辺は\r\n変数名を指定する必要があります");
// Says that the comparison operator is not suitable.
const std::string kOperatorMessage = platform::Sj("比較演算子が適切ではありません");
// Says that a double quotation mark cannot be used in the text. The line break here is \n\r, the
// reverse of the one in kLeftSideMessage.
const std::string kQuoteMessage = platform::Sj("文字列にダブルクォーテーション(\")は\n\r使用できません。");

// ---- Classify --------------------------------------------------------------

struct ClassifyCase {
  std::string line;
  int32_t expected;
};

TEST(CmdClassify, EveryCommandWordInAnyAsciiCase) {
  // A word's position in kCommandWords is its class number, so moving an entry changes what lines
  // classify as. Entry 0 is left out of this check.
  for (size_t cls = 1; cls < kCommandWords.size(); ++cls) {
    const std::string word(kCommandWords[cls]);
    std::string lower, upper;
    for (char c : word) {
      // The cast matters because std::tolower and std::toupper are undefined for negative char
      // values.
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& form : {word, lower, upper}) {
      EXPECT_EQ(TCmdCtrl::Classify(form), static_cast<int32_t>(cls)) << form;
      EXPECT_EQ(TCmdCtrl::Classify(form + " a,b"), static_cast<int32_t>(cls)) << form;
    }
  }
}

TEST(CmdClassify, LinesTable) {
  // A command word has to start in the first column and end at a space or at the end of the line;
  // a tab does not end it. The whole word is compared, so ClickAbleClear is not taken for
  // ClickAble. A leading "//" wins over a command word behind it, and full-width letters do not
  // match their ASCII forms.
  const std::vector<ClassifyCase> cases = {
      {"msgdlg Hello", ccMsgDlg},
      {"MsgDlg", ccMsgDlg},
      {"//MsgDlg Hello", ccComment},
      {"//", ccComment},
      {"// anything at all", ccComment},
      {"/ /MsgDlg", ccOther},
      {" MsgDlg Hello", ccOther},
      {"", ccOther},
      {" ", ccOther},
      {"MsgDlg\tHello", ccOther},
      {"MsgDlgX Hello", ccOther},
      {"Msg Dlg", ccOther},
      {"Unknown a,b", ccOther},
      {"ClickAble a,b", ccClickAble},
      {"ClickAbleClear", ccClickAbleClear},
      {"clickableclear /WIN:1", ccClickAbleClear},
      {"StrInput a", ccStrInput},
      {"WindowShow 1", ccWindowShow},
      {"MusicStop", ccMusicStop},
      {"SYSTEM Return", ccSystem},
      {platform::Sj("ＭｓｇＤｌｇ こんにちは"), ccOther},
      {platform::Sj("メッセージ"), ccOther},
  };
  for (const auto& c : cases) EXPECT_EQ(TCmdCtrl::Classify(c.line), c.expected) << c.line;
}

TEST(CmdClassify, StrInputAndWindowShowOrder) {
  // Literal numbers pin these two neighbours, since the checks by constant would still pass if
  // both the table and the constants were swapped.
  EXPECT_EQ(TCmdCtrl::Classify("StrInput"), 15);
  EXPECT_EQ(TCmdCtrl::Classify("WindowShow"), 16);
}

// ---- ParamText -------------------------------------------------------------

TEST(CmdParamText, Table) {
  // The parameters start after the first space, and the whole run of spaces there is skipped.
  // Without a space there are none, so a tab directly after the word gives an empty text. Later
  // and trailing spaces are kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Graphic   a.bmp,1", "a.bmp,1"},
      {"MsgDlg Hello", "Hello"},
      {"MsgDlg", ""},
      {"MsgDlg ", ""},
      {"MsgDlg    ", ""},
      {"MsgDlg\tHello", ""},
      {"MsgDlg \tHello", "\tHello"},
      {" Hello", "Hello"},
      {"A  b c", "b c"},
      {"MsgDlg \"a b\", c ", "\"a b\", c "},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(TCmdCtrl::ParamText(line), expected) << line;
}

// ---- NextToken -------------------------------------------------------------

std::vector<std::string> AllTokens(std::string rest) {
  // NextToken takes its token off the front of rest, which is why rest is passed by value here.
  // The loop ends on the call that finds rest empty, and that call also clears the token.
  std::vector<std::string> tokens;
  std::string token;
  while (TCmdCtrl::NextToken(token, rest)) tokens.push_back(token);
  EXPECT_TRUE(token.empty());
  EXPECT_TRUE(rest.empty());
  return tokens;
}

TEST(CmdNextToken, Table) {
  using V = std::vector<std::string>;
  // If a quote comes before the next comma, the token is the text between the quotes, and
  // everything up to the following comma is dropped. With a,b"c,d" the first comma comes before
  // the quote, so "a" is split off first and the remainder then yields "c,d". A trailing comma
  // adds no empty token because nothing is left after it. Trail bytes in CP932 are 0x40 or higher,
  // so Japanese text cannot be mistaken for a quote or comma.
  const std::vector<std::pair<std::string, V>> cases = {
      {"", V{}},
      {"a", V{"a"}},
      {"a,b", V{"a", "b"}},
      {"\"x,y\",z", V{"x,y", "z"}},
      {"a,,b", V{"a", "", "b"}},
      {"a,", V{"a"}},
      {",a", V{"", "a"}},
      {"\"\"", V{""}},
      {"\"\",b", V{"", "b"}},
      {"pre\"q\"post,z", V{"q", "z"}},      // text around the quotes is lost
      {"a\"b\"", V{"b"}},                   // a quote before any comma opens a quoted token
      {"a,b\"c,d\"", V{"a", "c,d"}},
      {"\"open", V{""}},                    // no closing quote: empty token
      {"\"open,rest", V{"", "rest"}},
      {" a , b ", V{" a ", " b "}},
      {"\"/POS:1,2,3,4\",x", V{"/POS:1,2,3,4", "x"}},
      {platform::Sj("\"こんにちは、世界\",表"), V{platform::Sj("こんにちは、世界"), platform::Sj("表")}},
  };
  for (const auto& [rest, expected] : cases) EXPECT_EQ(AllTokens(rest), expected) << rest;
}

TEST(CmdNextToken, EmptyRestAnswersFalseAndClearsToken) {
  // A leftover value shows that the failing call resets the token instead of leaving the previous
  // one in place.
  std::string token = "stale";
  std::string rest;
  EXPECT_FALSE(TCmdCtrl::NextToken(token, rest));
  EXPECT_EQ(token, "");
}

TEST(CmdIsValue, Table) {
  EXPECT_TRUE(TCmdCtrl::IsValue("a"));
  // Only a slash in the very first position marks an option, so a leading space turns the token
  // into a value. The empty token counts as neither.
  EXPECT_TRUE(TCmdCtrl::IsValue(" /a"));
  EXPECT_TRUE(TCmdCtrl::IsValue("a/"));
  EXPECT_FALSE(TCmdCtrl::IsValue(""));
  EXPECT_FALSE(TCmdCtrl::IsValue("/"));
  EXPECT_FALSE(TCmdCtrl::IsValue("/WIN:1"));
  EXPECT_FALSE(TCmdCtrl::IsValue("/time:3"));
}

// ---- FindOption ------------------------------------------------------------

struct FindCase {
  std::string line;
  std::string name;
  // "No Search" stands for an absent option, which keeps it apart from an option present with an
  // empty value, as in "/TIME:".
  std::string expected;
};

TEST(CmdFindOption, Table) {
  // The last match wins, so /TIME:3 followed by /TIME:7 gives 7. The name must be followed
  // directly by the colon, which keeps TIME from matching TIMEHIDE and IF from matching IFS, and
  // its case matters. Options are found among comma-separated tokens: an unquoted /POS:1,2,3,4 is
  // split and yields just "1", and a slash inside a token does not count.
  const std::vector<FindCase> cases = {
      {"WaitTime 1,/TIME:3,/TIME:7", "TIME", "7"},
      {"WaitTime 1,/TIMEHIDE:3", "TIME", "No Search"},
      {"WaitTime 1,/TIMEHIDE:3", "TIMEHIDE", "3"},
      {"WaitTime 1,/time:3", "TIME", "No Search"},
      {"WaitTime 1,/TIME:", "TIME", ""},
      {"MsgDlg a,/IFS:%s%==x", "IF", "No Search"},
      {"MsgDlg a,/IF:%n%==1,/IFS:%s%==x", "IF", "%n%==1"},
      {"MsgDlg a,/IF:%n%==1,/IFS:%s%==x", "IFS", "%s%==x"},
      {"Graphic a,0,0,\"/POS:1,2,3,4\"", "POS", "1,2,3,4"},
      {"Graphic a,0,0,/POS:1,2,3,4", "POS", "1"},
      {"Graphic /WIN:2", "WIN", "2"},
      {"/WIN:2", "WIN", "No Search"},  // no space: no parameters at all
      {"MsgDlg", "WIN", "No Search"},
      {"MsgDlg x/WIN:2", "WIN", "No Search"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TCmdCtrl::FindOption(c.line, c.name), c.expected) << c.line << " " << c.name;
}

// ---- ParseCondition --------------------------------------------------------

struct ConditionCase {
  std::string value;
  std::string left;
  // Operator codes: 0 is ==, 1 is <>, 2 is >=, 3 is <=, 4 is >>, 5 is <<, 6 is <-, and -1 marks a
  // condition that could not be read.
  int32_t op;
  std::string right;
  std::string message;  // empty: no box
};

TEST(CmdParseCondition, Table) {
  // The left side runs from a leading % to the next one, and the two characters after it are the
  // operator. So %a%<<-5 splits into << and -5, not into <- and something else, while => is
  // unknown. A missing leading % gives the left-side message, but a missing closing % gives the
  // operator message. An empty name (%%) and an empty right side are accepted.
  const std::vector<ConditionCase> cases = {
      {"%count%>=3", "%count%", 2, "3", ""},
      {"%name%<-abc", "%name%", 6, "abc", ""},
      {"%a%==1", "%a%", 0, "1", ""},
      {"%a%<>1", "%a%", 1, "1", ""},
      {"%a%<=1", "%a%", 3, "1", ""},
      {"%a%>>1", "%a%", 4, "1", ""},
      {"%a%<<-5", "%a%", 5, "-5", ""},
      {"%a%==%b%", "%a%", 0, "%b%", ""},
      {"%s%==", "%s%", 0, "", ""},
      {"%%==1", "%%", 0, "1", ""},
      {platform::Sj("%名前%==太郎"), platform::Sj("%名前%"), 0, platform::Sj("太郎"), ""},
      {"%a%=>1", "%a%", -1, "1", kOperatorMessage},
      {"%a%=", "%a%", -1, "", kOperatorMessage},
      {"%a%", "%a%", -1, "", kOperatorMessage},
      {"%a", "%a", -1, "", kOperatorMessage},
      {"a%==1", "", -1, "", kLeftSideMessage},
      {"", "", -1, "", kLeftSideMessage},
  };
  for (const auto& c : cases) {
    // A new recorder for each case keeps the box count from carrying over.
    BoxRecorder boxes;
    const TCondition condition = TCmdCtrl::ParseCondition(c.value);
    EXPECT_EQ(condition.Op, c.op) << c.value;
    // For a condition that failed, the sides are not compared; the Left and Right values in those
    // table rows have no effect.
    if (c.op >= 0) {
      EXPECT_EQ(condition.Left, c.left) << c.value;
      EXPECT_EQ(condition.Right, c.right) << c.value;
    }
    if (c.message.empty()) {
      EXPECT_TRUE(boxes.Texts().empty()) << c.value;
    } else {
      // ASSERT stops here if no box was shown, because the next lines index the first entry.
      ASSERT_EQ(boxes.Texts().size(), 1u) << c.value;
      EXPECT_EQ(boxes.Texts()[0], c.message) << c.value;
      EXPECT_EQ(boxes.Kinds()[0], platform::BoxKind::Error);
    }
  }
}

// ---- ParseOptions ----------------------------------------------------------

TEST(CmdParseOptions, DefaultsWithoutOptions) {
  const TOptParam options = TCmdCtrl::ParseOptions("MsgDlg Hello,1");
  EXPECT_EQ(options.Time, 0);
  EXPECT_EQ(options.TimeHide, 0);
  // The unset operator is -1 because 0 already means ==.
  EXPECT_EQ(options.IfOp, -1);
  EXPECT_EQ(options.IfsOp, -1);
  EXPECT_TRUE(options.IfLeft.empty() && options.IfRight.empty());
  EXPECT_TRUE(options.IfsLeft.empty() && options.IfsRight.empty());
  EXPECT_EQ(options.PosLeft, 0);
  EXPECT_EQ(options.PosTop, 0);
  EXPECT_EQ(options.PosRight, 0);
  EXPECT_EQ(options.PosBottom, 0);
  // White, 0xFFFFFF, is the default, not 0, which would be black.
  EXPECT_EQ(options.Color, 16777215);
  EXPECT_EQ(options.Size, 0);
  EXPECT_EQ(options.Win, 0);

  TOptParam changed;
  changed.Win = 3;
  changed.IfLeft = "%x%";
  // Starts from changed fields to show that InitOptions resets a used record to exactly what a
  // line without options parses to.
  TCmdCtrl::InitOptions(changed);
  EXPECT_EQ(changed, options);
}

TEST(CmdParseOptions, EveryOption) {
  // /POS needs its quotes here, since its commas would otherwise end the token after the first
  // number.
  const TOptParam o = TCmdCtrl::ParseOptions(
      "MsgDlg a,/IF:%n%>=3,/IFS:%s%<-ab,/TIME:5,/TIMEHIDE:9,\"/POS:10,20,110,60\","
      "/COLOR:clSilver,/SIZE:24,/WIN:2");
  EXPECT_EQ(o.IfLeft, "%n%");
  EXPECT_EQ(o.IfOp, 2);
  EXPECT_EQ(o.IfRight, "3");
  EXPECT_EQ(o.IfsLeft, "%s%");
  EXPECT_EQ(o.IfsOp, 6);
  EXPECT_EQ(o.IfsRight, "ab");
  EXPECT_EQ(o.Time, 5);
  EXPECT_EQ(o.TimeHide, 9);
  EXPECT_EQ(TCmdCtrl::PosRect(o), (TPosRect{10, 20, 110, 60}));
  EXPECT_EQ(o.PosRight, 110);  // stored left, right, top, bottom
  EXPECT_EQ(o.PosTop, 20);
  EXPECT_EQ(o.Color, platform::clSilver);
  EXPECT_EQ(o.Size, 24);
  EXPECT_EQ(o.Win, 2);
}

TEST(CmdParseOptions, PosValues) {
  // Each number followed by a comma goes to left, top and right in turn, and whatever remains goes
  // to bottom. That is why "1,2,3" gives right 0 and bottom 3, and a lone 7 becomes the bottom.
  // With five numbers the remainder is "4,5", which does not convert. Unlike the other numeric
  // options, a bad number here becomes 0 without an exception.
  const std::vector<std::pair<std::string, TPosRect>> cases = {
      {"Graphic a,0,0,\"/POS:1,2,3,4\"", {1, 2, 3, 4}},
      {"Graphic a,0,0,\"/POS:1,2,3\"", {1, 2, 0, 3}},
      {"Graphic a,0,0,\"/POS:7\"", {0, 0, 0, 7}},
      {"Graphic a,0,0,/POS:10,20,110,60", {0, 0, 0, 10}},
      {"Graphic a,0,0,\"/POS:a,b,c,d\"", {0, 0, 0, 0}},
      {"Graphic a,0,0,\"/POS:$10,-2, 3,0x20\"", {16, -2, 3, 32}},
      {"Graphic a,0,0,\"/POS:1,2,3,4,5\"", {1, 2, 3, 0}},  // "4,5" is not a number
  };
  for (const auto& [line, rect] : cases)
    EXPECT_EQ(TCmdCtrl::PosRect(TCmdCtrl::ParseOptions(line)), rect) << line;
}

TEST(CmdParseOptions, ColorValues) {
  // Colour names match in any case. Numbers may be decimal or hexadecimal with $ or 0x.
  const std::vector<std::pair<std::string, platform::TColor>> cases = {
      {"/COLOR:clSilver", platform::clSilver},
      {"/COLOR:CLSILVER", platform::clSilver},
      {"/COLOR:clRed", platform::clRed},
      {"/COLOR:0x00FF00", 0x00FF00},
      {"/COLOR:$80", 0x80},
      {"/COLOR:255", 255},
  };
  for (const auto& [option, color] : cases)
    EXPECT_EQ(TCmdCtrl::ParseOptions("MsgDlg a," + option).Color, color) << option;
}

TEST(CmdParseOptions, StrictValuesRaiseConversionError) {
  // These options have no fallback: an empty value, a fraction, an unknown colour name and a
  // number beyond 32 bits all throw out of ParseOptions, so a caller gets no partly filled record.
  const std::vector<std::string> lines = {
      "WaitTime 1,/TIME:x",    "WaitTime 1,/TIME:",       "WaitTime 1,/TIMEHIDE:1.5",
      "MsgDlg a,/SIZE:big",    "MsgDlg a,/WIN:one",       "MsgDlg a,/COLOR:clNothing",
      "MsgDlg a,/TIME:99999999999",
  };
  for (const auto& line : lines) {
    EXPECT_THROW(TCmdCtrl::ParseOptions(line), platform::EConvertError) << line;
  }
}

TEST(CmdParseOptions, ConversionErrorNamesTheText) {
  // A try block is used because the text of the exception is checked as well, not just its type.
  try {
    TCmdCtrl::ParseOptions("WaitTime 1,/TIME:x");
    FAIL() << "no conversion error";
  } catch (const platform::EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
  }
}

TEST(CmdParseOptions, FaultyConditionLeavesFieldsUnsetAndReportsOnEveryParse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"MsgDlg a,/IF:%a%=>1", kOperatorMessage},
      {"MsgDlg a,/IF:a%==1", kLeftSideMessage},
      {"MsgDlg a,/IFS:%a%=>1", kOperatorMessage},
      {"MsgDlg a,/IFS:a%==1", kLeftSideMessage},
  };
  for (const auto& [line, message] : cases) {
    // One recorder spans both passes, so two equal texts are expected: the box appears again each
    // time the line is parsed. A faulty condition does not throw; its operator stays -1 and both
    // sides stay empty, just as if the option were missing.
    BoxRecorder boxes;
    for (int pass = 0; pass < 2; ++pass) {
      const TOptParam options = TCmdCtrl::ParseOptions(line);
      EXPECT_EQ(options.IfOp, -1) << line;
      EXPECT_EQ(options.IfsOp, -1) << line;
      EXPECT_TRUE(options.IfLeft.empty() && options.IfsLeft.empty()) << line;
      EXPECT_TRUE(options.IfRight.empty() && options.IfsRight.empty()) << line;
    }
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{message, message})) << line;
  }
}

TEST(CmdParseOptions, LowerCaseOptionIsNotAnOption) {
  // The lower-case form is skipped silently: no exception, no box, and the 3 is lost.
  EXPECT_EQ(TCmdCtrl::ParseOptions("WaitTime 1,/time:3").Time, 0);
}

// ---- BuildOptions ----------------------------------------------------------

struct BuildCase {
  const char* name;
  TOptParam options;
  std::string expected;
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything. Fields
// they leave alone keep their defaults.
TOptParam With(void (*set)(TOptParam&)) {
  TOptParam options;
  set(options);
  return options;
}

TEST(CmdBuildOptions, Table) {
  // Options at their defaults are not written, and each one written is quoted so that commas
  // inside it survive tokenizing. A record can hold things that are dropped: TimeHide when Time is
  // set, a position whose left equals its right, an IF with an empty right side or with operator
  // 6, and an IFS with operator 2. IFS does accept an empty right side. Colours without a name
  // come out as eight hex digits.
  const std::vector<BuildCase> cases = {
      {"defaults", TOptParam{}, ""},
      {"time and win", With([](TOptParam& o) { o.Time = 5; o.Win = 2; }),
       "\"/TIME:5\",\"/WIN:2\""},
      {"time wins over timehide", With([](TOptParam& o) { o.Time = 5; o.TimeHide = 9; }),
       "\"/TIME:5\""},
      {"timehide", With([](TOptParam& o) { o.TimeHide = 9; }), "\"/TIMEHIDE:9\""},
      {"empty pos", With([](TOptParam& o) { o.PosLeft = o.PosRight = 5; o.PosBottom = 9; }), ""},
      {"pos", With([](TOptParam& o) { o.PosLeft = 1; o.PosTop = 2; o.PosRight = 3; o.PosBottom = 4; }),
       "\"/POS:1,2,3,4\""},
      {"if", With([](TOptParam& o) { o.IfLeft = "%n%"; o.IfOp = 4; o.IfRight = "%m%"; }),
       "\"/IF:%n%>>%m%\""},
      {"if without right side", With([](TOptParam& o) { o.IfLeft = "%n%"; o.IfOp = 0; }), ""},
      {"if with contains", With([](TOptParam& o) { o.IfLeft = "%n%"; o.IfOp = 6; o.IfRight = "1"; }),
       ""},
      {"ifs contains", With([](TOptParam& o) { o.IfsLeft = "%s%"; o.IfsOp = 6; o.IfsRight = "ab"; }),
       "\"/IFS:%s%<-ab\""},
      {"ifs empty right", With([](TOptParam& o) { o.IfsLeft = "%s%"; o.IfsOp = 1; }),
       "\"/IFS:%s%<>\""},
      {"ifs ordering", With([](TOptParam& o) { o.IfsLeft = "%s%"; o.IfsOp = 2; o.IfsRight = "a"; }),
       ""},
      {"color name", With([](TOptParam& o) { o.Color = platform::clSilver; }), "\"/COLOR:clSilver\""},
      {"color number", With([](TOptParam& o) { o.Color = 0x123456; }), "\"/COLOR:0x00123456\""},
      {"size", With([](TOptParam& o) { o.Size = 12; }), "\"/SIZE:12\""},
      {"negative win", With([](TOptParam& o) { o.Win = -1; }), ""},
      {"all in order",
       With([](TOptParam& o) {
         // The fields are set in a different order from the output, and Left and Top are 0, so the
         // case shows that the order is fixed and that a zero corner does not suppress /POS.
         o.Win = 1; o.Size = 9; o.Color = 0x123456; o.PosLeft = 0; o.PosTop = 0; o.PosRight = 1;
         o.PosBottom = 1; o.TimeHide = 2; o.IfsLeft = "%s%"; o.IfsOp = 0; o.IfsRight = "x";
         o.IfLeft = "%n%"; o.IfOp = 3; o.IfRight = "4";
       }),
       "\"/IF:%n%<=4\",\"/IFS:%s%==x\",\"/TIMEHIDE:2\",\"/POS:0,0,1,1\",\"/COLOR:0x00123456\","
       "\"/SIZE:9\",\"/WIN:1\""},
  };
  for (const auto& c : cases) EXPECT_EQ(TCmdCtrl::BuildOptions(c.options), c.expected) << c.name;
}

TEST(CmdBuildOptions, WrittenOptionsParseBack) {
  TOptParam o;
  o.IfLeft = "%n%";
  o.IfOp = 5;
  o.IfRight = "10";
  o.IfsLeft = platform::Sj("%名%");
  o.IfsOp = 6;
  // The comma would cut this value short if BuildOptions did not put quotes around the option.
  o.IfsRight = platform::Sj("あ,い");
  // Time stays 0 because just one of the two is written; setting both could not give back an equal
  // record.
  o.TimeHide = 4;
  o.PosLeft = -3;
  o.PosTop = 2;
  o.PosRight = 640;
  o.PosBottom = 480;
  // The top bit is set, so the value is negative as a signed 32-bit number and must survive being
  // written as text and read again.
  o.Color = static_cast<platform::TColor>(0x80000005u);
  o.Size = 18;
  o.Win = 5;
  // The lone comma after the space stands for an empty first parameter, and the options follow as
  // further tokens.
  EXPECT_EQ(TCmdCtrl::ParseOptions("MsgDlg ," + TCmdCtrl::BuildOptions(o)), o);
}

// ---- QuoteText, flags, Covers ----------------------------------------------

TEST(CmdQuoteText, Table) {
  const std::vector<std::pair<std::string, std::string>> clean = {
      {"abc", "\"abc\""}, {"", "\"\""}, {"a,b", "\"a,b\""}, {platform::Sj("表示"), "\"" + platform::Sj("表示") + "\""}};
  for (const auto& [text, expected] : clean) {
    BoxRecorder boxes;
    EXPECT_EQ(TCmdCtrl::QuoteText(text), expected);
    EXPECT_TRUE(boxes.Texts().empty());
  }
  // The text is cut at its first quote and the remainder dropped, so "x" is all that is left of
  // x"y"z. One box is shown per call, however many quotes the text holds.
  const std::vector<std::pair<std::string, std::string>> cut = {
      {"ab\"cd", "\"ab\""}, {"\"x", "\"\""}, {"x\"y\"z", "\"x\""}};
  for (const auto& [text, expected] : cut) {
    BoxRecorder boxes;
    EXPECT_EQ(TCmdCtrl::QuoteText(text), expected) << text;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kQuoteMessage}) << text;
  }
}

TEST(CmdQuoteText, MessageKeepsLineFeedBeforeCarriageReturn) {
  // The cut cases compare the box with this constant, so pinning its order here also guards the
  // expected text against being tidied to \r\n.
  EXPECT_NE(kQuoteMessage.find("\n\r"), std::string::npos);
  EXPECT_EQ(kQuoteMessage.find("\r\n"), std::string::npos);
}

TEST(CmdToFlag, Table) {
  // A flag is set for values above 0, so -1 counts as off. The number is read strictly, and $10 is
  // 16.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true}, {"2", true}, {"$10", true}, {" 1", true},
      {"0", false}, {"-1", false}, {"+0", false}};
  for (const auto& [token, flag] : cases) EXPECT_EQ(TCmdCtrl::ToFlag(token), flag) << token;
  for (const std::string bad : {"x", "", "1x", "true"})
    EXPECT_THROW(TCmdCtrl::ToFlag(bad), platform::EConvertError) << bad;
  // Writing produces just 1 or 0, which ToFlag reads back to the same flag; a 2 that was read is
  // not kept.
  EXPECT_EQ(TCmdCtrl::FlagText(true), "1");
  EXPECT_EQ(TCmdCtrl::FlagText(false), "0");
}

TEST(CmdCovers, Table) {
  struct CoverCase {
    TPosRect a, b;
    bool covers;
  };
  // The first rectangle must contain the second, with shared edges allowed, so a rectangle covers
  // itself even when it is empty. The last four cases each step over a single edge by 1: left,
  // top, right, then bottom.
  const std::vector<CoverCase> cases = {
      {{0, 0, 100, 100}, {10, 10, 20, 20}, true},
      {{0, 0, 100, 100}, {0, 0, 100, 100}, true},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, true},
      {{10, 10, 20, 20}, {0, 0, 100, 100}, false},
      {{0, 0, 100, 100}, {-1, 0, 50, 50}, false},
      {{0, 0, 100, 100}, {0, -1, 50, 50}, false},
      {{0, 0, 100, 100}, {0, 0, 101, 50}, false},
      {{0, 0, 100, 100}, {0, 0, 50, 101}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TCmdCtrl::Covers(c.a, c.b), c.covers);
}

}  // namespace
}  // namespace tavlo::player
