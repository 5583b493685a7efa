// Runs a small title through the whole engine and hands back its trace.
//
// The platform's main loop ends the process's event handling for good, so
// every run happens in a child process: the child creates the Qt platform
// (offscreen), opens the trace, runs FormCreate and the main loop until the
// player ends (or a safety deadline posts a Terminate), and exits; the test
// reads the trace file the child wrote.
//
//   TEngineHarness title;
//   title.WriteScript(Head() + Block("ValueFlag", "a=0") +
//                     StartPage("ValueCtrl %a%,1,2,3\nCheck \"/IF:%a%==5\"\n"));
//   const TEngineRun run = title.Run();
//   EXPECT_EQ(run.Held("Check"), std::optional<bool>(true));
//
// Trace events keep the fields the engine wrote, unescaped, in UTF-8:
// LINE position held|skipped text; BOX kind text answer; END reason; and,
// from the harness, NOTIFY device(1|2) value playing left after each media
// notification has been handled.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Cp932.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "player/engine/Main.h"
#include "platform/media/MediaPlayer.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"
#include "platform/Trace.h"
#include "player/windows/QtPlayerServices.h"
#include "tests/support/TempDir.h"

namespace tavlo::test {

using TTraceEvent = std::vector<std::string>;

// A head block "Tavlo" with the identity the player accepts, plus the
// given key=value lines (UTF-8, one per line).
inline std::string Head(std::string_view extraKeys = {}) {
  std::string text = "<Head=\"Tavlo\">\nFileType=TVL21\nCmdVer=16\n";
  text += extraKeys;
  if (!text.ends_with('\n')) text += '\n';
  return text + "<Head End>\n";
}

// Another head block ("ValueFlag", "StringFlag", a window's block ...).
inline std::string Block(std::string_view name, std::string_view keys) {
  std::string text = "<Head=\"" + std::string(name) + "\">\n" + std::string(keys);
  if (!text.ends_with('\n')) text += '\n';
  return text + "<Head End>\n";
}

inline std::string Page(std::string_view name, std::string_view lines) {
  std::string text = "<Page=\"" + std::string(name) + "\">\n" + std::string(lines);
  if (!text.ends_with('\n')) text += '\n';
  return text + "<Page End>\n";
}

inline std::string Book(std::string_view name, std::string_view pages) {
  return "<Book=\"" + std::string(name) + "\">\n" + std::string(pages) + "<Book End>\n";
}

// The start book and page with the given lines.
inline std::string StartPage(std::string_view lines, std::string_view morePages = {}) {
  return Book("スタートブック", Page("スタートページ", lines) + std::string(morePages));
}

inline std::string UnescapeTraceField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    if (c == 'n') out += '\n';
    else if (c == 'r') out += '\r';
    else if (c == 't') out += '\t';
    else if (c == 'x' && i + 2 < field.size()) {
      out += static_cast<char>(std::stoi(std::string(field.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

struct TEngineRun {
  int ExitStatus = -1;  // the child's exit status; -1 when it did not exit
  bool TimedOut = false;
  std::vector<TTraceEvent> Events;

  std::vector<TTraceEvent> OfKind(std::string_view kind) const {
    std::vector<TTraceEvent> found;
    for (const auto& e : Events)
      if (!e.empty() && e[0] == kind) found.push_back(e);
    return found;
  }
  // The LINE events, as "position held|skipped text".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& e : OfKind("LINE"))
      if (e.size() >= 4) lines.push_back(e[1] + " " + e[2] + " " + e[3]);
    return lines;
  }
  // Positions of the lines that ran, in order.
  std::vector<std::string> Positions() const {
    std::vector<std::string> positions;
    for (const auto& e : OfKind("LINE"))
      if (e.size() >= 2) positions.push_back(e[1]);
    return positions;
  }
  // Whether the last line whose text contains `marker` held; none when no
  // such line ran.
  std::optional<bool> Held(std::string_view marker) const {
    std::optional<bool> held;
    for (const auto& e : OfKind("LINE"))
      if (e.size() >= 4 && e[3].find(marker) != std::string::npos) held = e[2] == "held";
    return held;
  }
  // "kind text" of every box.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const auto& e : OfKind("BOX"))
      if (e.size() >= 3) boxes.push_back(e[1] + " " + e[2]);
    return boxes;
  }
  std::string EndReason() const {
    const auto ends = OfKind("END");
    return ends.empty() || ends[0].size() < 2 ? std::string() : ends[0][1];
  }
  // Notification values of one device ("1" music, "2" sound).
  std::vector<std::string> Notifications(std::string_view device) const {
    std::vector<std::string> values;
    for (const auto& e : OfKind("NOTIFY"))
      if (e.size() >= 3 && e[1] == device) values.push_back(e[2]);
    return values;
  }
  // Index of the first event of `kind` whose field `field` contains `text`.
  std::optional<size_t> IndexOf(std::string_view kind, size_t field, std::string_view text) const {
    for (size_t i = 0; i < Events.size(); ++i) {
      const auto& e = Events[i];
      if (!e.empty() && e[0] == kind && e.size() > field && e[field].find(text) != std::string::npos)
        return i;
    }
    return std::nullopt;
  }
};

struct TRunOptions {
  int32_t AutoplayMs = 0;
  int SafetySeconds = 20;
  // Environment of the child (set before the platform starts).
  std::vector<std::pair<std::string, std::string>> Env;
  // Run in the child: after FormCreate, before the main loop; before every
  // idle step; after the main loop, before FormDestroy (to trace state).
  std::function<void(player::TfrmMain&)> OnCreated;
  std::function<void(player::TfrmMain&)> OnIdle;
  std::function<void(player::TfrmMain&)> OnEnded;
  // At least this often (ms) an idle step comes, and with it OnIdle, while
  // the engine waits; negative: only as the engine asks.
  int32_t IdlePollMs = -1;
};

class TEngineHarness {
 public:
  const std::string& Folder() const { return folder_.Path(); }
  std::string PathOf(const std::string& name) const { return folder_ / name; }

  // The title script from UTF-8 text: a "///" first line, then the text in
  // CP932 with CR LF line ends.
  void WriteScript(std::string_view utf8Text, const std::string& name = "title.tvs") {
    std::string text = "/// engine test title\n";
    text += utf8Text;
    std::string cp932;
    for (const char c : platform::Sj(text)) {
      if (c == '\n') cp932 += '\r';
      cp932 += c;
    }
    WriteFile(name, cp932);
    scriptName_ = name;
  }

  void WriteFile(const std::string& name, std::string_view bytes) const {
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
  }

  // A file of the shared test data, copied into the title's folder.
  void CopyTestData(const std::string& relative, const std::string& name) const {
    std::filesystem::copy_file(std::string(TAVLO_TESTDATA) + "/" + relative, PathOf(name),
                               std::filesystem::copy_options::overwrite_existing);
  }

  TEngineRun Run(const TRunOptions& options = {}) const {
    const std::string tracePath = PathOf("trace.txt");
    std::filesystem::remove(tracePath);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(RunChild(options, tracePath));
    TEngineRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      run.ExitStatus = WEXITSTATUS(status);
    std::ifstream in(tracePath, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      TTraceEvent event;
      std::stringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');)
        event.push_back(UnescapeTraceField(field));
      if (!event.empty() && event[0] == "TIMEOUT") run.TimedOut = true;
      run.Events.push_back(std::move(event));
    }
    return run;
  }

 private:
  static const char* NotifyName(platform::TMPNotifyValues value) {
    switch (value) {
      case platform::TMPNotifyValues::nvSuccessful: return "successful";
      case platform::TMPNotifyValues::nvSuperseded: return "superseded";
      case platform::TMPNotifyValues::nvAborted: return "aborted";
      case platform::TMPNotifyValues::nvFailure: return "failure";
    }
    return "?";
  }

  // Every notification of both devices goes into the trace once the engine
  // has handled it, with the music state it left.
  static void TraceNotifications(player::TfrmMain& engine) {
    for (const int device : {1, 2}) {
      auto& player = device == 1 ? *engine.MediaPlayer1 : *engine.MediaPlayer2;
      player.OnNotify = [&engine, device, inner = player.OnNotify](platform::TMPNotifyValues v) {
        inner(v);
        platform::Trace::Event({"NOTIFY", device == 1 ? "1" : "2", NotifyName(v),
                                engine.MusicPlaying ? "playing" : "stopped",
                                std::to_string(engine.MusicPlaysLeft)});
      };
    }
  }

  int RunChild(const TRunOptions& options, const std::string& tracePath) const {
    // Last resort when the loop itself hangs.
    ::alarm(static_cast<unsigned>(options.SafetySeconds + 20));
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    for (const auto& [name, value] : options.Env) ::setenv(name.c_str(), value.c_str(), 1);
    if (::chdir(folder_.Path().c_str()) != 0) return 90;
    platform::SetUnattended(true);
    if (!platform::Trace::Open(tracePath)) return 91;

    static int argc = 1;
    static char name[] = "tavlo-engine-test";
    static char* argv[] = {name, nullptr};
    auto app = platform::InitPlatform(argc, argv, "TavloTest");

    player::TPlayerOptions player;
    player.TitlePath = platform::FromNativePath(PathOf(scriptName_));
    player.AutoplayMs = options.AutoplayMs;
    int status = 0;
    {
      player::TfrmMain engine(player::MakeQtPlayerServices(), std::move(player));
      if (engine.FormCreate()) {
        TraceNotifications(engine);
        if (options.OnCreated) options.OnCreated(engine);
        TSafetyDeadline deadline(options.SafetySeconds);
        platform::SetIdleHandler([&engine, &options] {
          if (options.OnIdle) options.OnIdle(engine);
          const int32_t next = engine.IdleStep();
          if (options.IdlePollMs < 0) return next;
          return next < 0 ? options.IdlePollMs : std::min(next, options.IdlePollMs);
        });
        status = platform::RunMainLoop();
        platform::SetIdleHandler({});
        if (options.OnEnded) options.OnEnded(engine);
      } else {
        status = 1;
      }
      engine.FormDestroy();
    }
    platform::Trace::Close();
    return status;
  }

  // Posts a Terminate after the given time unless it is dismissed first.
  class TSafetyDeadline {
   public:
    explicit TSafetyDeadline(int seconds)
        : thread_([this, seconds] {
            std::unique_lock lock(mutex_);
            if (cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return dismissed_; }))
              return;
            platform::PostToMainThread([] {
              platform::Trace::Event({"TIMEOUT"});
              platform::Terminate();
            });
          }) {}
    ~TSafetyDeadline() {
      {
        std::lock_guard lock(mutex_);
        dismissed_ = true;
      }
      cv_.notify_all();
      thread_.join();
    }

   private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool dismissed_ = false;
    std::thread thread_;
  };

  TempDir folder_{"tavlo-engine"};
  std::string scriptName_ = "title.tvs";
};

}  // namespace tavlo::test
