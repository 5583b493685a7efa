// The cost and timing of MIDI music in the player, each figure against a
// peer run in the same session on a private X server:
//   resident memory at rest while MIDI plays, against the same title with
//   music switched off in its settings file;
//   CPU of a Music line (open, load, start): the first one and each later
//   one, from titles with 0, 1 and 101 Music lines run in turn;
//   the gap between the passes of a track played three times, from the
//   samples the disk audio driver wrote (the scale's notes follow each
//   other every 500 ms, across the passes too).
// Prints a summary table and exits 1 when a goal is missed.
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/AudioFixtures.h"
#include "tests/e2e/E2e.h"
#include "bench/common/ProcessStats.h"
#include "bench/common/Rounds.h"

namespace {

using namespace tavlo::e2e;

const std::string kSong = std::string(TAVLO_TESTDATA) + "/midi/test-c-major-scale.mid";
const std::string kDemo = DEMO_DIR;
constexpr int kRounds = 5;
constexpr int kLaterLines = 100;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double CpuMs(int pid) { return tavlo::bench::CpuSeconds(pid) * 1000.0; }

// A title in `folder` that opens on the garden, runs `lines` and then waits
// for a key; `useMusic` goes into its settings file. Answers its path and
// the trace position of the wait.
struct Title {
  std::string path;
  std::string waitPosition;
};
Title WriteTitle(const std::string& folder, const std::vector<std::string>& lines, bool useMusic) {
  Run({"cp", kDemo + "/garden.bmp", folder + "/"});
  Run({"cp", kSong, folder + "/song.mid"});
  Title title{folder + "/Idle.tvs", "B/P:" + std::to_string(lines.size())};
  std::ofstream out(title.path, std::ios::binary);
  out << "/// music title\r\n<Head=\"Tavlo\">\r\nFileType=TVL21\r\nCmdVer=16\r\nTitle=Idle\r\n"
         "StartBook=B\r\nStartPage=P\r\nOpening=garden.bmp\r\n<Head End>\r\n<Book=\"B\">\r\n"
         "<Page=\"P\">\r\n";
  for (const std::string& line : lines) out << line << "\r\n";
  out << "MsgDlg \"waiting\",0,KeyWait,Normal,0,1,1\r\n<Page End>\r\n<Book End>\r\n";
  std::ofstream(folder + "/Idle.ini", std::ios::binary)
      << "[System]\r\nUseMusic=" << (useMusic ? 1 : 0) << "\r\nUseSound=1\r\nDisplayChange=0\r\n";
  return title;
}

// Resident memory 1.5 s after the title reached its wait.
double RestingKiB(bool useMusic) {
  TempFolder work;
  const Title title = WriteTitle(work.Path(), {"Music song.mid,0"}, useMusic);
  const std::string trace = work.Path() + "/trace.txt";
  Player player(work.Path(), {"--trace", trace, title.path});
  if (WaitForTrace(trace, {"LINE", title.waitPosition}, 30000) < 0) return -1;
  Sleep(1500);
  const long kib = tavlo::bench::ResidentKiB(player.Pid());
  player.Kill();
  return double(kib);
}

// CPU of the whole process when it reaches the wait after `musicLines`.
double CpuAtWait(int musicLines) {
  TempFolder work;
  const Title title =
      WriteTitle(work.Path(), std::vector<std::string>(size_t(musicLines), "Music song.mid,0"), true);
  const std::string trace = work.Path() + "/trace.txt";
  Player player(work.Path(), {"--trace", trace, title.path});
  if (WaitForTrace(trace, {"LINE", title.waitPosition}, 30000, 0) < 0) return -1;
  const double ms = CpuMs(player.Pid());
  player.Kill();
  return ms;
}

// The larger of the two gaps between three passes of the scale, in ms; -1
// when the output does not show 24 notes.
double LoopGapMs() {
  TempFolder work;
  const Title title = WriteTitle(work.Path(), {"Music song.mid,3"}, true);
  const std::string audio = work.Path() + "/audio.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  {
    Player player(work.Path(), {title.path});
    constexpr double kBytesPerSecond = 44100.0 * 4;
    for (int waited = 0; waited < 30000; waited += 50) {
      std::error_code ec;
      const auto bytes = std::filesystem::file_size(audio, ec);
      if (!ec && double(bytes) > 13.5 * kBytesPerSecond) break;
      Sleep(50);
    }
    player.Kill();
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto onsets = tavlo::test::NoteOnsets(tavlo::test::ReadSamples(audio), 2, 44100);
  if (onsets.size() < 24) {
    std::fprintf(stderr, "bench_music: %zu notes in the looped output\n", onsets.size());
    return -1;
  }
  double gap = 0;
  for (size_t i = 8; i < 24; i += 8) gap = std::max(gap, (onsets[i] - onsets[i - 1] - 0.5) * 1000);
  return gap;
}

struct Row {
  const char* figure;
  double value;
  const char* unit;
  double peer;  // < 0: none
  const char* goal;
  bool met;
};

void PrintTable(const std::vector<Row>& rows) {
  std::printf("%-48s %12s %12s %7s  %-22s %s\n", "figure", "value", "peer", "ratio", "goal", "");
  for (const Row& r : rows) {
    char value[32], peer[32] = "-", ratio[16] = "-";
    std::snprintf(value, sizeof value, "%.1f %s", r.value, r.unit);
    if (r.peer > 0) {
      std::snprintf(peer, sizeof peer, "%.1f %s", r.peer, r.unit);
      std::snprintf(ratio, sizeof ratio, "%.2f", r.value / r.peer);
    }
    std::printf("%-48s %12s %12s %7s  %-22s %s\n", r.figure, value, peer, ratio, r.goal,
                r.met ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!StartXServer()) {
    std::fprintf(stderr, "bench_music: no X server could be started\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TAVLO_SCALE", "1", 1);
  int status = 0;
  {
    QGuiApplication app(argc, argv);
    std::vector<double> withMusic, withoutMusic, cpu0, cpu1, cpuMany;
    for (int round = 0; round < kRounds; ++round) {
      withoutMusic.push_back(RestingKiB(false));
      withMusic.push_back(RestingKiB(true));
      cpu0.push_back(CpuAtWait(0));
      cpu1.push_back(CpuAtWait(1));
      cpuMany.push_back(CpuAtWait(1 + kLaterLines));
    }
    const double memOn = tavlo::bench::Median(withMusic), memOff = tavlo::bench::Median(withoutMusic);
    const double first = tavlo::bench::Median(cpu1) - tavlo::bench::Median(cpu0);
    const double later = (tavlo::bench::Median(cpuMany) - tavlo::bench::Median(cpu1)) / kLaterLines;
    const double gap = LoopGapMs();
    const std::vector<Row> rows = {
        {"resident memory at rest, MIDI playing", memOn, "KiB", memOff,
         "<= 1.25 x music off", memOn > 0 && memOff > 0 && memOn <= 1.25 * memOff},
        // The peer is the first line, which also loads the synthesizer and its sound font.
        {"CPU of each later Music line (peer: the first)", later, "ms", first, "<= 30 ms",
         later >= 0 && later <= 30},
        {"gap between the passes of a looped track", gap, "ms", -1, "<= 100 ms",
         gap >= 0 && gap <= 100},
    };
    std::printf("MIDI music (medians of %d rounds; the loop gap from one run's samples)\n", kRounds);
    PrintTable(rows);
    for (const Row& r : rows)
      if (!r.met) status = 1;
  }
  StopXServer();
  return status;
}
