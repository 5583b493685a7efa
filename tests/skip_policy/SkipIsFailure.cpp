// Linked into every GoogleTest program. With TAVLO_REQUIRE_ALL set (the
// test command sets it), a skipped test fails: a tool it needs is missing
// on a machine that should have everything installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

bool RequireAll() {
  const char* value = std::getenv("TAVLO_REQUIRE_ALL");
  return value && *value && std::string_view(value) != "0";
}

class SkipIsFailure : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    if (!info.result()->Skipped() || !RequireAll()) return;
    ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                  << " was skipped; with TAVLO_REQUIRE_ALL set a skip is a failure";
  }
};

[[maybe_unused]] const bool kRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new SkipIsFailure);
  return true;
}();

}  // namespace
