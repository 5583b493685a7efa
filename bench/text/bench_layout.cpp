// Laying out a 4,000-character Japanese message in a 520 x 110 rectangle at
// 16 points, in interleaved rounds (bench/common/Rounds.h), against Qt's
// QTextLayout breaking the same text into lines of the same width with the
// same font; for information also against drawing the same lines once
// and against measuring every candidate of every line with the surface.
#include <QTextLayout>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Cp932.h"
#include "platform/qt/Fonts.h"
#include "player/text/MsgView3.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtSurface.h"
#include "platform/qt/QtText.h"
#include "bench/common/Rounds.h"

namespace {

using namespace tavlo;
using namespace tavlo::platform;
using namespace tavlo::player;
using bench::Rounds;
using bench::Summary;

// Setup holds the message, its font and a 640 x 480 surface, and the timed cases draw on that one
// object or on the UTF-16 text and QFont made from it. main lays the message out once through
// `warm` before timing; this supplies the text runs for the drawing case and means the warm cases
// reuse an output that has already worked. The cases are then added, run in rounds and printed,
// and two ratios against QTextLayout decide the exit code. This width serves the message area,
// Qt's lines and the candidate measuring, so their line breaks are comparable.
constexpr int kAreaWidth = 520;

std::string Message() {
  std::ifstream file(TAVLO_TESTDATA "/sjis/rashomon-cp932.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  // The filter looks at single bytes before any character boundary is known. That is sound in
  // CP932, because trail bytes start at 0x40 and all five values lie below it, so no two-byte
  // character loses a half.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '<' || c == '>' || c == '#'; });
  size_t end = 0;
  // `end` is a byte offset while `chars` counts characters: 4,000 two-byte characters end at byte
  // 8,000. A shorter text stops at its own end.
  for (int chars = 0; chars < 4000 && end < text.size(); ++chars) end += CharLength(text, end);
  return text.substr(0, end);
}

struct Setup {
  Setup() : text(Message()), image(640, 480) {
    font.Name = Sj("ＭＳ ゴシック");
    font.Size = 16;
    font.Color = clWhite;
    image.SetFont(font);
  }
  void Place(TMessageOut& out) {
    // The output receives a pointer to this object's surface, so the Setup must outlive its use.
    out.Image = &image;
    out.AreaLeft = 60, out.AreaRight = 60 + kAreaWidth, out.AreaTop = 350, out.AreaBottom = 460;
  }
  std::string text;
  platform::TFontSpec font;
  platform::QImageSurface image;
};

// Qt's own line breaking of the text at the area's width.
int QtLayoutLines(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  // createLine answers an invalid line once the text is used up. Each line needs its width before
  // the next is created, because the width decides how much text it takes.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(kAreaWidth);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

// Measuring every candidate of every line with the surface.
size_t MeasureEveryCandidate(const Setup& s) {
  const std::string_view text = s.text;
  size_t e = 0, lines = 0;
  while (e < text.size()) {
    // The first character is taken unmeasured, so each line advances even if that character alone
    // is too wide.
    size_t l = CharLength(text, e);
    while (e + l < text.size()) {
      const size_t next = CharLength(text, e + l);
      // The whole line so far is measured again for each added character. Reaching the width
      // already breaks: with 16-pixel characters, 32 fit (512) and the 33rd (528) does not.
      if (s.image.TextWidth(text.substr(e, l + next)) >= kAreaWidth) break;
      l += next;
    }
    e += l;
    ++lines;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const auto platform = platform::InitPlatform(argc, argv, "bench_text");
  Setup s;
  const QString utf16 = ToQString(s.text);
  const QFont qfont = platform::MakeFont(s.font);

  TMessageOut warm{platform::CreateSurface};
  s.Place(warm);
  std::vector<std::string_view> lines;
  // Start counts from 1, hence the - 1 below. The views point into s.text, which must stay
  // unchanged while the drawing case uses them.
  for (const TMsgOp& op : warm.Layout(s.text, mmKeyWait))
    if (op.Op == moText) lines.push_back(std::string_view(s.text).substr(op.Start - 1, op.Length));
  const int lh = s.image.TextHeight("A");

  Rounds rounds;
  rounds.Add("QTextLayout", [&] { bench::KeepValue(QtLayoutLines(utf16, qfont)); });
  rounds.Add("layout, warm", [&] { bench::KeepValue(warm.Layout(s.text, mmKeyWait).size()); });
  rounds.Add("layout per char, warm", [&] { bench::KeepValue(warm.Layout(s.text, mmCharKeyWait).size()); });
  rounds.Add("layout, cold", [&] {
    TMessageOut out{platform::CreateSurface};
    s.Place(out);
    bench::KeepValue(out.Layout(s.text, mmKeyWait).size());
  });
  rounds.Add("draw the lines once", [&] {
    // Rows repeat after five, so the drawing starts again at 350 instead of running down off the
    // surface.
    for (size_t i = 0; i < lines.size(); ++i)
      s.image.TextOut(60, 350 + static_cast<int>(i % 5) * lh, lines[i]);
  });
  rounds.Add("measure every candidate", [&] { bench::KeepValue(MeasureEveryCandidate(s)); });
  rounds.Run();
  rounds.Print("Message layout, 4,000 characters, time per layout");
  std::printf("  lines: ours %zu, QTextLayout %d\n", lines.size(), QtLayoutLines(utf16, qfont));

  Summary summary("message layout");
  summary.AtMost(rounds, "layout <= QTextLayout", "layout, warm", "QTextLayout", 1.0);
  summary.AtMost(rounds, "per-char layout <= QTextLayout", "layout per char, warm", "QTextLayout", 1.0);
  std::printf("  for information: cold layout (new output, fonts and measures) / QTextLayout %.3f\n",
              rounds.Ratio("layout, cold", "QTextLayout"));
  return summary.Print() ? 0 : 1;
}
