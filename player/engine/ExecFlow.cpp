// Executors of the commands that steer the interpreter, wait, change
// variables, manage clickable areas and windows, and ask for text.
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/IntConv.h"
#include "player/engine/Main.h"
#include "platform/MessageBox.h"

namespace tavlo::player {
namespace {

// A variable reference without its delimiter on each side.
std::string StripReference(const std::string& reference) {
  // Cuts the first and last byte without checking what they are: "%ab%" gives "ab". Text too short
  // to hold both delimiters gives an empty name.
  if (reference.size() < 2) return {};
  return reference.substr(1, reference.size() - 2);
}

// Must hold before Windows is indexed; the executors below silently drop a command whose number
// fails it.
bool IsWindowNumber(int32_t win) { return win >= 0 && win < kWindowCount; }

// Two's-complement wrap of a wide intermediate result to 32 bits.
int32_t Wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A leading '%' selects a variable lookup; other text is parsed as a number, and text that does
// not parse counts as 0.
int32_t OperandValue(TFlagCtrl& variables, const std::string& operand) {
  if (!operand.empty() && operand[0] == '%') return variables.GetValue(StripReference(operand));
  return platform::StrToIntDef(operand, 0);
}

// The result of a ValueCtrl operation on 32-bit wrapping arithmetic; none
// for an operation outside 1..5. B is not 0 for operations 4 and 5.
std::optional<int32_t> Arithmetic(int32_t operation, int32_t a, int32_t b) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  switch (operation) {
    // The 64-bit intermediate avoids signed overflow, which is undefined: 2147483647 + 1 becomes
    // 2147483648 and wraps to -2147483648.
    case 1: return Wrap32(int64_t{a} + b);
    case 2: return Wrap32(int64_t{a} - b);
    case 3: return Wrap32(int64_t{a} * b);
    // kMin / -1 would be 2147483648, which does not fit in 32 bits, so the wrapped result is given
    // directly. Other quotients truncate toward zero: -7 / 2 is -3.
    case 4: return (a == kMin && b == -1) ? kMin : a / b;
    // Any remainder by -1 is 0, but computing kMin % -1 is undefined. Otherwise the sign follows
    // a: -7 % 2 is -1.
    case 5: return b == -1 ? 0 : a % b;
    default: return std::nullopt;
  }
}

}  // namespace

void TfrmMain::PageJump(const std::string& line) {
  const TCmdPageJump record = TCmdCtrl::ParsePageJump(line);
  CurrentBook = record.Book;
  CurrentPage = record.Page;
  NextLine = record.Line;
}

void TfrmMain::WaitTime(const std::string& line) {
  const TCmdWaitTime record = TCmdCtrl::ParseWaitTime(line);
  // Must come before the unsigned cast below, which would turn -1 into a wait of 4294967295 ticks.
  if (record.Duration <= 0) return;
  const uint32_t deadline = platform::GetTickCount() + static_cast<uint32_t>(record.Duration);
  platform::WaitUntil(deadline);
}

void TfrmMain::FlagCtrl(const std::string& line) {
  const TCmdFlagCtrl record = TCmdCtrl::ParseFlagCtrl(line);
  const std::string name = StripReference(record.Flag);
  const int32_t current = Variables.GetValue(name);
  int32_t value = current;
  switch (record.Operation) {
    case 0: value = 1; break;
    case 1: value = 0; break;
    // Toggles by sign, not just between 0 and 1: 5 becomes 0, while 0 and -3 become 1.
    case 2: value = current <= 0 ? 1 : 0; break;
    default: break;
  }
  Variables.SetValue(name, value);
}

void TfrmMain::MouseClick(const std::string& line) {
  const TCmdMouseClick record = TCmdCtrl::ParseMouseClick(line);
  WaitState = record.ClickAbleOnly ? wsClickWait : wsKeyWait;
}

void TfrmMain::ValueCtrl(const std::string& line) {
  const TCmdValueCtrl record = TCmdCtrl::ParseValueCtrl(line);
  const std::string target = StripReference(record.Target);
  // Both operands are read before the target is written, so a variable can be its own operand, as
  // when counting up.
  const int32_t a = OperandValue(Variables, record.OperandA);
  const int32_t b = OperandValue(Variables, record.OperandB);
  // Keeps Arithmetic's precondition. A divisor that does not parse also lands here as 0, and the
  // target keeps its old value.
  if (b == 0 && (record.Operation == 4 || record.Operation == 5)) {
    platform::ShowError(platform::Sj("０で除算しました。\nこの行を無視して続行します。"));
    return;
  }
  // An unknown operation yields no result and leaves the target unwritten.
  if (const auto result = Arithmetic(record.Operation, a, b)) Variables.SetValue(target, *result);
}

void TfrmMain::StringCtrl(const std::string& line) {
  const TCmdStringCtrl record = TCmdCtrl::ParseStringCtrl(line);
  Variables.SetString(StripReference(record.Target), Variables.Expand(record.Value));
}

void TfrmMain::ClickAble(const std::string& line) {
  const TCmdClickAble record = TCmdCtrl::ParseClickAble(line);
  if (!IsWindowNumber(record.Options.Win)) return;
  Windows[record.Options.Win]->AddArea(record);
}

void TfrmMain::ClickAbleClear(const std::string& line) {
  const TCmdClickAbleClear record = TCmdCtrl::ParseClickAbleClear(line);
  if (!IsWindowNumber(record.Options.Win)) return;
  Windows[record.Options.Win]->ClearAreasAndShow();
}

void TfrmMain::StrInput(const std::string& line) {
  const TCmdStrInput record = TCmdCtrl::ParseStrInput(line);
  std::string name = record.Variable;
  // The name may come bare or delimited: "$ab$" and "ab" reach the same variable.
  if (!name.empty() && name[0] == '$') name = StripReference(name);
  std::string value = Variables.GetString(name);
  // The dialog starts from the variable's current text; its return value is not consulted, and
  // whatever value holds afterwards is stored.
  Dialogs().InputQuery(record.Caption, record.Prompt, value);
  Variables.SetString(name, value);
}

void TfrmMain::WindowShow(const std::string& line) {
  const TCmdWindowShow record = TCmdCtrl::ParseWindowShow(line);
  if (!IsWindowNumber(record.Options.Win)) return;
  if (record.Visible) Windows[record.Options.Win]->Show();
  else Windows[record.Options.Win]->Hide();
}

}  // namespace tavlo::player
