// Variable expansion and conditions on arbitrary texts. Input before a NUL
// byte is the script header that declares the variables; the rest is the
// text expanded and the line whose conditions are evaluated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "player/script/Flag_ctrl.h"
#include "platform/IntConv.h"
#include "tests/fuzz/FuzzSupport.h"
#include "platform/MessageBox.h"
#include "player/script/Tvs_ctrl.h"

namespace {

const char kDefaultHeader[] =
    "<Head=\"Tavlo\">\r\nRandomFlagMax=6\r\n<Head End>\r\n"
    "<Head=\"ValueFlag\">\r\ncount=5\r\nlimit=-3\r\n<Head End>\r\n"
    "<Head=\"StringFlag\">\r\nname=\x91\xbe\x98\x59\r\nrate=50%\r\namp=a&b\r\n"
    "ref=%count%\r\n<Head End>\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavlo::platform::SetBoxObserver(&fuzz::SwallowBox, nullptr);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view header = kDefaultHeader;
  if (const size_t nul = input.find('\0'); nul != std::string_view::npos) {
    header = input.substr(0, nul);
    input.remove_prefix(nul + 1);
  }

  tavlo::player::TTavloFileCtrl doc;
  doc.LoadFromStream(header);
  tavlo::player::TFlagCtrl flags([] { return tavlo::player::TLocalTime{2024, 2, 29, 23, 59, 59, 4}; },
                         [] { return 12345u; });
  flags.InitFromHeader(doc);

  bool error = false;
  const std::string expanded = flags.Expand(input, error);
  (void)flags.Expand(expanded);
  for (const std::string& line : {std::string(input), "MsgDlg x," + std::string(input)}) {
    try {
      (void)flags.EvaluateCondition(line);
    } catch (const tavlo::platform::EConvertError&) {
      // A /IF right side that is not a number: the caller's to handle.
    }
  }
  return 0;
}
