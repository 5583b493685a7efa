// TFlagCtrl, the variable store: numeric and text variables declared in the script's
// head blocks, the read-only "@" variables, expansion of variable references
// in texts and the conditions of command lines. Every text is CP932 bytes;
// names are compared exactly.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavlo::player {

class TTavloFileCtrl;

// Local calendar time; DayOfWeek 0 is Sunday.
struct TLocalTime {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t DayOfWeek = 0;
};

struct TValueFlag {
  std::string Name;
  int32_t Value = 0;
};

struct TStringFlag {
  std::string Name;
  std::string Value;
};

class TFlagCtrl {
 public:
  static constexpr int32_t kValueFlagCapacity = 401;
  static constexpr int32_t kStringFlagCapacity = 201;

  using TClock = std::function<TLocalTime()>;
  using TTickSource = std::function<uint32_t()>;

  // The system's local time and the platform tick counter.
  TFlagCtrl();
  // Other sources of time (tests).
  TFlagCtrl(TClock clock, TTickSource ticks);

  // Declares the variables of the head blocks "ValueFlag" and "StringFlag",
  // reads "RandomFlagMax" of block "Tavlo", seeds the random generator and
  // starts the elapsed-time count.
  void InitFromHeader(TTavloFileCtrl& document);

  // Undeclared names are reported on every read and ignored on writes; names
  // beginning with "@" are the special variables.
  int32_t GetValue(std::string_view name);
  void SetValue(std::string_view name, int32_t value);
  std::string GetString(std::string_view name);
  void SetString(std::string_view name, std::string_view text);
  void ListValueNames(std::vector<std::string>& list) const;
  void ListStringNames(std::vector<std::string>& list) const;

  // Replaces "&name&" by text variables, then "%name%" by numeric ones.
  // An unmatched delimiter is reported and sets error.
  std::string Expand(std::string_view text, bool& error);
  std::string Expand(std::string_view text);

  // True when the line's "/IF:" and "/IFS:" conditions hold (absent ones
  // hold, faulty ones do not). A "/IF:" right side that is neither a number
  // nor a reference raises EConvertError.
  bool EvaluateCondition(std::string_view line);

  int32_t GetValueFlagCount() const { return ValueFlagCount; }
  int32_t GetStringFlagCount() const { return StringFlagCount; }
  int32_t GetRandomFlagMax() const { return RandomFlagMax; }
  uint32_t GetStartTick() const { return StartTick; }

 private:
  bool SpecialValue(std::string_view name, int32_t& value);
  bool SpecialString(std::string_view name, std::string& text);
  TValueFlag* FindValue(std::string_view name);
  TStringFlag* FindString(std::string_view name);
  bool ValueConditionHolds(std::string_view condition);
  bool TextConditionHolds(std::string_view condition);
  void Seed();

  std::array<TValueFlag, kValueFlagCapacity> ValueFlags;
  std::array<TStringFlag, kStringFlagCapacity> StringFlags;
  int32_t ValueFlagCount = 0;
  int32_t StringFlagCount = 0;
  int32_t RandomFlagMax = 1000;
  uint32_t StartTick = 0;

  TClock Clock;
  TTickSource Ticks;
  std::mt19937 Random;
};

}  // namespace tavlo::player
