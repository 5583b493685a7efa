// Interleaved rounds and the goal summary shared by the benchmarks.
//
// Every figure and its peers run in the same process on the same data: one
// round times each of them once, in an order that rotates from round to
// round, so that a disturbance of the machine falls on all of them alike.
// A sample repeats the work often enough to last about `sampleMs`; the
// figures are the medians over the rounds, with their spread.
//
// The summary prints one row per goal and answers whether all were met, so
// that a miss cannot pass unnoticed.
#pragma once
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tavlo::bench {

inline constexpr int kDefaultRounds = 15;

// Seconds on the wall clock, or of CPU spent by the whole process.
enum class Timing { Wall, ProcessCpu };

inline double NowSeconds(Timing timing) {
  timespec ts{};
  clock_gettime(timing == Timing::Wall ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which the share q (0..1) of the samples lies.
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * double(v.size() - 1) + 0.5)];
}

// Keeps the optimiser from dropping a computation whose result is unused.
template <class T>
inline void KeepValue(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}
inline void KeepMemory() { asm volatile("" : : : "memory"); }

struct Samples {
  std::vector<double> seconds;  // per call, one a round
  double Median() const { return bench::Median(seconds); }
  double Low() const { return seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end()); }
  double High() const { return seconds.empty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }
  // Half the distance between the quartiles, relative to the median.
  double Spread() const {
    const double m = Median();
    return m > 0 ? (Quantile(seconds, 0.75) - Quantile(seconds, 0.25)) / 2 / m : 0;
  }
};

class Rounds {
 public:
  explicit Rounds(Timing timing = Timing::Wall, double sampleMs = 20) : timing_(timing), sampleMs_(sampleMs) {}

  // `run` does the measured work once; `prepare`, when given, runs untimed
  // before every call (to restore the input). `calls` fixes the number of
  // calls per sample; 0 lets a calibration choose it.
  void Add(const std::string& name, std::function<void()> run, std::function<void()> prepare = {},
           int calls = 0) {
    entries_.push_back({name, std::move(run), std::move(prepare), calls, {}});
  }

  void Run(int rounds = kDefaultRounds) {
    for (Entry& e : entries_) Calibrate(e);
    const size_t n = entries_.size();
    for (int r = 0; r < rounds; ++r)
      for (size_t k = 0; k < n; ++k) {
        Entry& e = entries_[(k + size_t(r)) % n];
        e.samples.seconds.push_back(Sample(e));
      }
    rounds_ = rounds;
  }

  const Samples& Of(const std::string& name) const {
    for (const Entry& e : entries_)
      if (e.name == name) return e.samples;
    static const Samples none;
    return none;
  }
  double MedianOf(const std::string& name) const { return Of(name).Median(); }

  // The median over the rounds of figure / peer, the two of a pair taken
  // from the same round.
  double Ratio(const std::string& figure, const std::string& peer) const {
    const Samples &a = Of(figure), &b = Of(peer);
    std::vector<double> ratios;
    for (size_t i = 0; i < a.seconds.size() && i < b.seconds.size(); ++i)
      if (b.seconds[i] > 0) ratios.push_back(a.seconds[i] / b.seconds[i]);
    return bench::Median(ratios);
  }

  // Median, quartile spread and range of every entry, scaled by `unit`
  // (1e3 for milliseconds).
  void Print(const char* title, double unit = 1e3, const char* unitName = "ms") const {
    std::printf("\n%s (%d interleaved rounds, %s %s)\n", title, rounds_,
                timing_ == Timing::Wall ? "wall" : "CPU", unitName);
    std::printf("  %-30s %10s %8s %10s %10s\n", "", "median", "spread", "min", "max");
    for (const Entry& e : entries_)
      std::printf("  %-30s %10.4f %7.1f%% %10.4f %10.4f\n", e.name.c_str(), e.samples.Median() * unit,
                  e.samples.Spread() * 100, e.samples.Low() * unit, e.samples.High() * unit);
  }

 private:
  struct Entry {
    std::string name;
    std::function<void()> run, prepare;
    int calls;
    Samples samples;
  };

  double Sample(Entry& e) const {
    double total = 0;
    for (int i = 0; i < e.calls; ++i) {
      if (e.prepare) e.prepare();
      const double start = NowSeconds(timing_);
      e.run();
      total += NowSeconds(timing_) - start;
    }
    return total / e.calls;
  }

  void Calibrate(Entry& e) const {
    if (e.calls > 0) return;
    e.calls = 1;
    Sample(e);  // warm-up
    const double once = std::max(Sample(e), 1e-9);
    e.calls = std::clamp(static_cast<int>(sampleMs_ * 1e-3 / once), 1, 1 << 20);
  }

  Timing timing_;
  double sampleMs_;
  int rounds_ = 0;
  std::vector<Entry> entries_;
};

// One row a goal: the figure, its peer, their ratio, the goal and whether
// it was met. Times are shown in milliseconds.
class Summary {
 public:
  explicit Summary(std::string title) : title_(std::move(title)) {}

  // ratio = figure / peer; met when ratio <= limit.
  void AtMost(const std::string& goal, const std::string& figure, double figureValue,
              const std::string& peer, double peerValue, double ratio, double limit) {
    rows_.push_back({goal, figure, figureValue, peer, peerValue, ratio, limit, ""});
  }
  // A goal on the figure itself (in the unit of the goal's text) rather
  // than on the ratio; the peer is shown beside.
  void Within(const std::string& goal, const std::string& figure, double figureValue,
              const std::string& peer, double peerValue, double limit, const std::string& unit) {
    rows_.push_back({goal, figure, figureValue, peer, peerValue,
                     peerValue > 0 ? figureValue / peerValue : 0, limit, unit});
  }
  // Both figures from interleaved rounds, in milliseconds.
  void AtMost(const Rounds& rounds, const std::string& goal, const std::string& figure,
              const std::string& peer, double limit) {
    AtMost(goal, figure, rounds.MedianOf(figure) * 1e3, peer, rounds.MedianOf(peer) * 1e3,
           rounds.Ratio(figure, peer), limit);
  }

  // Prints the table; true when every goal was met.
  bool Print() const {
    std::printf("\nSummary: %s\n", title_.c_str());
    std::printf("  %-40s %-22s %10s  %-22s %10s %8s %11s  %s\n", "goal", "figure", "value", "peer", "value",
                "ratio", "goal", "");
    bool all = true;
    for (const Row& r : rows_) {
      const bool absolute = !r.unit.empty();
      const bool met = absolute ? r.figureValue >= 0 && r.figureValue <= r.limit
                                : r.ratio > 0 && r.ratio <= r.limit;
      all = all && met;
      std::printf("  %-40s %-22s %10.4f  %-22s %10.4f %8.3f %11s  %s\n", r.goal.c_str(),
                  r.figure.c_str(), r.figureValue, r.peer.c_str(), r.peerValue, r.ratio,
                  ("<= " + Format(r.limit) + (absolute ? " " + r.unit : "")).c_str(), met ? "met" : "MISSED");
    }
    return all;
  }

 private:
  static std::string Format(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  struct Row {
    std::string goal, figure;
    double figureValue;
    std::string peer;
    double peerValue, ratio, limit;
    std::string unit;  // empty: the goal is on the ratio
  };
  std::string title_;
  std::vector<Row> rows_;
};

}  // namespace tavlo::bench
