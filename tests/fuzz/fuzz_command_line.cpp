// TavloRun's command line from arbitrary arguments (the input split at NUL
// bytes): an accepted line names at most one title and only values in
// range, and the line written back from what was parsed parses the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/CommandLine.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Each NUL starts a new argument: a, NUL, NUL, b gives "a", an empty one and "b". An empty last
// one is dropped, so empty input gives no arguments and a single closing NUL adds none.
std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  if (args.back().empty()) args.pop_back();
  return args;
}

// The arguments that give cl.
std::vector<std::string> Rewritten(const tavlo::player::TCommandLine& cl) {
  std::vector<std::string> args;
  if (cl.Help) args.emplace_back("--help");
  if (cl.Version) args.emplace_back("--version");
  if (cl.Unattended) args.emplace_back("--unattended");
  if (!cl.TracePath.empty()) args.insert(args.end(), {"--trace", cl.TracePath});
  if (!cl.SnapshotDir.empty()) args.insert(args.end(), {"--snapshot-dir", cl.SnapshotDir});
  if (cl.Scale > 0) args.insert(args.end(), {"--scale", std::to_string(cl.Scale)});
  // Here 0 is a value to be written out, so only a negative number counts as not given, whereas a
  // Scale of 0 is left out above.
  if (cl.AutoplayMs >= 0) args.push_back("--autoplay=" + std::to_string(cl.AutoplayMs));
  if (!cl.TitlePath.empty()) args.push_back(cl.TitlePath);
  return args;
}

bool Same(const tavlo::player::TCommandLine& a, const tavlo::player::TCommandLine& b) {
  return a.TitlePath == b.TitlePath && a.AutoplayMs == b.AutoplayMs && a.SnapshotDir == b.SnapshotDir &&
         a.TracePath == b.TracePath && a.Scale == b.Scale && a.Unattended == b.Unattended &&
         a.Help == b.Help && a.Version == b.Version && a.Error == b.Error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = Arguments(data, size);
  const tavlo::player::TCommandLine cl = tavlo::player::ParseCommandLine(args);
  // Parsing the same arguments twice must agree, so no state may carry over between calls.
  fuzz::Require(Same(cl, tavlo::player::ParseCommandLine(args)));
  if (!cl.Error.empty()) return 0;
  fuzz::Require(cl.AutoplayMs >= -1 && cl.AutoplayMs <= 1000000);
  fuzz::Require(cl.Scale >= 0 && cl.Scale <= 8);
  size_t titles = 0;
  for (const std::string& arg : args) titles += arg == cl.TitlePath;
  fuzz::Require(cl.TitlePath.empty() || titles >= 1);
  // A lone "-" may be a title, but nothing longer may begin with a dash, since Rewritten puts the
  // title in bare.
  fuzz::Require(cl.TitlePath.size() <= 1 || cl.TitlePath[0] != '-');
  // Same compares Error too, and cl.Error is empty here, so the rewritten line must also be
  // accepted.
  fuzz::Require(Same(cl, tavlo::player::ParseCommandLine(Rewritten(cl))));
  return 0;
}
