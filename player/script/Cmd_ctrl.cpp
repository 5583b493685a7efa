/*
 * Turns script lines into typed command records and writes some of them back as lines. A line is a
 * command word, a space and comma-separated tokens: positional parameters, with options of the
 * form "/NAME:value" among or after them. A parser first calls StartRecord, which searches the
 * whole line for options, then runs a TParamReader over the same line from its start; both split
 * it with TakeToken. The order of the reader calls is the line format, so a writer must emit its
 * items in the same order. Nothing parsed is kept between calls.
 */
#include "player/script/Cmd_ctrl.h"

#include <utility>

#include "platform/Cp932.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"

namespace tavlo::player {

namespace {

enum class TCase { Exact, Ignore };

// Index of word in the table, or -1.
template <size_t N>
int32_t FindWord(const std::array<std::string_view, N>& words, std::string_view word, TCase match) {
  for (size_t i = 0; i < N; ++i) {
    const bool same = match == TCase::Exact ? words[i] == word : platform::SameIgnoringAsciiCase(words[i], word);
    if (same) return static_cast<int32_t>(i);
  }
  return -1;
}

// The table's word for a value, or fallback when the value is outside it.
template <size_t N>
std::string_view WordOf(const std::array<std::string_view, N>& words, int32_t value,
                        std::string_view fallback) {
  return (value >= 0 && static_cast<size_t>(value) < N) ? words[value] : fallback;
}

// One token from the front of rest; rest is shortened in place.
bool TakeToken(std::string_view& token, std::string_view& rest) {
  // Cleared first, so the token is empty both at the end of the line and when a quoted token is
  // not closed.
  token = {};
  if (rest.empty()) return false;
  // If there is no comma, npos makes the substr calls below take the whole rest.
  const size_t comma = rest.find(',');
  // Only a quote before the first comma opens a quoted token.
  const size_t quote = rest.substr(0, comma).find('"');
  // Text before the quote is dropped, and commas inside the quotes belong to the token. Without a
  // closing quote the token stays empty and reading resumes after the next comma: `"abc,5` gives
  // an empty token, then "5".
  if (quote != std::string_view::npos) {
    rest.remove_prefix(quote + 1);
    const size_t closing = rest.find('"');
    if (closing != std::string_view::npos) {
      token = rest.substr(0, closing);
      rest.remove_prefix(closing + 1);
    }
  } else {
    token = rest.substr(0, comma);
  }
  // Whatever stands between a closing quote and the next comma is skipped: `"a,b" x,7` gives "a,b"
  // and leaves "7". A trailing comma leaves an empty rest, so "5," holds one token, just like "5".
  const size_t next = rest.find(',');
  rest = next != std::string_view::npos ? rest.substr(next + 1) : std::string_view{};
  return true;
}

// Reads the positional parameters of a line in order. A token that is not a
// value (empty, an option, or past the end) leaves its field at the default.
class TParamReader {
 public:
  explicit TParamReader(std::string_view line)
      : params_(TCmdCtrl::ParamText(line)), rest_(params_) {}
  // Not copyable, because a copy's rest_ would still point into the params_ of the original.
  TParamReader(const TParamReader&) = delete;
  TParamReader& operator=(const TParamReader&) = delete;

  void Text(std::string& field) { Next(field); }

  // Converts without a fallback value of its own, unlike Lenient. An absent parameter never
  // reaches the conversion and keeps the default.
  void Strict(int32_t& field) {
    std::string token;
    if (Next(token)) field = platform::StrToInt(token);
  }

  // Text that is no number sets the field to 0, while an absent parameter keeps the field's
  // default; the two can differ.
  void Lenient(int32_t& field) {
    std::string token;
    if (Next(token)) field = platform::StrToIntDef(token, 0);
  }

  void Flag(bool& field) {
    std::string token;
    if (Next(token)) field = TCmdCtrl::ToFlag(token);
  }

  // An unknown word leaves the default in place but still uses up its position.
  template <size_t N>
  void Keyword(int32_t& field, const std::array<std::string_view, N>& words, TCase match) {
    std::string token;
    if (!Next(token)) return;
    const int32_t index = FindWord(words, token, match);
    if (index >= 0) field = index;
  }

 private:
  // Uses up one token even when it refuses it, so later fields keep their positions: in "a,,5" the
  // second field stays at its default and the third gets 5. Past the end TakeToken yields an empty
  // token, which IsValue refuses, so its result needs no check.
  bool Next(std::string& value) {
    std::string_view token;
    TakeToken(token, rest_);
    if (!TCmdCtrl::IsValue(token)) return false;
    value.assign(token);
    return true;
  }

  // Must be declared before rest_, which is initialized as a view into it.
  const std::string params_;
  std::string_view rest_;
};

// "/POS:" value: left, top and right each before the next comma, bottom last.
TPosRect ReadPosValue(std::string_view value) {
  // Each call cuts one number off the front of value, so the calls must stay in left, top, right
  // order. Without a comma it returns 0 and consumes nothing: "10,20,30" gives left 10, top 20,
  // right 0 and bottom 30.
  const auto step = [&value]() -> int32_t {
    const size_t comma = value.find(',');
    if (comma == std::string_view::npos) return 0;
    const int32_t number = platform::StrToIntDef(value.substr(0, comma), 0);
    value.remove_prefix(comma + 1);
    return number;
  };
  TPosRect rect;
  rect.Left = step();
  rect.Top = step();
  rect.Right = step();
  rect.Bottom = platform::StrToIntDef(value, 0);
  return rect;
}

bool Found(const std::string& value) { return value != kNoSearch; }

// Options parsed from a line; shared first step of every record parser.
template <typename Record>
Record StartRecord(std::string_view line) {
  // Starts from the record type's own defaults, which the positional reader later overwrites only
  // where the line has a value.
  Record record{};
  record.Options = TCmdCtrl::ParseOptions(line);
  return record;
}

// Joins the items of a text form with ",".
class TLineWriter {
 public:
  explicit TLineWriter(std::string_view commandWord) : line_(commandWord) { line_ += ' '; }

  TLineWriter& Item(std::string_view text) {
    // The flag, not the text, decides on the comma, so an empty first item still gets one after
    // it.
    if (!first_) line_ += ',';
    first_ = false;
    line_ += text;
    return *this;
  }
  TLineWriter& Quoted(std::string_view text) { return Item(TCmdCtrl::QuoteText(text)); }
  TLineWriter& Number(int32_t value) { return Item(platform::IntToStr(value)); }
  TLineWriter& Flag(bool value) { return Item(TCmdCtrl::FlagText(value)); }

  // The options always follow a final ",", even when they are empty.
  std::string Finish(const TOptParam& options) {
    // Without options a line therefore ends in a comma, such as "WindowShow 1,", which reads back
    // without an extra parameter. The text is moved out, so the writer is finished after this
    // call.
    line_ += ',';
    line_ += TCmdCtrl::BuildOptions(options);
    return std::move(line_);
  }

 private:
  std::string line_;
  bool first_ = true;
};

// Fixed texts, converted once.
const std::string& LeftSideMessage() {
  static const std::string text =
      platform::Sj("オプションパラメータ\"/IF\"の左辺は\r\n変数名を指定する必要があります");
  return text;
}

const std::string& OperatorMessage() {
  static const std::string text = platform::Sj("比較演算子が適切ではありません");
  return text;
}

const std::string& QuoteMessage() {
  static const std::string text = platform::Sj("文字列にダブルクォーテーション(\")は\n\r使用できません。");
  return text;
}

}  // namespace

std::string TCmdStrInput::DefaultStrInputCaption() {
  static const std::string caption = platform::Sj("文字列の入力");
  return caption;
}

// ---- Shared layer ----------------------------------------------------------

int32_t TCmdCtrl::Classify(std::string_view line) {
  // Tested before the word is cut out, since a comment need not have a space after its slashes.
  if (line.starts_with("//")) return ccComment;
  const std::string_view word = line.substr(0, line.find(' '));
  // A word's position in the table is its class number, so the table and the cc constants must
  // keep the same order. Case does not matter, and a line without a space is compared as a whole.
  for (size_t cls = ccMsgDlg; cls < kCommandWords.size(); ++cls)
    if (platform::SameIgnoringAsciiCase(word, kCommandWords[cls])) return static_cast<int32_t>(cls);
  return ccOther;
}

// Skips the whole run of spaces after the command word: "MsgDlg   a b" gives "a b". A line without
// a space has no parameters.
std::string TCmdCtrl::ParamText(std::string_view line) {
  size_t p = line.find(' ');
  if (p == std::string_view::npos) return {};
  while (p < line.size() && line[p] == ' ') ++p;
  return std::string(line.substr(p));
}

bool TCmdCtrl::NextToken(std::string& token, std::string& rest) {
  std::string_view view = rest;
  std::string_view piece;
  const bool found = TakeToken(piece, view);
  // The piece is a view into rest, so it must be copied out before rest is erased. For the same
  // reason token and rest must be different strings.
  token.assign(piece);
  rest.erase(0, rest.size() - view.size());
  return found;
}

// Quotes are already gone at this point, so a quoted text beginning with "/" also counts as an
// option and cannot fill a positional field.
bool TCmdCtrl::IsValue(std::string_view token) { return !token.empty() && token[0] != '/'; }

// The colon is part of the key, so looking for "IF" does not match "/IFS:". Case matters, and of
// several equal options the last one wins. An option whose value holds commas must be quoted as a
// whole: an unquoted /POS:1,2,3,4 would yield just "1".
std::string TCmdCtrl::FindOption(std::string_view line, std::string_view name) {
  std::string key = "/";
  key += name;
  key += ':';
  std::string result(kNoSearch);
  const std::string params = ParamText(line);
  std::string_view rest = params;
  std::string_view token;
  while (TakeToken(token, rest))
    if (token.starts_with(key)) result.assign(token.substr(key.size()));
  return result;
}

// Splits a condition into variable, two-character operator and right side. "%hp%", two operator
// characters and "10" give Left "%hp%" and Right "10". Nothing is trimmed, so a space after the
// name counts as part of the operator. Callers test Op for -1 to learn whether the condition is
// usable.
TCondition TCmdCtrl::ParseCondition(std::string_view value) {
  TCondition condition;
  if (!value.starts_with('%')) {
    platform::ShowError(LeftSideMessage());
    return condition;
  }
  const std::string_view v = value.substr(1);
  const size_t close = v.find('%');
  if (close == std::string_view::npos) {
    // No closing "%": there is no operator after the name.
    condition.Left = "%" + std::string(v);
  } else {
    condition.Left = "%" + std::string(v.substr(0, close + 1));
    const std::string_view afterName = v.substr(close + 1);
    const std::string_view operatorText = afterName.substr(0, 2);
    // Cut by the operator's real length, not by 2: with fewer than two characters after the name,
    // a fixed 2 would be out of range and throw.
    condition.Right = std::string(afterName.substr(operatorText.size()));
    condition.Op = FindWord(kConditionOperators, operatorText, TCase::Exact);
  }
  if (condition.Op < 0) platform::ShowError(OperatorMessage());
  return condition;
}

void TCmdCtrl::InitOptions(TOptParam& options) { options = TOptParam{}; }

// Looks up each known option separately, so their order on the line does not matter and unknown
// ones are passed over.
TOptParam TCmdCtrl::ParseOptions(std::string_view line) {
  TOptParam options;
  InitOptions(options);
  if (const std::string value = FindOption(line, "IF"); Found(value)) {
    TCondition condition = ParseCondition(value);
    // A condition without a valid operator has already been reported; it is dropped whole, leaving
    // the fields as InitOptions set them.
    if (condition.Op != -1) {
      options.IfLeft = std::move(condition.Left);
      options.IfRight = std::move(condition.Right);
      options.IfOp = condition.Op;
    }
  }
  if (const std::string value = FindOption(line, "IFS"); Found(value)) {
    TCondition condition = ParseCondition(value);
    if (condition.Op != -1) {
      options.IfsLeft = std::move(condition.Left);
      options.IfsRight = std::move(condition.Right);
      options.IfsOp = condition.Op;
    }
  }
  if (const std::string value = FindOption(line, "TIME"); Found(value))
    options.Time = platform::StrToInt(value);
  if (const std::string value = FindOption(line, "TIMEHIDE"); Found(value))
    options.TimeHide = platform::StrToInt(value);
  // The rectangle is taken as read, even if empty or inverted; BuildOptions later leaves out one
  // like that.
  if (const std::string value = FindOption(line, "POS"); Found(value)) {
    const TPosRect rect = ReadPosValue(value);
    options.PosLeft = rect.Left;
    options.PosTop = rect.Top;
    options.PosRight = rect.Right;
    options.PosBottom = rect.Bottom;
  }
  if (const std::string value = FindOption(line, "COLOR"); Found(value))
    options.Color = platform::StringToColor(value);
  if (const std::string value = FindOption(line, "SIZE"); Found(value))
    options.Size = platform::StrToInt(value);
  if (const std::string value = FindOption(line, "WIN"); Found(value))
    options.Win = platform::StrToInt(value);
  return options;
}

// Writes just the options that carry a meaning, joined by commas, and returns an empty text if
// there are none. Items are quoted whole because /POS has commas inside its value.
std::string TCmdCtrl::BuildOptions(const TOptParam& options) {
  std::string text;
  const auto add = [&text](const std::string& item) {
    if (!text.empty()) text += ',';
    text += QuoteText(item);
  };
  const auto& ops = kConditionOperators;
  // Here /IF takes operators 0 to 5 and needs both sides. /IFS below takes 0, 1 and 6 and may have
  // an empty right side, so a comparison with an empty string survives writing.
  if (options.IfOp >= 0 && options.IfOp <= 5 && !options.IfLeft.empty() && !options.IfRight.empty())
    add("/IF:" + options.IfLeft + std::string(ops[options.IfOp]) + options.IfRight);
  if ((options.IfsOp == 0 || options.IfsOp == 1 || options.IfsOp == 6) && !options.IfsLeft.empty())
    add("/IFS:" + options.IfsLeft + std::string(ops[options.IfsOp]) + options.IfsRight);
  // Only one of the two is written, and Time wins when both are set.
  if (options.Time > 0)
    add("/TIME:" + platform::IntToStr(options.Time));
  else if (options.TimeHide > 0)
    add("/TIMEHIDE:" + platform::IntToStr(options.TimeHide));
  if (options.PosLeft < options.PosRight && options.PosTop < options.PosBottom)
    add("/POS:" + platform::IntToStr(options.PosLeft) + "," + platform::IntToStr(options.PosTop) + "," +
        platform::IntToStr(options.PosRight) + "," + platform::IntToStr(options.PosBottom));
  if (options.Color != kDefaultOptionColor) add("/COLOR:" + platform::ColorToString(options.Color));
  if (options.Size > 0) add("/SIZE:" + platform::IntToStr(options.Size));
  if (options.Win > 0) add("/WIN:" + platform::IntToStr(options.Win));
  return text;
}

// The format has no escape for a quote, so the text is cut before the first one after a message:
// `say "hi"` is written as `"say "`.
std::string TCmdCtrl::QuoteText(std::string_view text) {
  const size_t quote = text.find('"');
  if (quote != std::string_view::npos) {
    platform::ShowError(QuoteMessage());
    text = text.substr(0, quote);
  }
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// Numbers above 0 are true, so "2" is true while "0" and "-1" are false.
bool TCmdCtrl::ToFlag(std::string_view token) { return platform::StrToInt(token) > 0; }

std::string TCmdCtrl::FlagText(bool flag) { return flag ? "1" : "0"; }

// Shared edges count as covered, so a rectangle covers itself.
bool TCmdCtrl::Covers(const TPosRect& a, const TPosRect& b) {
  return a.Left <= b.Left && a.Top <= b.Top && a.Right >= b.Right && a.Bottom >= b.Bottom;
}

TPosRect TCmdCtrl::PosRect(const TOptParam& options) {
  return {options.PosLeft, options.PosTop, options.PosRight, options.PosBottom};
}

// ---- Record parsers --------------------------------------------------------

TCmdMsgDlg TCmdCtrl::ParseMsgDlg(std::string_view line) {
  auto record = StartRecord<TCmdMsgDlg>(line);
  // The calls below follow the parameter order of the line. Swapping two of them, or adding one in
  // the middle, changes how existing scripts are read and must be matched in BuildMsgDlg.
  TParamReader params(line);
  params.Text(record.Text);
  params.Flag(record.Keep);
  params.Keyword(record.Mode, kMsgDlgModeWords, TCase::Exact);
  params.Keyword(record.Speed, kMsgDlgSpeedWords, TCase::Exact);
  params.Flag(record.WaitAtBreak);
  params.Flag(record.EndWait);
  params.Flag(record.EngineWait);
  return record;
}

TCmdGraphic TCmdCtrl::ParseGraphic(std::string_view line) {
  auto record = StartRecord<TCmdGraphic>(line);
  TParamReader params(line);
  params.Text(record.FileName);
  params.Strict(record.X);
  params.Strict(record.Y);
  params.Flag(record.Transparent);
  params.Flag(record.ShowNow);
  params.Keyword(record.Effect, kGraphicEffectWords, TCase::Exact);
  params.Flag(record.Stretch);
  params.Flag(record.HalfTone);
  params.Flag(record.KeyFromPicture);
  return record;
}

TCmdMusic TCmdCtrl::ParseMusic(std::string_view line) {
  auto record = StartRecord<TCmdMusic>(line);
  TParamReader params(line);
  params.Text(record.FileName);
  // A count that is no number becomes 0, while a missing one keeps the record's default.
  params.Lenient(record.PlayCount);
  return record;
}

TCmdSound TCmdCtrl::ParseSound(std::string_view line) {
  auto record = StartRecord<TCmdSound>(line);
  TParamReader params(line);
  params.Text(record.FileName);
  params.Flag(record.WaitEnd);
  return record;
}

TCmdWaitTime TCmdCtrl::ParseWaitTime(std::string_view line) {
  auto record = StartRecord<TCmdWaitTime>(line);
  TParamReader params(line);
  params.Strict(record.Duration);
  return record;
}

TCmdFlagCtrl TCmdCtrl::ParseFlagCtrl(std::string_view line) {
  auto record = StartRecord<TCmdFlagCtrl>(line);
  TParamReader params(line);
  params.Text(record.Flag);
  params.Strict(record.Operation);
  return record;
}

TCmdSelectDlg TCmdCtrl::ParseSelectDlg(std::string_view line) {
  auto record = StartRecord<TCmdSelectDlg>(line);
  TParamReader params(line);
  // Reads caption and target pairs until a target does not begin with "$" or kSelectPairs is
  // reached. That last pair is stored before the test, so it stays in the record; later entries
  // keep their defaults.
  for (size_t i = 0; i < kSelectPairs; ++i) {
    params.Text(record.Choices[i]);
    params.Text(record.Targets[i]);
    if (!record.Targets[i].starts_with('$')) break;
  }
  return record;
}

TCmdPageJump TCmdCtrl::ParsePageJump(std::string_view line) {
  auto record = StartRecord<TCmdPageJump>(line);
  TParamReader params(line);
  params.Text(record.Book);
  params.Text(record.Page);
  params.Lenient(record.Line);
  return record;
}

TCmdValueCtrl TCmdCtrl::ParseValueCtrl(std::string_view line) {
  auto record = StartRecord<TCmdValueCtrl>(line);
  TParamReader params(line);
  params.Text(record.Target);
  params.Strict(record.Operation);
  // The operands stay as text here; no number is demanded of them while parsing.
  params.Text(record.OperandA);
  params.Text(record.OperandB);
  return record;
}

TCmdStringCtrl TCmdCtrl::ParseStringCtrl(std::string_view line) {
  auto record = StartRecord<TCmdStringCtrl>(line);
  TParamReader params(line);
  params.Text(record.Target);
  params.Text(record.Value);
  return record;
}

TCmdMouseClick TCmdCtrl::ParseMouseClick(std::string_view line) {
  auto record = StartRecord<TCmdMouseClick>(line);
  TParamReader params(line);
  params.Flag(record.ClickAbleOnly);
  return record;
}

TCmdClickAble TCmdCtrl::ParseClickAble(std::string_view line) {
  auto record = StartRecord<TCmdClickAble>(line);
  TParamReader params(line);
  params.Text(record.Book);
  params.Text(record.Page);
  params.Text(record.Picture);
  params.Lenient(record.ImageCount);
  params.Flag(record.ClearAll);
  params.Flag(record.ShowCursor);
  params.Flag(record.Call);
  return record;
}

TCmdClickAbleClear TCmdCtrl::ParseClickAbleClear(std::string_view line) {
  // This command has no positional parameters; its record holds nothing from the line but the
  // options.
  return StartRecord<TCmdClickAbleClear>(line);
}

TCmdWindowShow TCmdCtrl::ParseWindowShow(std::string_view line) {
  auto record = StartRecord<TCmdWindowShow>(line);
  TParamReader params(line);
  params.Flag(record.Visible);
  return record;
}

TCmdStrInput TCmdCtrl::ParseStrInput(std::string_view line) {
  auto record = StartRecord<TCmdStrInput>(line);
  TParamReader params(line);
  params.Text(record.Caption);
  params.Text(record.Prompt);
  params.Text(record.Variable);
  return record;
}

TCmdSystem TCmdCtrl::ParseSystem(std::string_view line) {
  auto record = StartRecord<TCmdSystem>(line);
  TParamReader params(line);
  // Unlike the MsgDlg and Graphic keywords, the kind is matched without regard to case.
  params.Keyword(record.Kind, kSystemKindWords, TCase::Ignore);
  params.Text(record.Param1);
  params.Text(record.Param2);
  return record;
}

// ---- Record writers --------------------------------------------------------

std::string TCmdCtrl::BuildMsgDlg(const TCmdMsgDlg& record) {
  // The temporary writer lives until the end of the statement, and Finish moves the text out of
  // it. A Mode outside the table is written as "", which reads back as the default, while a bad
  // Speed is written as the first word of its table.
  return TLineWriter("MsgDlg")
      .Quoted(record.Text)
      .Flag(record.Keep)
      .Quoted(WordOf(kMsgDlgModeWords, record.Mode, ""))
      .Quoted(WordOf(kMsgDlgSpeedWords, record.Speed, kMsgDlgSpeedWords[0]))
      .Flag(record.WaitAtBreak)
      .Flag(record.EndWait)
      .Flag(record.EngineWait)
      .Finish(record.Options);
}

std::string TCmdCtrl::BuildGraphic(const TCmdGraphic& record) {
  // Items stand in the order ParseGraphic reads them. An Effect outside the table is written as
  // the table's first word.
  return TLineWriter("Graphic")
      .Quoted(record.FileName)
      .Number(record.X)
      .Number(record.Y)
      .Flag(record.Transparent)
      .Flag(record.ShowNow)
      .Quoted(WordOf(kGraphicEffectWords, record.Effect, kGraphicEffectWords[0]))
      .Flag(record.Stretch)
      .Flag(record.HalfTone)
      .Flag(record.KeyFromPicture)
      .Finish(record.Options);
}

std::string TCmdCtrl::BuildMusic(const TCmdMusic& record) {
  return TLineWriter("Music").Quoted(record.FileName).Number(record.PlayCount).Finish(record.Options);
}

std::string TCmdCtrl::BuildPageJump(const TCmdPageJump& record) {
  return TLineWriter("PageJump")
      .Quoted(record.Book)
      .Quoted(record.Page)
      .Number(record.Line)
      .Finish(record.Options);
}

std::string TCmdCtrl::BuildClickAble(const TCmdClickAble& record) {
  // Must keep the seven positions ParseClickAble reads; the flags are written as 0 or 1, never
  // left out.
  return TLineWriter("ClickAble")
      .Quoted(record.Book)
      .Quoted(record.Page)
      .Quoted(record.Picture)
      .Number(record.ImageCount)
      .Flag(record.ClearAll)
      .Flag(record.ShowCursor)
      .Flag(record.Call)
      .Finish(record.Options);
}

std::string TCmdCtrl::BuildWindowShow(const TCmdWindowShow& record) {
  return TLineWriter("WindowShow").Flag(record.Visible).Finish(record.Options);
}

std::string TCmdCtrl::BuildSystem(const TCmdSystem& record) {
  // The number of items varies here, hence a named writer. Param2 is written only after a
  // non-empty Param1, since alone it would be read back as Param1. If both are left out, the
  // options move into their positions, where the reader refuses them as values and keeps the
  // defaults.
  TLineWriter writer("System");
  writer.Quoted(WordOf(kSystemKindWords, record.Kind, kSystemKindWords[0]));
  if (!record.Param1.empty()) {
    writer.Quoted(record.Param1);
    if (!record.Param2.empty()) writer.Quoted(record.Param2);
  }
  return writer.Finish(record.Options);
}

}  // namespace tavlo::player
