// Small helpers shared by the fuzz targets.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"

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

// The private folders of this process, removed when it ends normally; after
// a crash they stay for a look.
class PrivateFolders {
 public:
  PrivateFolders() = default;
  PrivateFolders(const PrivateFolders&) = delete;
  PrivateFolders& operator=(const PrivateFolders&) = delete;
  ~PrivateFolders() {
    for (const std::string& folder : folders_) {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  }
  void Add(std::string folder) { folders_.push_back(std::move(folder)); }

 private:
  std::vector<std::string> folders_;
};

// A file in a private folder made once per process (in memory when it can).
inline std::string PrivateFile(const std::string& prefix, const std::string& name) {
  static PrivateFolders folders;
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
  const char* dir = ::mkdtemp(pattern.data());
  Require(dir != nullptr);
  folders.Add(dir);
  return std::string(dir) + "/" + name;
}

}  // namespace fuzz
