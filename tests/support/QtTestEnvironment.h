// One Qt application (offscreen under the tests' settings) for a whole test
// program, in a private folder that it removes at the end: settings go to
// its "config" folder (XDG_CONFIG_HOME), never to the user's. Boxes are
// logged, not shown.
//
// Test programs linking tavlo_test_qt_main get the default one; others
// register their own:
//   [[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
//       new tavlo::test::QtTestEnvironment({.applicationName = "TavloDesk"}));
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace tavlo::platform {
class QtPlatform;
}

namespace tavlo::test {

struct QtTestOptions {
  const char* applicationName = "TavloTest";
  // The private folder becomes the working folder.
  bool workInFolder = false;
};

class QtTestEnvironment : public ::testing::Environment {
 public:
  explicit QtTestEnvironment(QtTestOptions options = {});
  ~QtTestEnvironment() override;

  void SetUp() override;
  void TearDown() override;

 private:
  QtTestOptions options_;
  std::optional<TempDir> folder_;
  std::unique_ptr<platform::QtPlatform> platform_;
};

}  // namespace tavlo::test
