// Copy routines at 640 x 480 in Mpixel/s, as ratios against memcpy of the
// same bytes and against pixman's closest operation measured in the same
// run; effects as the fraction of their nominal duration that computing
// and showing all frames takes with the waits removed.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FrameClock.h"
#include "Surface.h"
#include "Tcblt.h"
#include "Tclayer.h"
#include "Tcstrblt.h"
#include "TrueCanvasCtrl.h"
#include "Truecnvs.h"

namespace tavlo {
namespace {

constexpr int kW = 640, kH = 480;
constexpr double kPixels = double(kW) * kH;
constexpr uint32_t kKey = 0x00FF00FF;

void Pattern(TTC& canvas, uint32_t seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      canvas.Row(y)[x] = (random() % 8 == 0) ? kKey : (random() & 0xFFFFFF);
}

struct Canvases {
  TTC src{kW, kH}, dst{kW, kH}, small{kW / 2, kH / 2};
  Canvases() {
    Pattern(src, 1);
    Pattern(dst, 2);
    Pattern(small, 3);
  }
};

Canvases& Shared() {
  static Canvases canvases;
  return canvases;
}

const TBltRect kWhole{kW, kH, 0, 0, 0, 0};
const TStretchRect kDouble{kW / 2, kH / 2, 0, 0, kW, kH, 0, 0};

void Report(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

// ---- our routines
void BM_Draw(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    c.src.Draw(c.dst, kWhole);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_KeyedCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    KeyedCopy(c.src, c.dst, kWhole, kKey);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_HalfCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    HalfCopy(c.src, c.dst, kWhole);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_KeyedHalfCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    KeyedHalfCopy(c.src, c.dst, kWhole, kKey);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_LayerCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    LayerCopy(c.src, c.dst, kWhole, 127);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_StretchCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    StretchCopy(c.small, c.dst, kDouble);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_KeyedStretchCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    KeyedStretchCopy(c.small, c.dst, kDouble, kKey);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_HalfStretchCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    HalfStretchCopy(c.small, c.dst, kDouble);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_KeyedHalfStretchCopy(benchmark::State& state) {
  auto& c = Shared();
  for (auto _ : state) {
    KeyedHalfStretchCopy(c.small, c.dst, kDouble, kKey);
    benchmark::ClobberMemory();
  }
  Report(state);
}

// ---- peers
void BM_memcpy(benchmark::State& state) {
  std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  Report(state);
}

struct PixmanImages {
  std::vector<uint32_t> srcBits, smallBits, dstBits, keyedBits;
  pixman_image_t *src, *srcAlpha, *keyed = nullptr, *small, *dst, *halfMask;
  PixmanImages()
      : srcBits(size_t(kW) * kH), smallBits(size_t(kW / 2) * (kH / 2)), dstBits(size_t(kW) * kH) {
    std::mt19937 random(4);
    for (auto& p : srcBits) p = random() | 0xFF000000u;
    // a colour key as alpha: one pixel in eight transparent
    keyedBits.resize(srcBits.size());
    for (auto& p : keyedBits) p = (random() % 8 == 0) ? 0u : (random() | 0xFF000000u);
    for (auto& p : smallBits) p = random();
    for (auto& p : dstBits) p = random();
    src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    srcAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    small = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW / 2, kH / 2, smallBits.data(), kW * 2);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    keyed = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, keyedBits.data(), kW * 4);
    const pixman_color_t half{0, 0, 0, 0x8000};
    halfMask = pixman_image_create_solid_fill(&half);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(small, &scale);
    pixman_image_set_filter(small, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  ~PixmanImages() {
    for (auto* image : {src, srcAlpha, keyed, small, dst, halfMask}) pixman_image_unref(image);
  }
};

PixmanImages& Pixman() {
  static PixmanImages images;
  return images;
}

void BM_pixman_SRC(benchmark::State& state) {
  auto& p = Pixman();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_pixman_OVER_half(benchmark::State& state) {
  auto& p = Pixman();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.srcAlpha, p.halfMask, p.dst, 0, 0, 0, 0, 0, 0, kW,
                             kH);
    benchmark::ClobberMemory();
  }
  Report(state);
}
// The colour key as a 1-bit alpha channel.
void BM_pixman_OVER_keyed(benchmark::State& state) {
  auto& p = Pixman();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, p.keyed, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  Report(state);
}
void BM_pixman_nearest_SRC(benchmark::State& state) {
  auto& p = Pixman();
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, p.small, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  Report(state);
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_pixman_SRC);
BENCHMARK(BM_pixman_OVER_half);
BENCHMARK(BM_pixman_OVER_keyed);
BENCHMARK(BM_pixman_nearest_SRC);
BENCHMARK(BM_Draw);
BENCHMARK(BM_KeyedCopy);
BENCHMARK(BM_HalfCopy);
BENCHMARK(BM_KeyedHalfCopy);
BENCHMARK(BM_LayerCopy);
BENCHMARK(BM_StretchCopy);
BENCHMARK(BM_KeyedStretchCopy);
BENCHMARK(BM_HalfStretchCopy);
BENCHMARK(BM_KeyedHalfStretchCopy);

// ---- effects
// An image control in memory: rows copied in, nothing drawn on screen.
class MemorySurface final : public platform::Surface {
 public:
  MemorySurface(int w, int h) { SetSize(w, h); }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  void SetSize(int w, int h) override {
    w_ = w;
    h_ = h;
    pixels_.assign(size_t(w) * h, 0xFFFFFF);
  }
  void PutPixels(int x, int y0, int w, int h, const uint32_t* const* rows) override {
    const int left = std::max(x, 0), right = std::min(x + w, w_);
    if (right <= left) return;
    for (int r = std::max(0, -y0); r < h && y0 + r < h_; ++r)
      std::memcpy(&pixels_[size_t(y0 + r) * w_ + left], rows[r] + (left - x),
                  size_t(right - left) * 4);
  }
  void GetPixels(int, int, int, int, uint32_t* const*) const override {}
  void FillRect(int, int, int, int, TColor) override {}
  void CopyRect(const Surface&, int, int, int, int, int, int) override {}
  void SetFont(const platform::TFontSpec& font) override { font_ = font; }
  const platform::TFontSpec& Font() const override { return font_; }
  int TextWidth(std::string_view) const override { return 0; }
  int TextHeight(std::string_view) const override { return 0; }
  void TextOut(int, int, std::string_view) override {}

 private:
  int w_ = 0, h_ = 0;
  std::vector<uint32_t> pixels_;
  platform::TFontSpec font_;
};

class NoWaitClock final : public TFrameClock {
 public:
  uint32_t Now() override { return 0; }
  void WaitPast(uint32_t) override {}
};

struct EffectInfo {
  const char* name;
  int number;
  double nominalMs;
};
constexpr EffectInfo kEffects[] = {
    {"FadeIn", 1, 1200},  {"LeftTo", 2, 1640},  {"TopTo", 3, 1320},  {"RndPanel", 4, 360},
    {"Mosaic", 5, 600},   {"Wave", 6, 2000},    {"ZoomUp", 7, 700},  {"ZoomDown", 8, 700},
    {"Blind", 9, 400},    {"Square", 10, 400},
};

void BM_Effect(benchmark::State& state) {
  const EffectInfo& info = kEffects[state.range(0)];
  TTrueCanvasCtrl ctrl;
  NoWaitClock clock;
  MemorySurface image(kW, kH);
  ctrl.SetFrameClock(&clock);
  ctrl.SetWindowImage(0, &image);
  ctrl.SetScreenSize(0, kW, kH);
  Pattern(ctrl.GetScreenDC(0), 5);
  ctrl.SaveScreen(0);
  for (auto _ : state) {
    state.PauseTiming();
    Pattern(ctrl.GetScreenDC(0), 6);
    state.ResumeTiming();
    ctrl.RunEffect(info.number, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetLabel(info.name);
}
BENCHMARK(BM_Effect)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Collects the time per iteration of every run and prints the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      secondsPerIteration[run.benchmark_name()] = seconds;
    }
  }
  std::map<std::string, double> secondsPerIteration;
};

void PrintSummary(const RatioReporter& reporter) {
  const auto& t = reporter.secondsPerIteration;
  auto at = [&](const std::string& name) {
    const auto it = t.find(name);
    return it == t.end() ? 0.0 : it->second;
  };
  struct Row {
    const char* routine;
    const char* peer;
  };
  const Row rows[] = {
      {"Draw", "pixman_SRC"},
      {"KeyedCopy", "pixman_SRC"},
      {"KeyedCopy", "pixman_OVER_keyed"},
      {"HalfCopy", "pixman_OVER_half"},
      {"KeyedHalfCopy", "pixman_OVER_half"},
      {"LayerCopy", "pixman_OVER_half"},
      {"StretchCopy", "pixman_nearest_SRC"},
      {"KeyedStretchCopy", "pixman_nearest_SRC"},
      {"HalfStretchCopy", "pixman_nearest_SRC"},
      {"KeyedHalfStretchCopy", "pixman_nearest_SRC"},
  };
  const double memcpyTime = at("BM_memcpy");
  std::printf("\n%-22s %10s %12s %-20s %12s\n", "routine", "Mpixel/s", "time/memcpy", "pixman peer",
              "peer/time");
  for (const Row& row : rows) {
    const double mine = at(std::string("BM_") + row.routine);
    const double peer = at(std::string("BM_") + row.peer);
    if (mine <= 0) continue;
    std::printf("%-22s %10.0f %12.2f %-20s %12.2f\n", row.routine, kPixels / mine / 1e6,
                memcpyTime > 0 ? mine / memcpyTime : 0.0, row.peer, peer / mine);
  }
  std::printf("\n%-10s %10s %10s %10s\n", "effect", "cpu ms", "nominal", "fraction");
  for (int i = 0; i < 10; ++i) {
    const double seconds = at("BM_Effect/" + std::to_string(i) + "/process_time");
    if (seconds <= 0) continue;
    std::printf("%-10s %10.2f %10.0f %9.2f%%\n", kEffects[i].name, seconds * 1e3,
                kEffects[i].nominalMs, 100.0 * seconds * 1e3 / kEffects[i].nominalMs);
  }
}

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tavlo::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  tavlo::PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
