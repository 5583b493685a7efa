/*
 * Keeps a script's numeric and text variables and answers reads, writes, text expansion and line
 * conditions from them. InitFromHeader fills two fixed arrays from the document head; lookups scan
 * the filled part, and names starting with "@" are computed on read from the clock, the tick
 * source or the random generator instead. Expand and the condition checks both go through GetValue
 * and GetString, so they share the same error boxes and fallback values. InitFromHeader must run
 * first, since until then both counts are zero and no declared name is found.
 */
#include "player/script/Flag_ctrl.h"

#include <chrono>
#include <ctime>

#include "player/script/Cmd_ctrl.h"
#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"
#include "player/script/Tvs_ctrl.h"

namespace tavlo::player {
namespace {

// The order must match SpecialValueNames, because SpecialValue uses the index of the matching name
// as the enumerator.
enum TSpecial { spRandom, spDate, spYear, spMonth, spDay, spTime, spHour, spMinute, spSecond,
                spElapsed, spSpecialCount };

const std::array<std::string, spSpecialCount>& SpecialValueNames() {
  static const std::array<std::string, spSpecialCount> names = {
      platform::Sj("@乱数"), platform::Sj("@年月日"), platform::Sj("@年"), platform::Sj("@月"), platform::Sj("@日"), platform::Sj("@時分秒"),
      platform::Sj("@時"),   platform::Sj("@分"),     platform::Sj("@秒"), platform::Sj("@経過時間")};
  return names;
}

const std::string& WeekdayName() {
  static const std::string name = platform::Sj("@曜日");
  return name;
}

// Indexed by TLocalTime::DayOfWeek, so Sunday comes first.
const std::array<std::string, 7>& WeekdayTexts() {
  static const std::array<std::string, 7> texts = {platform::Sj("日"), platform::Sj("月"), platform::Sj("火"), platform::Sj("水"),
                                                   platform::Sj("木"), platform::Sj("金"), platform::Sj("土")};
  return texts;
}

const std::string& UndefinedText() {
  static const std::string text = platform::Sj("<未定義変数>");
  return text;
}

TLocalTime SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm counts years from 1900 and months from 0, hence the two offsets; tm_wday already has 0 for
  // Sunday.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min,         parts.tm_sec,     parts.tm_wday};
}

// A reference without its first and last character ("%a%" -> "a").
std::string_view Inner(std::string_view reference) {
  return reference.size() < 2 ? std::string_view() : reference.substr(1, reference.size() - 2);
}

bool StartsWithPercent(std::string_view text) { return !text.empty() && text[0] == '%'; }

}  // namespace

TFlagCtrl::TFlagCtrl() : TFlagCtrl(SystemLocalTime, platform::GetTickCount) {}

TFlagCtrl::TFlagCtrl(TClock clock, TTickSource ticks)
    : Clock(std::move(clock)), Ticks(std::move(ticks)) {
  // Calling an empty std::function throws, so missing sources are replaced here, before Seed makes
  // its first call to Ticks.
  if (!Clock) Clock = SystemLocalTime;
  if (!Ticks) Ticks = platform::GetTickCount;
  Seed();
}

void TFlagCtrl::Seed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  // seed_seq works on 32-bit values, so the clock count goes in as a low and a high half, with the
  // tick count mixed in.
  std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                     Ticks()};
  Random.seed(seed);
}

void TFlagCtrl::InitFromHeader(TTavloFileCtrl& document) {
  Seed();
  RandomFlagMax = platform::StrToIntDef(document.ReadHeadValue("Tavlo", "RandomFlagMax", "1000"), 1000);

  std::vector<std::string> names;
  document.ListHeadKeys("ValueFlag", names);
  ValueFlagCount = 0;
  for (const std::string& name : names) {
    // Tested before the write, so the last valid index is kValueFlagCapacity - 1. The box appears
    // once, and the names already stored stay usable.
    if (ValueFlagCount == kValueFlagCapacity) {
      platform::ShowError(platform::Sj("数値変数の宣言が多すぎます\r\n") + platform::IntToStr(kValueFlagCapacity) +
                          platform::Sj("個を超える宣言は無視されます"));
      break;
    }
    ValueFlags[ValueFlagCount++] = {name,
                                    platform::StrToIntDef(document.ReadHeadValue("ValueFlag", name, "0"), 0)};
  }
  // Empties the slots behind the new count, so nothing from an earlier, longer header stays in the
  // array.
  for (int32_t i = ValueFlagCount; i < kValueFlagCapacity; ++i) ValueFlags[i] = {};

  document.ListHeadKeys("StringFlag", names);
  StringFlagCount = 0;
  for (const std::string& name : names) {
    if (StringFlagCount == kStringFlagCapacity) {
      platform::ShowError(platform::Sj("文字列変数の宣言が多すぎます\r\n") + platform::IntToStr(kStringFlagCapacity) +
                          platform::Sj("個を超える宣言は無視されます"));
      break;
    }
    StringFlags[StringFlagCount++] = {name, document.ReadHeadValue("StringFlag", name, "")};
  }
  for (int32_t i = StringFlagCount; i < kStringFlagCapacity; ++i) StringFlags[i] = {};

  // Elapsed time counts from the end of the declarations, not from construction.
  StartTick = Ticks();
}

// Returns false and leaves value untouched when the name is not a numeric special variable.
bool TFlagCtrl::SpecialValue(std::string_view name, int32_t& value) {
  const auto& names = SpecialValueNames();
  int special = 0;
  while (special < spSpecialCount && names[special] != name) ++special;
  if (special == spSpecialCount) return false;
  // The upper bound is exclusive: a RandomFlagMax of 1000 gives 0 to 999. Zero or a negative
  // maximum yields 0, because the distribution requires its lower bound not to exceed its upper
  // one.
  if (special == spRandom) {
    value = RandomFlagMax > 0
                ? std::uniform_int_distribution<int32_t>(0, RandomFlagMax - 1)(Random)
                : 0;
    return true;
  }
  if (special == spElapsed) {
    // Unsigned subtraction survives one wrap of the counter: a start of 4294967000 and a current
    // tick of 704 differ by 1000, giving 1.
    value = static_cast<int32_t>((Ticks() - StartTick) / 1000u);
    return true;
  }
  // One clock reading serves the whole value, so the parts of a date or time belong to the same
  // moment.
  const TLocalTime t = Clock();
  switch (special) {
    // Packs the date into decimal digits: 5 March 2024 becomes 20240305. The time below works
    // alike, but 09:05:07 becomes 90507, without a leading zero.
    case spDate: value = t.Year * 10000 + t.Month * 100 + t.Day; break;
    case spYear: value = t.Year; break;
    case spMonth: value = t.Month; break;
    case spDay: value = t.Day; break;
    case spTime: value = t.Hour * 10000 + t.Minute * 100 + t.Second; break;
    case spHour: value = t.Hour; break;
    case spMinute: value = t.Minute; break;
    default: value = t.Second; break;
  }
  return true;
}

bool TFlagCtrl::SpecialString(std::string_view name, std::string& text) {
  if (name != WeekdayName()) return false;
  const int32_t day = Clock().DayOfWeek;
  text = day >= 0 && day < 7 ? WeekdayTexts()[day] : UndefinedText();
  return true;
}

// Stops at the first match, so a duplicate name further back is never reached. The pointer refers
// to the array slot itself, which lets SetValue write through it.
TValueFlag* TFlagCtrl::FindValue(std::string_view name) {
  for (int32_t i = 0; i < ValueFlagCount; ++i)
    if (ValueFlags[i].Name == name) return &ValueFlags[i];
  return nullptr;
}

TStringFlag* TFlagCtrl::FindString(std::string_view name) {
  for (int32_t i = 0; i < StringFlagCount; ++i)
    if (StringFlags[i].Name == name) return &StringFlags[i];
  return nullptr;
}

int32_t TFlagCtrl::GetValue(std::string_view name) {
  if (!name.empty() && name[0] == '@') {
    int32_t value = 0;
    // An unknown "@" name reads as 0 without an error box, unlike an undeclared ordinary name.
    return SpecialValue(name, value) ? value : 0;
  }
  if (const TValueFlag* flag = FindValue(name)) return flag->Value;
  platform::ShowError(platform::Sj("数値変数“") + std::string(name) + platform::Sj("”は存在しません"));
  return 0;
}

void TFlagCtrl::SetValue(std::string_view name, int32_t value) {
  // Leaves before the lookup, so even a declared name that starts with "@" cannot be written.
  if (!name.empty() && name[0] == '@') return;
  if (TValueFlag* flag = FindValue(name)) flag->Value = value;
}

std::string TFlagCtrl::GetString(std::string_view name) {
  if (!name.empty() && name[0] == '@') {
    std::string text;
    // Only the weekday name has a text form here; the numeric special variables read through this
    // path give the undefined text.
    return SpecialString(name, text) ? text : UndefinedText();
  }
  if (const TStringFlag* flag = FindString(name)) return flag->Value;
  platform::ShowError(platform::Sj("文字列変数“") + std::string(name) + platform::Sj("”は存在しません"));
  return UndefinedText();
}

void TFlagCtrl::SetString(std::string_view name, std::string_view text) {
  if (!name.empty() && name[0] == '@') return;
  if (TStringFlag* flag = FindString(name)) flag->Value = std::string(text);
}

void TFlagCtrl::ListValueNames(std::vector<std::string>& list) const {
  list.clear();
  for (int32_t i = 0; i < ValueFlagCount; ++i) list.push_back(ValueFlags[i].Name);
}

void TFlagCtrl::ListStringNames(std::vector<std::string>& list) const {
  list.clear();
  for (int32_t i = 0; i < StringFlagCount; ++i) list.push_back(StringFlags[i].Name);
}

namespace {

// One expansion pass: every delimiter pair is replaced by the value of the
// name between them. Delimiters are ASCII and never a CP932 trail byte.
template <typename Lookup>
std::string ExpandPass(std::string_view text, char delimiter, Lookup lookup,
                       std::string_view utf8Message, bool& error) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find(delimiter, pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    // Stepping past the opening delimiter keeps the next search from finding it again. It also
    // drops an unmatched one from the output: "a%b" gives "ab" with error set.
    pos = open + 1;
    const size_t close = text.find(delimiter, pos);
    if (close == std::string_view::npos) {
      platform::ShowError(platform::Sj(utf8Message));
      error = true;
      break;
    }
    // The inserted value goes straight to the output and is not scanned again in this pass.
    out += lookup(text.substr(pos, close - pos));
    pos = close + 1;
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

}  // namespace

std::string TFlagCtrl::Expand(std::string_view text, bool& error) {
  error = false;
  std::string result = ExpandPass(
      text, '&', [this](std::string_view name) { return GetString(name); },
      "\"&&\"の数が合いません\r\n文に文字列変数を埋め込む場合は \"&&\"で囲む必要があります",
      error);
  // The numeric pass runs over the result of the first, so a "%name%" inside a text variable's
  // value is expanded too. After a failed first pass it is skipped and numeric references stay as
  // written.
  if (error) return result;
  return ExpandPass(
      result, '%', [this](std::string_view name) { return platform::IntToStr(GetValue(name)); },
      "\"%\"の数が合いません\r\n文に数値変数を埋め込む場合は \"%\"で囲む必要があります", error);
}

std::string TFlagCtrl::Expand(std::string_view text) {
  bool error = false;
  return Expand(text, error);
}

bool TFlagCtrl::ValueConditionHolds(std::string_view condition) {
  const TCondition parsed = TCmdCtrl::ParseCondition(condition);
  if (parsed.Op == -1) return false;
  // The right side is resolved first, so a malformed number raises before the left variable is
  // read.
  const int32_t right = StartsWithPercent(parsed.Right) ? GetValue(Inner(parsed.Right))
                                                        : platform::StrToInt(parsed.Right);
  // The left side is always taken as a reference, its first and last characters cut off. With
  // "%hp%", operator 4 and "10", an hp of 12 holds and 10 does not.
  const int32_t left = GetValue(Inner(parsed.Left));
  switch (parsed.Op) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return left >= right;
    case 3: return left <= right;
    case 4: return left > right;
    case 5: return left < right;
    case 6:
      platform::ShowError(platform::Sj("数値変数に対して使用できない\r\n比較演算子が使用されました"));
      return false;
    default: return false;
  }
}

bool TFlagCtrl::TextConditionHolds(std::string_view condition) {
  const TCondition parsed = TCmdCtrl::ParseCondition(condition);
  if (parsed.Op == -1) return false;
  const std::string left = GetString(Inner(parsed.Left));
  // Text variables are referenced with "%" here, not with the "&" that Expand uses; anything else
  // is compared literally.
  const std::string right =
      StartsWithPercent(parsed.Right) ? GetString(Inner(parsed.Right)) : parsed.Right;
  switch (parsed.Op) {
    case 0: return left == right;
    case 1: return left != right;
    // Operator 6 asks whether the left text contains the right one. An empty right side is
    // excluded because find would match it at position 0.
    case 6: return !right.empty() && left.find(right) != std::string::npos;
    case 2: case 3: case 4: case 5:
      platform::ShowError(platform::Sj("文字列変数に対して使用できない\r\n比較演算子が使用されました"));
      return false;
    default: return false;
  }
}

bool TFlagCtrl::EvaluateCondition(std::string_view line) {
  bool holds = true;
  const std::string ifValue = TCmdCtrl::FindOption(line, "IF");
  if (ifValue != kNoSearch) holds = ValueConditionHolds(ifValue);
  const std::string ifsValue = TCmdCtrl::FindOption(line, "IFS");
  // Checked even when the numeric condition has already failed, so errors in either condition are
  // reported.
  if (ifsValue != kNoSearch && !TextConditionHolds(ifsValue)) holds = false;
  return holds;
}

}  // namespace tavlo::player
