// MAG decoding against reading the same file and against decoding the
// resulting bitmap, in Mpixel/s on the real pictures.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Bitmap.h"
#include "FileSystem.h"
#include "M2bc_bcb.h"

namespace {

const char* const kPictures[] = {"real-16c-640x400.mag", "encoded-test2_640x400_256c.mag"};

std::string PicturePath(int index) { return std::string(TAVLO_TESTDATA) + "/mag/" + kPictures[index]; }

struct Picture {
  std::string Mag;
  std::vector<uint8_t> Bmp;
  int64_t Pixels = 0;
};

Picture LoadPicture(int index) {
  Picture p;
  p.Mag = tavlo::platform::ReadWholeFile(PicturePath(index)).value_or("");
  p.Bmp.resize(tavlo::TM2BC::GetBmpSizeFromMemory(p.Mag));
  tavlo::TMagHeader h;
  if (tavlo::TM2BC::CheckHeader(p.Mag, h) == tavlo::TMagCheck::Complete)
    p.Pixels = int64_t{h.Width()} * h.Height;
  tavlo::TM2BC::MMAG_MagtoBmpFromMemory(p.Mag, p.Bmp);
  return p;
}

void Report(benchmark::State& state, const Picture& p) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(static_cast<double>(p.Pixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(kPictures[state.range(0)]);
}

void BM_ReadMagFile(benchmark::State& state) {
  const Picture p = LoadPicture(static_cast<int>(state.range(0)));
  const std::string path = PicturePath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tavlo::platform::ReadWholeFile(path));
  Report(state, p);
}

void BM_MagToBmp(benchmark::State& state) {
  Picture p = LoadPicture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavlo::TM2BC::MMAG_MagtoBmpFromMemory(p.Mag, p.Bmp));
    benchmark::ClobberMemory();
  }
  Report(state, p);
}

void BM_BmpOfTheResult(benchmark::State& state) {
  const Picture p = LoadPicture(static_cast<int>(state.range(0)));
  const std::string_view bmp(reinterpret_cast<const char*>(p.Bmp.data()), p.Bmp.size());
  tavlo::platform::TBitmap bitmap;
  for (auto _ : state) benchmark::DoNotOptimize(tavlo::platform::LoadBitmapFromMemory(bmp, bitmap));
  Report(state, p);
}

BENCHMARK(BM_ReadMagFile)->DenseRange(0, 1);
BENCHMARK(BM_MagToBmp)->DenseRange(0, 1);
BENCHMARK(BM_BmpOfTheResult)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
