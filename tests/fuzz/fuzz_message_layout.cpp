// Message texts from arbitrary bytes, laid out in every reveal mode and in
// an area the input chooses: every text run lies inside the text and never
// splits a double-byte character, the layout is the same each time, and
// the window's font is given back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "tests/support/FakeSurface.h"
#include "tests/fuzz/FuzzSupport.h"
#include "player/text/MsgView3.h"

namespace {

bool TrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Character starts of text (1-based positions), and its end + 1. A lead
// byte without a trail byte after it stands alone.
std::vector<bool> Boundaries(const std::string& text) {
  std::vector<bool> starts(text.size() + 2, false);
  for (size_t i = 0; i < text.size();) {
    starts[i + 1] = true;
    const bool pair = tavlo::platform::IsLeadByte(text[i]) && i + 1 < text.size() &&
                      TrailByte(static_cast<unsigned char>(text[i + 1]));
    i += pair ? 2 : 1;
  }
  starts[text.size() + 1] = true;
  return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavlo;
  using namespace tavlo::player;
  fuzz::QuietBoxes();
  if (size < 2) return 0;
  const int32_t mode = data[0] % 6;
  const int32_t width = 8 + data[1];
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  test::FakeSurface image{300, 200};
  platform::TFontSpec font = image.Font();
  font.Size = 16;
  image.SetFont(font);
  TMessageOut out{test::MakeFake};
  out.Image = &image;
  out.AreaLeft = 4, out.AreaRight = 4 + width;
  out.AreaTop = 2, out.AreaBottom = 2 + 100;

  const std::vector<TMsgOp> ops = out.Layout(text, mode);
  fuzz::Require(test::SameFont(image.Font(), font));
  fuzz::Require(ops == out.Layout(text, mode));
  const std::vector<bool> starts = Boundaries(text);
  for (const TMsgOp& op : ops) {
    if (op.Op != moText) continue;
    fuzz::Require(op.Start >= 1 && op.Length >= 0);
    fuzz::Require(static_cast<size_t>(op.Start) + op.Length <= text.size() + 1);
    fuzz::Require(starts[op.Start] && starts[op.Start + op.Length]);
  }
  return 0;
}
