// The default Qt environment for the test programs that link it.
#include "tests/support/QtTestEnvironment.h"

namespace {

[[maybe_unused]] auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new tavlo::test::QtTestEnvironment);

}  // namespace
