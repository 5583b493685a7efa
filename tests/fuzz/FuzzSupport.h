// Small helpers shared by the fuzz targets.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"
#include "tests/support/TempDir.h"

namespace fuzz {

// A finding: stop here so the fuzzer keeps the input.
inline void Require(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "requirement failed at %s:%d\n", file, line);
  std::abort();
}

// A box observer that answers every box silently with its default.
inline bool SwallowBox(void*, tavlo::platform::BoxKind, tavlo::platform::BoxButtons,
                       std::string_view, tavlo::platform::BoxAnswer&) {
  return true;
}

// Boxes answered silently with their default, set up once per process.
inline void QuietBoxes() {
  static const bool ready = [] {
    tavlo::platform::SetUnattended(true);
    tavlo::platform::SetBoxObserver(SwallowBox, nullptr);
    return true;
  }();
  (void)ready;
}

// A file in a private folder made once per process (in memory when it can).
// The folders go when the process ends normally; after a crash they stay
// for a look.
inline std::string PrivateFile(const std::string& prefix, const std::string& name) {
  static std::vector<std::unique_ptr<tavlo::test::TempDir>> folders;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  folders.push_back(std::make_unique<tavlo::test::TempDir>(prefix, base));
  return *folders.back() / name;
}

}  // namespace fuzz
