// The copy routines at 640 x 480 against their honest peers, and the
// eighteen transition effects through the real window path.
//
// Peers work on the very canvases the routines work on (a 640-pixel-wide
// canvas is one contiguous block): memcpy, pixman's SRC copy and nearest
// scaling and its OVER blend, and plain AVX2 loops written here for the
// keyed and half-tone rules. Each figure and its peers run interleaved in
// rounds (bench/common/Rounds.h).
//
// The effects run on a Qt image control in an X window on a private X
// server (Xvfb), so that every frame goes through the controller, the
// control's picture and its way to the window, as in the player; a frame
// clock that only advances its ticks takes out the waits. The figure is the
// CPU time the whole effect takes, against the effect's own duration (the X
// server's share not included). The control counts the pixels written into
// its picture and its window, which gives the copies a shown frame costs.
// With QT_QPA_PLATFORM set (e.g. offscreen) the same runs on that platform.
#include <immintrin.h>
#include <pixman.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/canvas/FrameClock.h"
#include "tests/e2e/E2e.h"
#include "platform/qt/ImageControl.h"
#include "platform/qt/QtPlatform.h"
#include "bench/common/Rounds.h"
#include "player/canvas/Tcblt.h"
#include "player/canvas/Tclayer.h"
#include "player/canvas/Tcstrblt.h"
#include "player/canvas/TrueCanvasCtrl.h"
#include "player/canvas/Truecnvs.h"

namespace tavlo {
namespace {

using bench::Rounds;
using bench::Summary;

constexpr int kW = 640, kH = 480;
constexpr size_t kPixels = size_t(kW) * kH;
constexpr uint32_t kKey = 0x00FF00FF;

void Pattern(player::TTC& canvas, uint32_t seed) {
  std::mt19937 random(seed);
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      canvas.Row(y)[x] = (random() % 8 == 0) ? kKey : (random() & 0xFFFFFF);
}

// The pixel memory of a canvas as one block, bottom row first.
uint32_t* Block(player::TTC& c) { return reinterpret_cast<uint32_t*>(c.Bits()); }

// ---- plain AVX2 loops over n pixels: the peers of the keyed and half-tone
// copies.
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

[[gnu::noinline]] __attribute__((target("avx2"))) void Avx2Keyed(const uint32_t* s, uint32_t* t, size_t n,
                                               uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  size_t i = 0;
  for (const size_t whole = n / 8 * 8; i < whole; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i),
                        _mm256_blendv_epi8(a, b, _mm256_cmpeq_epi32(a, k)));
  }
  for (; i < n; ++i) t[i] = s[i] == key ? t[i] : s[i];
}

__attribute__((target("avx2"))) inline __m256i Avx2HalfOf(__m256i a, __m256i b) {
  const __m256i m = _mm256_set1_epi32(0x7F7F7F);
  return _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 1), m),
                          _mm256_and_si256(_mm256_srli_epi32(b, 1), m));
}

uint32_t HalfOf(uint32_t s, uint32_t t) { return ((s >> 1) & 0x7F7F7Fu) + ((t >> 1) & 0x7F7F7Fu); }

[[gnu::noinline]] __attribute__((target("avx2"))) void Avx2Half(const uint32_t* s, uint32_t* t, size_t n) {
  size_t i = 0;
  for (const size_t whole = n / 8 * 8; i < whole; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i), Avx2HalfOf(a, b));
  }
  for (; i < n; ++i) t[i] = HalfOf(s[i], t[i]);
}

[[gnu::noinline]] __attribute__((target("avx2"))) void Avx2KeyedHalf(const uint32_t* s, uint32_t* t, size_t n,
                                                   uint32_t key) {
  const __m256i k = _mm256_set1_epi32(static_cast<int>(key));
  size_t i = 0;
  for (const size_t whole = n / 8 * 8; i < whole; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + i),
                        _mm256_blendv_epi8(Avx2HalfOf(a, b), b, _mm256_cmpeq_epi32(a, k)));
  }
  for (; i < n; ++i) t[i] = s[i] == key ? t[i] : HalfOf(s[i], t[i]);
}

// ---- the copy routines
struct Copies {
  player::TTC src{kW, kH}, dst{kW, kH}, small{kW / 2, kH / 2};
  pixman_image_t *pSrc, *pSrcAlpha, *pSmall, *pDst, *pHalf;

  Copies() {
    Pattern(src, 1);
    Pattern(dst, 2);
    Pattern(small, 3);
    auto* s = reinterpret_cast<uint32_t*>(src.Bits());
    auto* d = reinterpret_cast<uint32_t*>(dst.Bits());
    auto* sm = reinterpret_cast<uint32_t*>(small.Bits());
    pSrc = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, s, kW * 4);
    pSrcAlpha = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, s, kW * 4);
    pSmall = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW / 2, kH / 2, sm, kW * 2);
    pDst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, d, kW * 4);
    const pixman_color_t half{0, 0, 0, 0x8000};
    pHalf = pixman_image_create_solid_fill(&half);
    pixman_transform_t scale;
    pixman_transform_init_scale(&scale, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(pSmall, &scale);
    pixman_image_set_filter(pSmall, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
  ~Copies() {
    for (auto* image : {pSrc, pSrcAlpha, pSmall, pDst, pHalf}) pixman_image_unref(image);
  }
};

bool BenchCopies() {
  Copies c;
  const player::TBltRect whole{kW, kH, 0, 0, 0, 0};
  const player::TStretchRect twice{kW / 2, kH / 2, 0, 0, kW, kH, 0, 0};
  const bool avx2 = HasAvx2();
  Rounds rounds(bench::Timing::Wall, 25);
  auto clobber = [] { bench::KeepMemory(); };

  rounds.Add("memcpy", [&] { std::memcpy(Block(c.dst), Block(c.src), kPixels * 4); clobber(); });
  rounds.Add("pixman SRC", [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, c.pSrc, nullptr, c.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
    clobber();
  });
  rounds.Add("Draw", [&] { c.src.Draw(c.dst, whole); clobber(); });
  rounds.Add("AVX2 keyed loop", [&] {
    if (avx2) Avx2Keyed(Block(c.src), Block(c.dst), kPixels, kKey);
    clobber();
  });
  rounds.Add("KeyedCopy", [&] { player::KeyedCopy(c.src, c.dst, whole, kKey); clobber(); });
  rounds.Add("AVX2 half loop", [&] {
    if (avx2) Avx2Half(Block(c.src), Block(c.dst), kPixels);
    clobber();
  });
  rounds.Add("HalfCopy", [&] { player::HalfCopy(c.src, c.dst, whole); clobber(); });
  rounds.Add("AVX2 keyed half loop", [&] {
    if (avx2) Avx2KeyedHalf(Block(c.src), Block(c.dst), kPixels, kKey);
    clobber();
  });
  rounds.Add("KeyedHalfCopy", [&] { player::KeyedHalfCopy(c.src, c.dst, whole, kKey); clobber(); });
  rounds.Add("pixman OVER half", [&] {
    pixman_image_composite32(PIXMAN_OP_OVER, c.pSrcAlpha, c.pHalf, c.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
    clobber();
  });
  rounds.Add("LayerCopy", [&] { player::LayerCopy(c.src, c.dst, whole, 127); clobber(); });
  rounds.Add("pixman nearest SRC x2", [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, c.pSmall, nullptr, c.pDst, 0, 0, 0, 0, 0, 0, kW, kH);
    clobber();
  });
  rounds.Add("StretchCopy", [&] { player::StretchCopy(c.small, c.dst, twice); clobber(); });
  rounds.Add("KeyedStretchCopy", [&] { player::KeyedStretchCopy(c.small, c.dst, twice, kKey); clobber(); });
  rounds.Add("HalfStretchCopy", [&] { player::HalfStretchCopy(c.small, c.dst, twice); clobber(); });
  rounds.Add("KeyedHalfStretchCopy",
             [&] { player::KeyedHalfStretchCopy(c.small, c.dst, twice, kKey); clobber(); });
  rounds.Run();
  rounds.Print("Copy routines, 640 x 480, time per call");
  std::printf("  Draw / memcpy %.3f (for information)\n", rounds.Ratio("Draw", "memcpy"));

  Summary summary("copy routines");
  summary.AtMost(rounds, "Draw <= pixman SRC", "Draw", "pixman SRC", 1.0);
  if (!avx2) std::printf("  no AVX2 on this machine: the plain loops did not run\n");
  const char* const keyed[][2] = {{"KeyedCopy", "AVX2 keyed loop"},
                                  {"HalfCopy", "AVX2 half loop"},
                                  {"KeyedHalfCopy", "AVX2 keyed half loop"}};
  for (const auto& [routine, loop] : keyed) {
    summary.AtMost(rounds, std::string(routine) + " <= 1.05 x AVX2 loop", routine, loop, 1.05);
    summary.AtMost(rounds, std::string(routine) + " <= 1.5 x memcpy", routine, "memcpy", 1.5);
  }
  summary.AtMost(rounds, "LayerCopy <= pixman OVER", "LayerCopy", "pixman OVER half", 1.0);
  for (const char* stretch :
       {"StretchCopy", "KeyedStretchCopy", "HalfStretchCopy", "KeyedHalfStretchCopy"})
    summary.AtMost(rounds, std::string(stretch) + " <= pixman", stretch, "pixman nearest SRC x2",
                   1.0);
  return summary.Print();
}

// ---- the effects
// Ticks advance only through the waits: each wait ends just past its
// deadline, so the clock's last tick is the effect's duration.
class TickOnlyClock final : public player::TFrameClock {
 public:
  uint32_t Now() override { return now_; }
  void WaitPast(uint32_t deadline) override {
    QCoreApplication::processEvents();
    if (deadline >= now_) now_ = deadline + 1;
    ++waits_;
  }
  void Reset() { now_ = 0; }
  int Waits() const { return waits_; }

 private:
  uint32_t now_ = 0;
  int waits_ = 0;
};

constexpr const char* kEffectNames[] = {
    "FadeIn",     "LeftTo",     "TopTo",        "RndPanel",    "Mosaic",     "Wave",
    "ZoomUp",     "ZoomDown",   "Blind",        "Square",      "FadeInSect", "LeftToSect",
    "TopToSect",  "RndPanelSect", "MosaicSect", "WaveSect",    "ZoomUpSect", "ZoomDownSect"};

// Counts the paintings of the control (a frame may paint a few blocks apart).
class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

bool BenchEffects() {
  platform::ImageControl control;
  PaintCounter counter;
  control.installEventFilter(&counter);
  control.SetScale(1);
  control.SetImageSize(kW, kH);
  control.show();
  for (int waited = 0; waited < 5000; waited += 10) {
    QCoreApplication::processEvents();
    if (control.windowHandle() && control.windowHandle()->isExposed()) break;
    usleep(10000);
  }

  player::TTrueCanvasCtrl ctrl;
  TickOnlyClock clock;
  ctrl.SetFrameClock(&clock);
  ctrl.SetWindowImage(0, &control.Screen());
  ctrl.SetScreenSize(0, kW, kH);
  player::TTC before(kW, kH), after(kW, kH);
  Pattern(before, 5);
  Pattern(after, 6);
  const player::TBltRect whole{kW, kH, 0, 0, 0, 0};
  // The rectangle of the Sect forms: inside the window, away from its edges.
  const int32_t sx = 80, sy = 60, sw = 480, sh = 360;

  Rounds rounds(bench::Timing::ProcessCpu, 20);
  std::vector<double> durationMs(18, 0);
  std::vector<int> paints(18, 0);
  std::vector<double> copiesPerFrame(18, 0);
  const double windowArea = double(control.TargetRect().width()) * control.TargetRect().height() *
                            control.devicePixelRatioF() * control.devicePixelRatioF();
  // Pixels written into the picture and into the window since `from`, in
  // whole frames.
  const auto framesWritten = [&](const platform::ImageControl::Traffic& from) {
    const platform::ImageControl::Traffic& now = control.PixelTraffic();
    return double(now.picturePixels - from.picturePixels) / double(kPixels) +
           double(now.windowPixels - from.windowPixels) / windowArea;
  };
  for (int e = 1; e <= 18; ++e) {
    auto prepare = [&] {
      before.Draw(ctrl.GetScreenDC(0), whole);
      ctrl.SaveScreen(0);
      after.Draw(ctrl.GetScreenDC(0), whole);
      clock.Reset();
    };
    rounds.Add(kEffectNames[e - 1],
               [&, e] {
                 const int before = counter.paints;
                 const int waitsBefore = clock.Waits();
                 const platform::ImageControl::Traffic traffic = control.PixelTraffic();
                 ctrl.RunEffect(e, 0, sx, sy, sw, sh);
                 durationMs[e - 1] = clock.Now();
                 paints[e - 1] = counter.paints - before;
                 const int frames = clock.Waits() - waitsBefore;
                 copiesPerFrame[e - 1] = frames > 0 ? framesWritten(traffic) / frames : 0;
               },
               prepare);
  }
  // The two full copies of every shown frame, apart.
  rounds.Add("frame: canvas to picture", [&] { ctrl.ShowScreen(0, false); });
  rounds.Add("frame: picture to window", [&] { control.Repaint(); });
  rounds.Run();
  const std::string title = "Effects through the Qt image control (" +
                            QGuiApplication::platformName().toStdString() + "), CPU per effect";
  rounds.Print(title.c_str());
  std::printf("  paintings of the control per effect (frames put straight from a shared picture are none):");
  for (int e = 0; e < 18; ++e) std::printf(" %s %d", kEffectNames[e], paints[e]);
  std::printf("\n  frames' worth of pixels written per frame (picture and window):");
  for (int e = 0; e < 18; ++e) std::printf(" %s %.2f", kEffectNames[e], copiesPerFrame[e]);
  std::printf("\n");

  // A whole frame shown: every pixel written on its way from the screen
  // canvas to the window, counted where it is written. Qt's flush of the
  // window to the X server comes on top.
  constexpr int kShown = 20;
  const platform::ImageControl::Traffic start = control.PixelTraffic();
  for (int k = 0; k < kShown; ++k) ctrl.ShowScreen(0, true);
  const double copies = framesWritten(start) / kShown;
  std::printf("  a shown frame: %.2f frames' worth of pixels the X server read straight from the picture\n",
              double(control.PixelTraffic().sharedPixels - start.sharedPixels) / double(kPixels) / kShown);
  Summary frames("copies of a shown frame from the screen canvas to the window");
  frames.Within("full-frame copies per shown frame <= 1", "copies", copies, "frames shown", kShown, 1,
                "copies");
  const bool framesMet = frames.Print();

  Summary summary("effects: CPU share of the effect's duration (X server not included)");
  for (int e = 0; e < 18; ++e) {
    const double cpuMs = rounds.MedianOf(kEffectNames[e]) * 1e3;
    summary.AtMost(std::string(kEffectNames[e]) + " <= 1 % of its duration", kEffectNames[e], cpuMs,
                   "duration", durationMs[e], durationMs[e] > 0 ? cpuMs / durationMs[e] : 0, 0.01);
  }
  const bool effectsMet = summary.Print();
  return framesMet && effectsMet;
}

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
  // The copy routines first, before any X server starts beside them.
  const bool copies = tavlo::BenchCopies();
  const bool ownServer = !getenv("QT_QPA_PLATFORM");
  if (ownServer) {
    if (!tavlo::e2e::StartXServer()) {
      std::printf("no X server could be started (is Xvfb installed?)\n");
      return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  setenv("TAVLO_SCALE", "1", 0);
  bool effects = false;
  {
    const auto platform = tavlo::platform::InitPlatform(argc, argv, "bench_canvas");
    effects = tavlo::BenchEffects();
  }
  if (ownServer) tavlo::e2e::StopXServer();
  return copies && effects ? 0 : 1;
}
