// A fresh manager world for one test: XDG folders and the manager folder in
// a temporary folder (removed afterwards, whatever permissions a test took
// away), message boxes recorded instead of shown.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "manager/Addpath.h"
#include "platform/MessageBox.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/TempDir.h"

namespace tavlo::test {

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.emplace("tavlo-mgr").Path();
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    platform::SetUnattended(true);
    manager::SetManagerFolder(root_ + "/mgr");
  }

  void TearDown() override {
    manager::SetManagerFolder("");
    folder_.reset();
  }

  // Native (UTF-8) path below the temporary folder.
  std::string Native(const std::string& relative) const { return root_ + "/" + relative; }

  static void WriteNative(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  static std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static bool IsDir(const std::string& path) { return std::filesystem::is_directory(path); }

  std::optional<TempDir> folder_;
  std::string root_;
  BoxRecorder boxes_;
};

}  // namespace tavlo::test
