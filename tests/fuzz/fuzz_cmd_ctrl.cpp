// Command-line parsing of arbitrary bytes: classification, tokens, options,
// every record parser, and for the writable records the text form, which
// must parse again without a message and be written identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/script/Cmd_ctrl.h"
#include "platform/IntConv.h"
#include "platform/MessageBox.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

int boxesShown = 0;

bool CountBox(void*, tavlo::platform::BoxKind, tavlo::platform::BoxButtons, std::string_view,
              tavlo::platform::BoxAnswer&) {
  ++boxesShown;
  return true;  // answered: nothing is printed
}

template <typename Parse>
void TryParse(Parse parse, std::string_view line) {
  try {
    (void)parse(line);
  } catch (const tavlo::platform::EConvertError&) {
  }
}

// Text form of a parsed record: parsing it again must not fail, must not
// report a double quote, and must give the same text form.
template <typename Parse, typename Build>
void CheckTextForm(Parse parse, Build build, std::string_view line) {
  std::string first;
  try {
    first = build(parse(line));
  } catch (const tavlo::platform::EConvertError&) {
    return;
  }
  const int before = boxesShown;
  const std::string second = build(parse(first));
  fuzz::Require(second == first);
  fuzz::Require(boxesShown == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tavlo::player::TCmdCtrl;
  tavlo::platform::SetBoxObserver(CountBox, nullptr);
  const std::string line(reinterpret_cast<const char*>(data), size);

  const int32_t cls = TCmdCtrl::Classify(line);
  fuzz::Require(cls >= -1 && cls <= 17);

  std::string rest = TCmdCtrl::ParamText(line);
  fuzz::Require(rest.size() <= line.size());
  std::string token;
  size_t tokens = 0;
  while (TCmdCtrl::NextToken(token, rest)) {
    fuzz::Require(token.find('"') == std::string::npos);
    fuzz::Require(++tokens <= line.size());
  }
  for (const char* name : {"IF", "IFS", "TIME", "TIMEHIDE", "POS", "COLOR", "SIZE", "WIN"})
    (void)TCmdCtrl::FindOption(line, name);
  (void)TCmdCtrl::ParseCondition(line);
  TryParse(TCmdCtrl::ParseOptions, line);

  TryParse(TCmdCtrl::ParseSound, line);
  TryParse(TCmdCtrl::ParseWaitTime, line);
  TryParse(TCmdCtrl::ParseFlagCtrl, line);
  TryParse(TCmdCtrl::ParseSelectDlg, line);
  TryParse(TCmdCtrl::ParseValueCtrl, line);
  TryParse(TCmdCtrl::ParseStringCtrl, line);
  TryParse(TCmdCtrl::ParseMouseClick, line);
  TryParse(TCmdCtrl::ParseClickAbleClear, line);
  TryParse(TCmdCtrl::ParseStrInput, line);

  CheckTextForm(TCmdCtrl::ParseMsgDlg, TCmdCtrl::BuildMsgDlg, line);
  CheckTextForm(TCmdCtrl::ParseGraphic, TCmdCtrl::BuildGraphic, line);
  CheckTextForm(TCmdCtrl::ParseMusic, TCmdCtrl::BuildMusic, line);
  CheckTextForm(TCmdCtrl::ParsePageJump, TCmdCtrl::BuildPageJump, line);
  CheckTextForm(TCmdCtrl::ParseClickAble, TCmdCtrl::BuildClickAble, line);
  CheckTextForm(TCmdCtrl::ParseWindowShow, TCmdCtrl::BuildWindowShow, line);
  CheckTextForm(TCmdCtrl::ParseSystem, TCmdCtrl::BuildSystem, line);
  return 0;
}
