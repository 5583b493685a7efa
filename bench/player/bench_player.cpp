// The player measured against peers run in the same session on a private X
// server:
//   start-up to the first picture on screen, against an empty Qt window,
//   the two started in turn for 15 rounds (which goes first alternates);
//   resident memory while the demo waits, against that window plus the
//   title's pictures;
//   CPU use of a player waiting in a key wait for 10 s, without and with a
//   count-down, against `sleep 10`.
// Ends with the goal summary (bench/common/Rounds.h); exits 1 when a goal
// is missed.
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/E2e.h"
#include "bench/common/ProcessStats.h"
#include "bench/common/Rounds.h"

namespace {

using namespace tavlo::e2e;
using Clock = std::chrono::steady_clock;

const std::string kDemo = DEMO_DIR;
constexpr int kRounds = tavlo::bench::kDefaultRounds;
constexpr int kMusicRounds = 5;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The 8 x 8 block at (100, 100) of the screen equals `expected` there.
bool Shows(const QImage& expected) {
  return CountDifferences(Grab(100, 100, 8, 8), 0, 0, expected, 100, 100, 8, 8) == 0;
}

// Milliseconds from the start of `program` until the screen shows
// `expected`; -1 when it never does.
double TimeToPicture(Player& process, Clock::time_point started, const QImage& expected) {
  for (;;) {
    if (Shows(expected))
      return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    if (!process.Running() ||
        Clock::now() - started > std::chrono::seconds(30))
      return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

double Seconds(const struct timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; }

using tavlo::bench::CpuSeconds;
using tavlo::bench::Median;
using tavlo::bench::ResidentKiB;
using tavlo::bench::Quantile;

void PrintSpread(const char* label, const std::vector<double>& v, const char* unit) {
  std::printf("  %-18s median %8.1f %s  quartiles %8.1f .. %8.1f  range %8.1f .. %8.1f\n", label,
              Median(v), unit, Quantile(v, 0.25), Quantile(v, 0.75), Quantile(v, 0), Quantile(v, 1));
}

void WaitUntilGone(const QImage& picture) {
  for (int i = 0; i < 200 && Shows(picture); ++i) Sleep(10);
}

// A title that opens on the garden and waits in `waitLine`.
std::string WriteIdleTitle(const std::string& folder, const std::string& waitLine) {
  Run({"cp", kDemo + "/garden.bmp", folder + "/"});
  const std::string path = folder + "/Idle.tvs";
  std::ofstream out(path, std::ios::binary);
  out << "/// idle title\r\n<Head=\"Tavlo\">\r\nFileType=TVL21\r\nCmdVer=16\r\nTitle=Idle\r\n"
         "StartBook=B\r\nStartPage=P\r\nOpening=garden.bmp\r\n<Head End>\r\n<Book=\"B\">\r\n"
         "<Page=\"P\">\r\n"
      << waitLine << "\r\n<Page End>\r\n<Book End>\r\n";
  return path;
}

struct IdleFigures {
  double percent = -1;      // CPU over the 10 s of waiting
  double totalSeconds = -1;  // getrusage of the whole child
  long residentKiB = -1;     // at the end of the wait
};

IdleFigures MeasureIdle(const std::string& waitLine) {
  TempFolder work;
  const std::string title = WriteIdleTitle(work.Path(), waitLine);
  const std::string trace = work.Path() + "/trace.txt";
  Player player(work.Path(), {"--trace", trace, title});
  IdleFigures figures;
  if (WaitForTrace(trace, {"LINE", "B/P:0"}, 30000) < 0) return figures;
  Sleep(1000);
  const double before = CpuSeconds(player.Pid());
  Sleep(10000);
  const double after = CpuSeconds(player.Pid());
  figures.residentKiB = ResidentKiB(player.Pid());
  player.Kill();
  figures.percent = (after - before) / 10.0 * 100.0;
  figures.totalSeconds = Seconds(player.Usage().ru_utime) + Seconds(player.Usage().ru_stime);
  return figures;
}

// Resident KiB of a process by what holds it: each mapped file under its
// path, the heap, the stacks and all anonymous memory under "".
std::map<std::string, long> ResidentByMapping(int pid) {
  std::map<std::string, long> kib;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, holder;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      kib[holder] += std::atol(line.c_str() + 4);
      continue;
    }
    // A mapping's first line: range, permissions, offset, device, inode, path.
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    if (!(fields >> range >> perms >> offset >> device >> inode)) continue;
    if (range.find('-') == std::string::npos || line.find(':') == std::string::npos) continue;
    fields >> path;
    holder = path.empty() || path[0] == '[' ? std::string() : path;
  }
  return kib;
}

// The demo at rest in a copy whose settings file switches music on or off:
// its resident memory and what holds it.
struct DemoAtRest {
  long residentKiB = -1;
  std::map<std::string, long> byMapping;
};

DemoAtRest MeasureDemo(bool useMusic) {
  TempFolder work;
  for (const char* name : {"Demo.tvp", "melody.mid", "chime.wav", "click.wav"})
    Run({"cp", kDemo + "/" + name, work.Path() + "/"});
  std::ofstream(work.Path() + "/Demo.ini", std::ios::binary)
      << "[System]\r\nUseMusic=" << (useMusic ? 1 : 0) << "\r\nUseSound=1\r\n";
  const std::string trace = work.Path() + "/trace.txt";
  Player player(work.Path(), {"--trace", trace, work.Path() + "/Demo.tvp"});
  DemoAtRest figures;
  if (WaitForTrace(trace, {"MSG"}, 30000) < 0) return figures;
  Sleep(1500);
  figures.byMapping = ResidentByMapping(player.Pid());
  figures.residentKiB = ResidentKiB(player.Pid());
  player.Kill();
  return figures;
}

// What music adds to the demo at rest, split into the files mapped only
// with music (the synthesizer, SDL and their libraries), the heap, stacks
// and anonymous memory, and the rest; medians of interleaved rounds.
void PrintMusicCost(int rounds, double budgetKiB) {
  std::vector<double> off, on, onlyWithMusic, anonymous, otherFiles;
  size_t musicFiles = 0;
  for (int round = 0; round < rounds; ++round) {
    DemoAtRest without, with;
    if (round % 2 == 0) {
      without = MeasureDemo(false);
      with = MeasureDemo(true);
    } else {
      with = MeasureDemo(true);
      without = MeasureDemo(false);
    }
    if (without.residentKiB < 0 || with.residentKiB < 0) continue;
    off.push_back(double(without.residentKiB));
    on.push_back(double(with.residentKiB));
    double added = 0, other = 0;
    size_t files = 0;
    for (const auto& [holder, kib] : with.byMapping) {
      if (holder.empty()) continue;
      const auto before = without.byMapping.find(holder);
      if (before == without.byMapping.end()) {
        added += double(kib);
        ++files;
      } else {
        other += double(kib - before->second);
      }
    }
    for (const auto& [holder, kib] : without.byMapping)
      if (!holder.empty() && !with.byMapping.count(holder)) other -= double(kib);
    onlyWithMusic.push_back(added);
    otherFiles.push_back(other);
    anonymous.push_back(double(with.byMapping[""] - without.byMapping[""]));
    musicFiles = std::max(musicFiles, files);
  }
  std::printf("what MIDI music adds to Demo.tvp at rest (%zu interleaved rounds; informational)\n",
              on.size());
  if (on.empty()) {
    std::printf("  the demo did not reach its first message\n");
    return;
  }
  PrintSpread("music off", off, "KiB");
  PrintSpread("music on", on, "KiB");
  std::printf("  added: %.0f KiB in %zu files mapped only with music, %.0f KiB of heap, stacks and "
              "anonymous memory, %.0f KiB in the other files\n",
              Median(onlyWithMusic), musicFiles, Median(anonymous), Median(otherFiles));
  std::printf("  the budget leaves %.0f KiB for music over the demo without it\n",
              budgetKiB - Median(off));
}

}  // namespace

int main(int argc, char** argv) {
  if (!StartXServer()) {
    std::fprintf(stderr, "bench_player: no X server could be started\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TAVLO_SCALE", "1", 1);
  int status = 0;
  tavlo::bench::Summary summary("the player");
  {
    QGuiApplication app(argc, argv);
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const QImage opening = LoadPicture(kDemo + "/title.bmp");

    // Start-up and memory, the two programs in turn.
    std::vector<double> emptyMs, playerMs, ratios;
    std::vector<double> emptyKiB, playerKiB;
    const auto runEmpty = [&] {
      TempFolder work;
      const auto started = Clock::now();
      Player empty(work.Path(), {}, EMPTY_WINDOW_PATH);
      emptyMs.push_back(TimeToPicture(empty, started, red));
      Sleep(1500);
      emptyKiB.push_back(double(ResidentKiB(empty.Pid())));
      empty.Kill();
      WaitUntilGone(red);
    };
    const auto runPlayer = [&] {
      TempFolder work;
      const std::string trace = work.Path() + "/trace.txt";
      const auto started = Clock::now();
      Player player(work.Path(), {"--trace", trace, kDemo + "/Demo.tvp"});
      playerMs.push_back(TimeToPicture(player, started, opening));
      // At rest: the first message waits for the user.
      WaitForTrace(trace, {"MSG"}, 30000);
      Sleep(1500);
      playerKiB.push_back(double(ResidentKiB(player.Pid())));
      player.Kill();
      WaitUntilGone(opening);
    };
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) {
        runEmpty();
        runPlayer();
      } else {
        runPlayer();
        runEmpty();
      }
      if (emptyMs.back() > 0 && playerMs.back() > 0) ratios.push_back(playerMs.back() / emptyMs.back());
    }
    // The title's pictures as the player holds them: 4 bytes a pixel.
    double picturesKiB = 0;
    for (const char* name : {"title.bmp", "garden.bmp", "night.bmp", "chara.bmp", "button_red.bmp",
                             "button_blue.bmp", "flower.png", "msgframe.bmp", "selframe.bmp",
                             "map.bmp", "clock.bmp", "panel.bmp"}) {
      const QImage picture = LoadPicture(kDemo + "/" + name);
      picturesKiB += picture.width() * picture.height() * 4 / 1024.0;
    }

    const bool allStarted = std::none_of(emptyMs.begin(), emptyMs.end(), [](double v) { return v < 0; }) &&
                            std::none_of(playerMs.begin(), playerMs.end(), [](double v) { return v < 0; });
    const double memEmpty = Median(emptyKiB), memPlayer = Median(playerKiB);
    const double memBudget = 1.5 * memEmpty + picturesKiB;
    std::printf("start-up to the first picture (%d interleaved rounds)\n", kRounds);
    PrintSpread("empty Qt window", emptyMs, "ms");
    PrintSpread("TavloRun Demo.tvp", playerMs, "ms");
    PrintSpread("ratio", ratios, "  ");
    if (!allStarted) std::printf("  a program did not show its picture within 30 s\n");
    std::printf("resident memory at rest (%d rounds)\n", kRounds);
    PrintSpread("empty Qt window", emptyKiB, "KiB");
    PrintSpread("TavloRun Demo.tvp", playerKiB, "KiB");
    std::printf("  budget: 1.5 x empty + %.0f KiB of pictures = %.0f KiB\n", picturesKiB, memBudget);
    PrintMusicCost(kMusicRounds, memBudget);
    summary.AtMost("start-up <= 1.3 x empty window", "TavloRun to picture", Median(playerMs),
                   "empty Qt window", Median(emptyMs), allStarted ? Median(ratios) : -1, 1.3);
    summary.Within("memory <= 1.5 x empty + pictures (KiB)", "TavloRun resident", memPlayer,
                   "budget", memBudget, memBudget, "KiB");

    // CPU while waiting.
    TempFolder work;
    const auto sleepStarted = Clock::now();
    Player sleeper(work.Path(), {"10"}, "sleep");
    sleeper.WaitForExit(30000);
    const double sleepSeconds =
        std::chrono::duration<double>(Clock::now() - sleepStarted).count();
    const double sleepPercent =
        (Seconds(sleeper.Usage().ru_utime) + Seconds(sleeper.Usage().ru_stime)) / sleepSeconds * 100;
    const IdleFigures keyWait = MeasureIdle("MsgDlg \"waiting\",0,KeyWait,Normal,0,1,1");
    const IdleFigures countDown = MeasureIdle("MouseClick 0,\"/TIME:60\"");
    std::printf("CPU while waiting 10 s (share of one core)\n");
    std::printf("  sleep 10                      %6.2f %%\n", sleepPercent);
    std::printf("  key wait                      %6.2f %%   (whole run %.2f s)\n", keyWait.percent,
                keyWait.totalSeconds);
    std::printf("  key wait with a count-down    %6.2f %%   (whole run %.2f s)\n", countDown.percent,
                countDown.totalSeconds);
    std::printf("resident memory of the idle title (one picture, no music): %ld KiB\n",
                keyWait.residentKiB);
    summary.Within("key wait CPU <= 1 % of a core", "key wait", keyWait.percent, "sleep 10",
                   sleepPercent, 1.0, "%");
    summary.Within("count-down CPU <= 0.5 % of a core", "count-down", countDown.percent, "sleep 10",
                   sleepPercent, 0.5, "%");
    status = summary.Print() ? 0 : 1;
  }
  StopXServer();
  return status;
}
