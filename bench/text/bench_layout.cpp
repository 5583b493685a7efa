// Laying out a 4,000-character Japanese message in a 520 x 110 rectangle at
// 16 points, against drawing the same lines once with the surface, and
// against measuring every candidate of every line with the surface.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "Cp932.h"
#include "MsgView3.h"
#include "QtPlatform.h"
#include "QtSurface.h"

namespace {

using namespace tavlo;

std::string Message() {
  std::ifstream file(TAVLO_TESTDATA "/sjis/rashomon-cp932.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), {});
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '<' || c == '>' || c == '#'; });
  size_t end = 0;
  for (int chars = 0; chars < 4000 && end < text.size(); ++chars) end += CharLength(text, end);
  return text.substr(0, end);
}

struct Setup {
  Setup() : text(Message()), image(640, 480) {
    platform::TFontSpec font;
    font.Name = Sj("ＭＳ ゴシック");
    font.Size = 16;
    font.Color = clWhite;
    image.SetFont(font);
  }
  void Place(TMessageOut& out) {
    out.Image = &image;
    out.AreaLeft = 60, out.AreaRight = 580, out.AreaTop = 350, out.AreaBottom = 460;
  }
  std::string text;
  platform::QImageSurface image;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_LayoutWarm(benchmark::State& state) {
  Setup& s = Shared();
  TMessageOut out{platform::CreateSurface};
  s.Place(out);
  out.Layout(s.text, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(out.Layout(s.text, static_cast<int32_t>(state.range(0))));
}
BENCHMARK(BM_LayoutWarm)->Arg(mmKeyWait)->Arg(mmCharKeyWait)->Unit(benchmark::kMillisecond);

void BM_LayoutCold(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    TMessageOut out{platform::CreateSurface};
    s.Place(out);
    benchmark::DoNotOptimize(out.Layout(s.text, static_cast<int32_t>(state.range(0))));
  }
}
BENCHMARK(BM_LayoutCold)->Arg(mmKeyWait)->Arg(mmCharKeyWait)->Unit(benchmark::kMillisecond);

// The peer: the same lines drawn once, one TextOut a line.
void BM_DrawLines(benchmark::State& state) {
  Setup& s = Shared();
  TMessageOut out{platform::CreateSurface};
  s.Place(out);
  std::vector<std::string_view> lines;
  for (const TMsgOp& op : out.Layout(s.text, mmKeyWait))
    if (op.Op == moText) lines.push_back(std::string_view(s.text).substr(op.Start - 1, op.Length));
  const int lh = s.image.TextHeight("A");
  for (auto _ : state) {
    for (size_t i = 0; i < lines.size(); ++i)
      s.image.TextOut(60, 350 + static_cast<int>(i % 5) * lh, lines[i]);
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_DrawLines)->Unit(benchmark::kMillisecond);

// Measuring every candidate of every line with the surface.
void BM_MeasureEveryCandidate(benchmark::State& state) {
  Setup& s = Shared();
  const std::string_view text = s.text;
  for (auto _ : state) {
    size_t e = 0, lines = 0;
    while (e < text.size()) {
      size_t l = CharLength(text, e);
      while (e + l < text.size()) {
        const size_t next = CharLength(text, e + l);
        if (s.image.TextWidth(text.substr(e, l + next)) >= 520) break;
        l += next;
      }
      e += l;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_MeasureEveryCandidate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int qtArgc = 1;
  char name[] = "bench_text";
  char* qtArgv[] = {name, nullptr};
  const auto platform = platform::InitPlatform(qtArgc, qtArgv, "bench_text");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
