/*
 * Sets up everything the Qt application depends on before creating it: the private folder, the
 * settings variable, the working folder if asked for, and unattended boxes. TearDown releases the
 * application first and the folder after it, so the folder still exists while the application
 * shuts down.
 */
#include "tests/support/QtTestEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/MessageBox.h"
#include "platform/qt/QtPlatform.h"

namespace tavlo::test {

QtTestEnvironment::QtTestEnvironment(QtTestOptions options) : options_(options) {}

// Defined here because the header only declares QtPlatform, and the unique_ptr needs the complete
// type to delete it.
QtTestEnvironment::~QtTestEnvironment() = default;

void QtTestEnvironment::SetUp() {
  folder_.emplace("tavlo-qt-test");
  const std::string config = *folder_ / "config";
  std::filesystem::create_directory(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // FAIL returns from SetUp, so no application is created when the folder cannot be entered.
  if (options_.workInFolder && ::chdir(folder_->Path().c_str()) != 0) FAIL() << "no working folder";
  platform::SetUnattended(true);
  // Static because Qt keeps using argc and argv for as long as the application lives.
  static int argc = 1;
  static char name[] = "tavlo-qt-test";
  static char* argv[] = {name, nullptr};
  platform_ = platform::InitPlatform(argc, argv, options_.applicationName);
}

void QtTestEnvironment::TearDown() {
  platform_.reset();
  folder_.reset();
}

}  // namespace tavlo::test
