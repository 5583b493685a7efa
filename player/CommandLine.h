// TavloRun's command line: the options and the title it names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavlo::player {

struct TCommandLine {
  std::string TitlePath;    // as given (a native path); empty: none
  int32_t AutoplayMs = -1;  // >= 0: --autoplay
  std::string SnapshotDir;
  std::string TracePath;
  int Scale = 0;            // 1..8 when --scale was given
  bool Unattended = false;
  bool Help = false;
  bool Version = false;
  std::string Error;        // not empty: the line is refused for this reason
};

// The arguments after the program's name. Parsing stops at the first error.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

void PrintUsage(std::FILE* out);

}  // namespace tavlo::player
