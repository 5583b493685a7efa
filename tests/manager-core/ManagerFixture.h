// A fresh manager world for one test: XDG folders and the manager folder in
// a temporary folder, message boxes recorded instead of shown.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manager/Addpath.h"
#include "platform/MessageBox.h"

namespace tavlo::test {

struct TRecordedBox {
  platform::BoxKind kind;
  platform::BoxButtons buttons;
  std::string text;
};

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-mgr-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    platform::SetUnattended(true);
    platform::SetBoxObserver(&ManagerTest::Record, this);
    manager::SetManagerFolder(root_ + "/mgr");
  }

  void TearDown() override {
    platform::SetBoxObserver(nullptr, nullptr);
    manager::SetManagerFolder("");
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  static bool Record(void* self, platform::BoxKind kind, platform::BoxButtons buttons,
                     std::string_view text, platform::BoxAnswer&) {
    static_cast<ManagerTest*>(self)->boxes_.push_back({kind, buttons, std::string(text)});
    return false;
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

  std::string root_;
  std::vector<TRecordedBox> boxes_;
};

}  // namespace tavlo::test
