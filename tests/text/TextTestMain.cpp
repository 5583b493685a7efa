// One Qt application (offscreen) for the whole test program.
#include <gtest/gtest.h>

#include "QtPlatform.h"

namespace {

// Creates the application before the first test runs and releases it after the last, both through
// GoogleTest's environment hooks.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static because Qt refers to argc and argv throughout the application's life.
    static int argc = 1;
    static char name[] = "tavlo-text-test";
    static char* argv[] = {name, nullptr};
    platform_ = tavlo::platform::InitPlatform(argc, argv, "TavloTextTest");
  }
  void TearDown() override { platform_.reset(); }

 private:
  std::unique_ptr<tavlo::platform::QtPlatform> platform_;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it.
[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
