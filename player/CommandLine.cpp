/*
 * Reads the arguments from left to right into one TCommandLine and holds the usage text. The first
 * refused argument puts its reason in Error and ends the loop, so nothing after it is read.
 * Parsing prints nothing and never exits; acting on the result is left to the caller.
 */
#include "player/CommandLine.h"

#include <cstdlib>

namespace tavlo::player {
namespace {

// Takes a decimal number from 0 to 1000000 that fills the whole text, so "12x" is refused. Empty
// text needs its own test, as strtol gives 0 for it with end at the terminator. A number too large
// for long comes back as LONG_MAX and fails the range test.
bool ParseWhole(const std::string& text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 0 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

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

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine cl;
  // Kept apart from TitlePath so that an empty argument also counts as the one title.
  bool titleSeen = false;
  for (size_t i = 0; i < args.size() && cl.Error.empty(); ++i) {
    const std::string& arg = args[i];
    // Moves i on, so the loop does not read the value again as an option or title. The value is
    // taken as it stands, even with a leading dash.
    auto needValue = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        cl.Error = std::string("option ") + name + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      cl.Help = true;
    } else if (arg == "--version") {
      cl.Version = true;
    } else if (arg == "--unattended") {
      cl.Unattended = true;
    } else if (arg == "--trace") {
      if (const std::string* v = needValue("--trace")) cl.TracePath = *v;
    } else if (arg == "--snapshot-dir") {
      if (const std::string* v = needValue("--snapshot-dir")) cl.SnapshotDir = *v;
    } else if (arg == "--scale") {
      if (const std::string* v = needValue("--scale")) {
        int scale = 0;
        if (!ParseWhole(*v, scale) || scale < 1 || scale > 8) cl.Error = "--scale takes 1 to 8";
        else cl.Scale = scale;
      }
    } else if (arg == "--autoplay") {
      cl.AutoplayMs = 1000;
    } else if (arg.rfind("--autoplay=", 0) == 0) {
      // The prefix is 11 characters long. "--autoplay=0" still turns autoplay on, because the
      // unset value is -1.
      int ms = 0;
      if (!ParseWhole(arg.substr(11), ms)) cl.Error = "--autoplay takes a number of milliseconds";
      else cl.AutoplayMs = ms;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      cl.Error = "unknown option " + arg;
    } else if (!titleSeen) {
      cl.TitlePath = arg;
      titleSeen = true;
    } else {
      cl.Error = "more than one title given";
    }
  }
  return cl;
}

}  // namespace tavlo::player
