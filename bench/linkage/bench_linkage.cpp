// Member extraction against its plain peers, measured in the same run:
// a stored 64 MB member against a buffered read of the same bytes, and a
// compressed 64 MB member against zlib's uncompress of the same stream.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Linkage.h"

namespace tavlo {
namespace {

constexpr size_t kMemberSize = 64u << 20;

// Picture-like bytes: runs of similar pixels with some noise.
std::string PictureBytes(size_t size) {
  std::string out;
  out.reserve(size);
  uint32_t state = 12345;
  unsigned char pixel = 0;
  while (out.size() < size) {
    state = state * 1664525u + 1013904223u;
    const size_t run = 1 + (state >> 27);
    if ((state >> 8 & 3) == 0) pixel = static_cast<unsigned char>(state >> 16);
    for (size_t i = 0; i < run && out.size() < size; ++i) {
      out.push_back(static_cast<char>(pixel + ((state >> (i % 24)) & 1)));
    }
  }
  return out;
}

struct Fixture {
  std::filesystem::path dir;
  std::string archive;
  std::string original;
  std::string stream;  // the compressed member's stored bytes
  uint64_t storedAt = 0;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-linkage-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    archive = (dir / "bench.tvp").string();
    original = PictureBytes(kMemberSize);
    LinkageWriter writer;
    writer.SetSignature("TVL21");
    writer.BeginArchive(archive, (dir / "e").string(), (dir / "d").string());
    writer.AddMember("stored.bmp", original, false);
    writer.AddMember("packed.bmp", original, true);
    writer.FinishArchive();
    LinkageReader reader(LinkageMode::Manager);
    reader.OpenArchive(archive);
    reader.ExtractToStream("packed.bmp", stream);
    storedAt = reader.DataStart() + reader.FindEntry("stored.bmp")->Offset;
  }
  ~Fixture() {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void Extract(benchmark::State& state, const char* member) {
  Fixture& f = Shared();
  // Touched before timing, like the peers' buffers.
  std::string out(kMemberSize, '\0');
  for (auto _ : state) {
    out.clear();
    LinkageReader reader(LinkageMode::Player);
    reader.OpenArchive(f.archive);
    if (!reader.ExtractToStream(member, out) || out.size() != kMemberSize) {
      state.SkipWithError("extraction failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}

void BM_ExtractStored(benchmark::State& state) { Extract(state, "stored.bmp"); }
void BM_ExtractCompressed(benchmark::State& state) { Extract(state, "packed.bmp"); }

void BM_PlainBufferedRead(benchmark::State& state) {
  Fixture& f = Shared();
  std::string out(kMemberSize, '\0');
  for (auto _ : state) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(f.archive.c_str(), "rb"),
                                                         &std::fclose);
    std::fseek(file.get(), static_cast<long>(f.storedAt), SEEK_SET);
    if (std::fread(out.data(), 1, out.size(), file.get()) != out.size()) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}

void BM_ZlibUncompress(benchmark::State& state) {
  Fixture& f = Shared();
  std::string out(kMemberSize, '\0');
  for (auto _ : state) {
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(f.stream.data()),
                   static_cast<uLong>(f.stream.size())) != Z_OK || size != kMemberSize) {
      state.SkipWithError("uncompress failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}

// Medians of several repetitions, so that one disturbed run does not decide.
constexpr int kRepetitions = 7;
BENCHMARK(BM_ExtractStored)->Unit(benchmark::kMillisecond)->MinTime(0.3)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainBufferedRead)->Unit(benchmark::kMillisecond)->MinTime(0.3)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExtractCompressed)->Unit(benchmark::kMillisecond)->MinTime(0.5)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->MinTime(0.5)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median time per iteration (or
// its only time when it ran once).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const std::string& name = run.run_name.function_name;
      if (median || (run.run_type == Run::RT_Iteration && !seconds_.count(name))) {
        seconds_[name] = run.GetAdjustedRealTime();
      }
    }
  }
  void PrintRatio(const char* label, const char* ours, const char* peer, double goal) const {
    const auto a = seconds_.find(ours), b = seconds_.find(peer);
    if (a == seconds_.end() || b == seconds_.end()) return;
    const double ratio = b->second / a->second;
    std::printf("%-12s throughput ratio %s / %s = %.3f (goal >= %.2f)\n", label, ours, peer, ratio,
                goal);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace
}  // namespace tavlo

int main(int argc, char** argv) {
  // Repetitions of the four run interleaved, so that a peer and its rival see
  // the same machine (the command line may override this).
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  tavlo::Shared();
  tavlo::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("compressed member: %zu bytes stored for %zu\n", tavlo::Shared().stream.size(),
              tavlo::kMemberSize);
  reporter.PrintRatio("stored", "BM_ExtractStored", "BM_PlainBufferedRead", 0.8);
  reporter.PrintRatio("compressed", "BM_ExtractCompressed", "BM_ZlibUncompress", 0.9);
  benchmark::Shutdown();
  return 0;
}
