// One Qt application for the whole test program, with a registry folder of
// its own so that tests never touch the user's settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/QtPlatform.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/tavlo-qt-test-XXXXXX";
    if (const char* dir = mkdtemp(pattern)) setenv("XDG_CONFIG_HOME", dir, 1);
    static int argc = 1;
    static char name[] = "tavlo-qt-test";
    static char* argv[] = {name, nullptr};
    platform_ = tavlo::platform::InitPlatform(argc, argv, "TavloTest");
  }
  void TearDown() override { platform_.reset(); }

 private:
  std::unique_ptr<tavlo::platform::QtPlatform> platform_;
};

[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
