/*
 * Exercises TFlagCtrl, which holds a script's numeric and text variables, expands them in texts
 * and evaluates the conditions on command lines. The fixture builds a header document in memory
 * and hands it to InitFromHeader, so a test calls Init or InitStandard before it expects declared
 * names. Date, time and ticks come from fixture fields that tests change between reads.
 * BoxRecorder gathers the error boxes; their texts are compared in CP932, while the literals here
 * are UTF-8 and pass through platform::Sj first.
 */
#include "player/script/Flag_ctrl.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/BoxRecorder.h"
#include "platform/Cp932.h"
#include "platform/IntConv.h"
#include "player/script/Tvs_ctrl.h"

namespace tavlo::player {
namespace {

using test::BoxRecorder;
using Strings = std::vector<std::string>;

const std::string kUndefined = "<未定義変数>";
const std::string kAmpMessage =
    "\"&&\"の数が合いません\r\n文に文字列変数を埋め込む場合は \"&&\"で囲む必要があります";
const std::string kPercentMessage =
    "\"%\"の数が合いません\r\n文に数値変数を埋め込む場合は \"%\"で囲む必要があります";
const std::string kLeftMessage =
    "オプションパラメータ\"/IF\"の左辺は\r\n変数名を指定する必要があります";
const std::string kOperatorMessage = "比較演算子が適切ではありません";
const std::string kNumericOpMessage = "数値変数に対して使用できない\r\n比較演算子が使用されました";
const std::string kTextOpMessage = "文字列変数に対して使用できない\r\n比較演算子が使用されました";

std::string MissingValue(const std::string& name) { return "数値変数“" + name + "”は存在しません"; }
std::string MissingString(const std::string& name) { return "文字列変数“" + name + "”は存在しません"; }

Strings SjAll(const Strings& utf8) {
  Strings out;
  for (const auto& s : utf8) out.push_back(platform::Sj(s));
  return out;
}

// A script header from UTF-8 head blocks: {block name, content lines}.
TTavloFileCtrl Header(const std::vector<std::pair<std::string, Strings>>& blocks) {
  std::string text;
  for (const auto& [name, lines] : blocks) {
    text += "<Head=\"" + name + "\">\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    text += "<Head End>\r\n";
  }
  TTavloFileCtrl doc;
  doc.LoadFromStream(platform::Sj(text));
  return doc;
}

// A store with a clock standing at a given time and a tick counter the
// test moves.
class FlagCtrlTest : public ::testing::Test {
 protected:
  // Both lambdas read the fixture's fields at call time, so a test can move the clock after the
  // store is built. The fields are declared before flags and so are initialised first.
  FlagCtrlTest()
      : flags([this] { return now; }, [this] { return tick; }) {}

  void Init(const std::vector<std::pair<std::string, Strings>>& blocks) {
    // The document dies when Init returns, so what the tests read afterwards has to be held by the
    // store itself.
    TTavloFileCtrl doc = Header(blocks);
    flags.InitFromHeader(doc);
  }

  void InitStandard() {
    // The values are chosen for the tables below: count equals limit and name equals other for
    // comparisons between variables, rate brings in a stray "%", and ref holds a numeric reference
    // for the second expansion pass.
    Init({{"ValueFlag", {"count=5", "limit=5", "zero=0", "a=1"}},
          {"StringFlag", {"name=太郎", "other=太郎", "rate=50%", "ref=%count%", "s=x"}}});
  }

  TLocalTime now{1999, 12, 31, 9, 5, 7, 5};
  uint32_t tick = 100000;
  TFlagCtrl flags;
  BoxRecorder boxes;
};

// The comment line and the line without "=" declare nothing. "bad=x1" still declares a variable,
// with value 0, and both "dup" lines take an entry, which makes seven; a read finds the first of
// them. Text names and values keep their spaces, and a value runs on past a second "=".
TEST_F(FlagCtrlTest, DeclaresVariablesFromTheHeadBlocks) {
  Init({{"ValueFlag", {"// comment=9", "count=5", "no equals here", "bad=x1", "hex=$10",
                       "spaced= 7", "dup=1", "dup=2", "neg=-3"}},
        {"StringFlag", {"name=太郎", "eq=a=b", "empty=", " sp = v "}}});
  Strings names;
  flags.ListValueNames(names);
  EXPECT_EQ(names, (Strings{"count", "bad", "hex", "spaced", "dup", "dup", "neg"}));
  EXPECT_EQ(flags.GetValue("count"), 5);
  EXPECT_EQ(flags.GetValue("bad"), 0);
  EXPECT_EQ(flags.GetValue("hex"), 16);
  EXPECT_EQ(flags.GetValue("spaced"), 7);
  EXPECT_EQ(flags.GetValue("dup"), 1);
  EXPECT_EQ(flags.GetValue("neg"), -3);
  flags.ListStringNames(names);
  EXPECT_EQ(names, (Strings{"name", "eq", "empty", " sp "}));
  EXPECT_EQ(flags.GetString("name"), platform::Sj("太郎"));
  EXPECT_EQ(flags.GetString("eq"), "a=b");
  EXPECT_EQ(flags.GetString("empty"), "");
  EXPECT_EQ(flags.GetString(" sp "), " v ");
  EXPECT_EQ(flags.GetValueFlagCount(), 7);
  EXPECT_EQ(flags.GetStringFlagCount(), 4);
  EXPECT_EQ(flags.GetStartTick(), 100000u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Reads stop at the first "dup", so if the write had gone to the second entry the read would still
// give 1.
TEST_F(FlagCtrlTest, SetChangesTheFirstEntryOfAName) {
  Init({{"ValueFlag", {"dup=1", "dup=1"}}, {"StringFlag", {"t=a"}}});
  flags.SetValue("dup", 42);
  EXPECT_EQ(flags.GetValue("dup"), 42);
  flags.SetString("t", platform::Sj("新しい"));
  EXPECT_EQ(flags.GetString("t"), platform::Sj("新しい"));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Three reads miss and give three boxes, in call order; the two writes add none. Reading "nope"
// after writing it still gives 0, so a write does not declare a name.
TEST_F(FlagCtrlTest, UndeclaredNamesAreReportedOnReadAndIgnoredOnWrite) {
  InitStandard();
  EXPECT_EQ(flags.GetValue("Count"), 0);  // names are case-sensitive
  EXPECT_EQ(flags.GetString(platform::Sj("名前")), platform::Sj(kUndefined));
  flags.SetValue("nope", 3);
  flags.SetString("nope", "x");
  EXPECT_EQ(flags.GetValue("nope"), 0);
  EXPECT_EQ(boxes.Texts(), SjAll({MissingValue("Count"), MissingString("名前"),
                                  MissingValue("nope")}));
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.kind, platform::BoxKind::Error);
    EXPECT_EQ(box.buttons, platform::BoxButtons::Ok);
  }
  Strings names;
  flags.ListValueNames(names);
  EXPECT_EQ(names.size(), 4u);
}

// The numeric table takes 401 entries and the text table 201. Here 405 and 203 are declared, so
// four and two are left over, yet each table reports once. The last entries that fit are v400 and
// s200.
TEST_F(FlagCtrlTest, DeclarationsBeyondTheTablesAreReportedOnceAndIgnored) {
  Strings values, texts;
  for (int i = 0; i < 405; ++i) values.push_back("v" + std::to_string(i) + "=" + std::to_string(i));
  for (int i = 0; i < 203; ++i) texts.push_back("s" + std::to_string(i) + "=t" + std::to_string(i));
  Init({{"ValueFlag", values}, {"StringFlag", texts}});
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(boxes.Texts()[0].find("401"), std::string::npos);
  EXPECT_NE(boxes.Texts()[1].find("201"), std::string::npos);
  EXPECT_EQ(flags.GetValueFlagCount(), 401);
  EXPECT_EQ(flags.GetStringFlagCount(), 201);
  EXPECT_EQ(flags.GetValue("v400"), 400);
  EXPECT_EQ(flags.GetString("s200"), "t200");
  // Drops the two boxes from loading, so that the next comparison sees just the boxes of the
  // failed reads.
  boxes.Clear();
  EXPECT_EQ(flags.GetValue("v401"), 0);
  EXPECT_EQ(flags.GetString("s201"), platform::Sj(kUndefined));
  EXPECT_EQ(boxes.Texts(), SjAll({MissingValue("v401"), MissingString("s201")}));
  flags.SetValue("v401", 1);  // must not land anywhere
  EXPECT_EQ(flags.GetValue("v0"), 0);
  EXPECT_EQ(flags.GetValue("v400"), 400);
}

// Exactly 401 declarations fill the table without a box; the report starts with the first one that
// does not fit.
TEST_F(FlagCtrlTest, FullTablesAreNotReported) {
  Strings values;
  for (int i = 0; i < 401; ++i) values.push_back("v" + std::to_string(i) + "=1");
  Init({{"ValueFlag", values}});
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(flags.GetValueFlagCount(), 401);
}

TEST_F(FlagCtrlTest, DateAndTimeVariables) {
  InitStandard();
  // The combined forms are decimal digits put side by side: 1999 * 10000 + 12 * 100 + 31 =
  // 19991231, and 9 * 10000 + 5 * 100 + 7 = 90507, which has no leading zero.
  const std::pair<const char*, int32_t> cases[] = {
      {"@年月日", 19991231}, {"@年", 1999}, {"@月", 12}, {"@日", 31},
      {"@時分秒", 90507},    {"@時", 9},    {"@分", 5},  {"@秒", 7}};
  for (const auto& [name, value] : cases) EXPECT_EQ(flags.GetValue(platform::Sj(name)), value) << name;
  EXPECT_EQ(flags.GetString(platform::Sj("@曜日")), platform::Sj("金"));
  const char* weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
  for (int day = 0; day < 7; ++day) {
    // Just the weekday field changes while the date stays the same, so the name has to come from
    // this field, with 0 for Sunday, and not from a calculation on the date.
    now.DayOfWeek = day;
    EXPECT_EQ(flags.GetString(platform::Sj("@曜日")), platform::Sj(weekdays[day]));
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Names that begin with "@" miss silently, unlike undeclared ordinary names, which raise a box.
// Asking for one with the wrong type counts as a miss too, and writing to one changes nothing.
TEST_F(FlagCtrlTest, OtherSpecialNamesHaveNoValueAndCannotBeSet) {
  InitStandard();
  EXPECT_EQ(flags.GetValue("@nothing"), 0);
  EXPECT_EQ(flags.GetString("@nothing"), platform::Sj(kUndefined));
  EXPECT_EQ(flags.GetValue(platform::Sj("@曜日")), 0);          // a text variable
  EXPECT_EQ(flags.GetString(platform::Sj("@年")), platform::Sj(kUndefined));  // a numeric one
  flags.SetValue(platform::Sj("@年"), 5);
  EXPECT_EQ(flags.GetValue(platform::Sj("@年")), 1999);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FlagCtrlTest, ElapsedTimeCountsWholeSecondsSinceInitialisation) {
  InitStandard();
  const std::string elapsed = platform::Sj("@経過時間");
  EXPECT_EQ(flags.GetValue(elapsed), 0);
  // Milliseconds are cut to whole seconds, not rounded: 999 gives 0 and 61999 gives 61.
  const std::pair<uint32_t, int32_t> cases[] = {{999, 0}, {1000, 1}, {61999, 61}, {3600000, 3600}};
  for (const auto& [passed, seconds] : cases) {
    tick = 100000 + passed;
    EXPECT_EQ(flags.GetValue(elapsed), seconds) << passed;
  }
  // Across the wrap of the 32-bit counter.
  tick = 0xFFFFFC18u;  // 1000 ms before the wrap
  // A new initialisation takes the current tick as the start. From 1000 ms before the wrap to 2500
  // after it is 3500 ms in unsigned 32-bit arithmetic, hence 3 seconds.
  TTavloFileCtrl doc = Header({});
  flags.InitFromHeader(doc);
  tick = 2500;
  EXPECT_EQ(flags.GetValue(elapsed), 3);
}

TEST_F(FlagCtrlTest, RandomRangesOverRandomFlagMax) {
  Init({{"Tavlo", {"RandomFlagMax=6"}}});
  EXPECT_EQ(flags.GetRandomFlagMax(), 6);
  std::set<int32_t> seen;
  // The maximum is exclusive, so 6 allows 0 to 5. With even draws, 600 rounds make it practically
  // impossible that one of the six values is missed.
  for (int i = 0; i < 600; ++i) {
    const int32_t value = flags.GetValue(platform::Sj("@乱数"));
    ASSERT_GE(value, 0);
    ASSERT_LE(value, 5);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 6u);
}

// A missing or non-numeric setting falls back to 1000. A maximum of 1, 0 or below is kept out of
// the range calculation's way: the variable then reads as 0.
TEST_F(FlagCtrlTest, RandomFlagMaxDefaultsAndDegenerateValues) {
  Init({});
  EXPECT_EQ(flags.GetRandomFlagMax(), 1000);
  Init({{"Tavlo", {"RandomFlagMax=many"}}});
  EXPECT_EQ(flags.GetRandomFlagMax(), 1000);
  for (const char* max : {"1", "0", "-5"}) {
    Init({{"Tavlo", {std::string("RandomFlagMax=") + max}}});
    for (int i = 0; i < 20; ++i) EXPECT_EQ(flags.GetValue(platform::Sj("@乱数")), 0) << max;
  }
}

// Text and expected result are UTF-8 and converted in the loop; error is the flag Expand should
// hand back, and messages lists the boxes in order.
struct ExpandCase {
  const char* text;
  const char* expected;
  bool error;
  Strings messages;
};

// The text pass runs first and its output feeds the numeric pass: "&ref&!" becomes "%count%!" and
// then "5!". For the same reason the "%" inside rate's value "50%" counts as an unpaired sign. An
// unpaired sign is dropped, reported and sets the error flag. An undeclared name raises a box but
// leaves the flag false.
TEST_F(FlagCtrlTest, ExpandRunsTextThenNumericPass) {
  InitStandard();
  const ExpandCase cases[] = {
      {"&name&は%count%歳", "太郎は5歳", false, {}},
      {"plain", "plain", false, {}},
      {"", "", false, {}},
      {"&name&&other&", "太郎太郎", false, {}},
      {"a&b", "ab", true, {kAmpMessage}},
      {"a%b", "ab", true, {kPercentMessage}},
      {"率は&rate&です", "率は50です", true, {kPercentMessage}},
      {"&ref&!", "5!", false, {}},
      {"x&b%c", "xb%c", true, {kAmpMessage}},  // the numeric pass does not run
      {"%count%%limit%%", "55", true, {kPercentMessage}},
      {"&@曜日&曜日 %@年%年", "金曜日 1999年", false, {}},
      {"&nope&", "<未定義変数>", false, {MissingString("nope")}},
      {"%nope%", "0", false, {MissingValue("nope")}},
  };
  for (const ExpandCase& c : cases) {
    boxes.Clear();
    // Starts as the opposite of the expected flag, so a call that left it unwritten would fail.
    bool error = !c.error;
    EXPECT_EQ(flags.Expand(platform::Sj(c.text), error), platform::Sj(c.expected)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(boxes.Texts(), SjAll(c.messages)) << c.text;
  }
}

// The ampersands touch double-byte brackets on both sides, so cutting a character at either place
// would change the bytes around the inserted name.
TEST_F(FlagCtrlTest, ExpandKeepsDoubleByteCharactersWhole) {
  Init({{"StringFlag", {"who=下人"}}});
  const std::string text = platform::Sj("「&who&」が羅生門の下で雨やみを待っていた。");
  EXPECT_EQ(flags.Expand(text), platform::Sj("「下人」が羅生門の下で雨やみを待っていた。"));
  EXPECT_TRUE(boxes.Boxes().empty());
}

struct ConditionCase {
  const char* line;
  bool holds;
  Strings messages;
};

// A line without an option holds. Of several /IF options the last counts, while /IF and /IFS must
// both hold, and both are evaluated even when the first fails, as the two boxes in the last case
// show. A faulty condition is false. "<-" is the "contains" operator for texts, so "%count%<-5" is
// rejected for a number and not read as "less than -5". An empty right side is contained in
// nothing.
TEST_F(FlagCtrlTest, EvaluateConditionTable) {
  InitStandard();
  const ConditionCase cases[] = {
      {"MsgDlg x", true, {}},
      {"MsgDlg x,/IF:%count%>>4", true, {}},
      {"MsgDlg x,/IF:%count%<<5", false, {}},
      {"MsgDlg x,/IF:%count%==%limit%", true, {}},
      {"MsgDlg x,/IF:%count%<>%limit%", false, {}},
      {"MsgDlg x,/IF:%count%>=5", true, {}},
      {"MsgDlg x,/IF:%count%<=4", false, {}},
      {"MsgDlg x,/IF:%count%==0x5", true, {}},
      {"MsgDlg x,/IF:%count%==-5", false, {}},
      {"MsgDlg x,/IF:%count%==4,/IF:%count%==5", true, {}},  // the last one counts
      {"MsgDlg x,/IF:%count%<-5", false, {kNumericOpMessage}},
      {"MsgDlg x,/IF:%count%=>1", false, {kOperatorMessage}},
      {"MsgDlg x,/IF:count%==1", false, {kLeftMessage}},
      {"MsgDlg x,/IF:%nope%==0", true, {MissingValue("nope")}},
      {"MsgDlg x,/if:%count%==0", true, {}},  // not an option
      {"MsgDlg x,/IFS:%name%<-郎", true, {}},
      {"MsgDlg x,/IFS:%name%<-次郎", false, {}},
      {"MsgDlg x,/IFS:%name%<-", false, {}},
      {"MsgDlg x,/IFS:%name%==太郎", true, {}},
      {"MsgDlg x,/IFS:%name%<>太郎", false, {}},
      {"MsgDlg x,/IFS:%name%==%other%", true, {}},
      {"MsgDlg x,/IFS:%name%>=x", false, {kTextOpMessage}},
      {"MsgDlg x,/IFS:name==x", false, {kLeftMessage}},
      {"MsgDlg x,/IFS:%@曜日%==金", true, {}},
      {"MsgDlg x,/IF:%a%==1,/IFS:%s%==x", true, {}},
      {"MsgDlg x,/IF:%a%==2,/IFS:%s%==x", false, {}},
      {"MsgDlg x,/IF:%a%==1,/IFS:%s%==y", false, {}},
      {"MsgDlg x,/IF:%a%<-1,/IFS:%s%>>y", false, {kNumericOpMessage, kTextOpMessage}},
  };
  for (const ConditionCase& c : cases) {
    boxes.Clear();
    EXPECT_EQ(flags.EvaluateCondition(platform::Sj(c.line)), c.holds) << c.line;
    EXPECT_EQ(boxes.Texts(), SjAll(c.messages)) << c.line;
  }
}

// The same line is evaluated twice: 5 > 4 holds, and 4 > 4 does not, so the variable is read anew
// on each call.
TEST_F(FlagCtrlTest, ConditionFollowsVariableChanges) {
  InitStandard();
  const std::string line = "MsgDlg x,/IF:%count%>>4";
  EXPECT_TRUE(flags.EvaluateCondition(line));
  flags.SetValue("count", 4);
  EXPECT_FALSE(flags.EvaluateCondition(line));
}

// Unlike the other faulty conditions, which show a box and answer false, this one leaves through
// an exception that the caller has to handle.
TEST_F(FlagCtrlTest, NumericRightSideThatIsNoNumberRaises) {
  InitStandard();
  EXPECT_THROW(flags.EvaluateCondition("MsgDlg x,/IF:%count%==five"), platform::EConvertError);
}

}  // namespace
}  // namespace tavlo::player
