// TavloRun: plays a title (a ".tvs" script or a ".tvp" packed title).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EventPump.h"
#include "FileSystem.h"
#include "ImageControl.h"
#include "Main.h"
#include "MessageBox.h"
#include "QtPlatform.h"
#include "Trace.h"

namespace {

// Printed alone by --version, through puts, which adds the line end.
constexpr const char* kVersion = "TavloRun 2.10 (Tavlo Player for Linux)";

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: TavloRun [options] [title]\n"
      "Plays a title: a .tvs script or a .tvp packed title. Without a title,\n"
      "the .tvp file named like the program beside it is opened.\n"
      "\n"
      "Options:\n"
      "  --help                 show this help and exit\n"
      "  --version              show the version and exit\n"
      "  --trace FILE           write one line per event to FILE (also TAVLO_TRACE)\n"
      "  --unattended           log message boxes and dialogs instead of showing\n"
      "                         them and take their default answers (also\n"
      "                         TAVLO_UNATTENDED=1)\n"
      "  --autoplay[=MS]        end key waits after MS milliseconds (default 1000)\n"
      "                         and take clickable areas in order\n"
      "  --snapshot-dir DIR     write a PNG of every visible window at every wait\n"
      "  --scale N              enlarge the windows N times (default: from the screen)\n",
      out);
}

// Result of the command line. A non-empty error outweighs the other fields: main tests it first
// and never reaches help, version or the player.
struct TCommandLine {
  tavlo::TPlayerOptions player;
  std::string tracePath;
  bool unattended = false;
  bool help = false;
  bool version = false;
  std::string error;
};

// Accepts a decimal number from 0 to 1000000 that fills the whole text. "12x" fails because end
// stops at the x, "" fails on the first test, and a number too large for long is clamped by strtol
// and so fails the range test. On failure value is left as it was.
bool ParseWhole(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < 0 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

TCommandLine ParseCommandLine(int argc, char** argv) {
  TCommandLine cl;
  bool titleSeen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value, whatever it looks like, and moves i past it
    // so that the loop does not read it again as an option or title. At the end of the arguments
    // it sets error and returns null, which skips the assignment.
    auto needValue = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        cl.error = std::string("option ") + name + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--unattended") {
      cl.unattended = true;
    } else if (arg == "--trace") {
      if (const char* v = needValue("--trace")) cl.tracePath = v;
    } else if (arg == "--snapshot-dir") {
      if (const char* v = needValue("--snapshot-dir")) cl.player.SnapshotDir = v;
    } else if (arg == "--scale") {
      if (const char* v = needValue("--scale")) {
        int scale = 0;
        // The value is handed on through the environment, replacing a TAVLO_SCALE already set
        // there, so parsing has to come before the platform is started.
        if (!ParseWhole(v, scale) || scale < 1 || scale > 8) cl.error = "--scale takes 1 to 8";
        else setenv("TAVLO_SCALE", v, 1);
      }
    } else if (arg == "--autoplay") {
      cl.player.AutoplayMs = 1000;
    } else if (arg.rfind("--autoplay=", 0) == 0) {
      int ms = 0;
      // 11 is the length of "--autoplay=", so "--autoplay=250" parses "250". An empty number is an
      // error, unlike the plain form, which means 1000.
      if (!ParseWhole(arg.c_str() + 11, ms)) cl.error = "--autoplay takes a number of milliseconds";
      cl.player.AutoplayMs = ms;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      // A lone "-" is not an option and falls through to the title branch.
      cl.error = "unknown option " + arg;
    } else if (!titleSeen) {
      cl.player.TitlePath = tavlo::platform::FromNativePath(arg);
      titleSeen = true;
    } else {
      cl.error = "more than one title given";
    }
    // Stopping here keeps the first error from being overwritten by a later one.
    if (!cl.error.empty()) break;
  }
  return cl;
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine cl = ParseCommandLine(argc, argv);
  if (!cl.error.empty()) {
    std::fprintf(stderr, "TavloRun: %s\n", cl.error.c_str());
    PrintUsage(stderr);
    return 2;
  }
  if (cl.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (cl.version) {
    std::puts(kVersion);
    return 0;
  }
  using namespace tavlo;
  // Set before the trace and the platform start, so that boxes shown from there on already follow
  // it.
  if (cl.unattended) platform::SetUnattended(true);
  // A file named on the command line takes precedence; the environment is consulted only without
  // one.
  if (!cl.tracePath.empty()) {
    if (!platform::Trace::Open(cl.tracePath)) {
      std::fprintf(stderr, "TavloRun: cannot write the trace file %s\n", cl.tracePath.c_str());
      return 2;
    }
  } else {
    platform::Trace::OpenFromEnvironment();
  }

  try {
    platform::ApplyRequestedScale();
    auto app = platform::InitPlatform(argc, argv, "Tavlo Player");
    int status = 0;
    {
      // The engine takes over the player options, so cl.player must not be read afterwards. The
      // inner block destroys the engine before the trace is closed and while app still exists.
      TfrmMain engine(std::move(cl.player));
      if (engine.FormCreate()) {
        // The handler refers to the engine by reference and is therefore removed as soon as the
        // loop returns, before FormDestroy.
        platform::SetIdleHandler([&engine] { return engine.IdleStep(); });
        status = platform::RunMainLoop();
        platform::SetIdleHandler({});
      } else {
        status = 1;
      }
      engine.FormDestroy();
      // The loop can end with 0 although the title could not be opened; this turns that into exit
      // status 1 and leaves a nonzero status alone.
      if (status == 0 && engine.EndReason() == "open-failed") status = 1;
    }
    platform::Trace::Close();
    return status;
  } catch (const std::exception& e) {
    platform::ShowError(e.what());
    return 1;
  }
}
