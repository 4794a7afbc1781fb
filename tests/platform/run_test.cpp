// The run's restore work: registering is idempotent, nothing registered is dropped, and the work
// runs latest first on the way out.
#include "platform/run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string ran;

template <int N>
void Mark() {
  ran += static_cast<char>('a' + N);
}

template <int... N>
void RegisterAll(std::integer_sequence<int, N...>) {
  (platform::AtRunEnd(Mark<N>, nullptr), ...);
}

TEST(RestoreWork, RegisteringTheSamePairAgainRunsItOnce) {
  ran.clear();
  platform::RunProgram("run_test", [] {
    platform::AtRunEnd(Mark<0>, nullptr);
    platform::AtRunEnd(Mark<1>, nullptr);
    platform::AtRunEnd(Mark<0>, nullptr);
    platform::AtRunEnd(Mark<0>, Mark<2>);  // another pair
  });
  EXPECT_EQ(ran, "aba");
}

// Twelve registrants, more than the table held before: every one runs, latest first.
TEST(RestoreWork, NoRegistrantIsDropped) {
  ran.clear();
  platform::RunProgram("run_test", [] { RegisterAll(std::make_integer_sequence<int, 12>{}); });
  EXPECT_EQ(ran, "lkjihgfedcba");
}

TEST(RestoreWork, IsUsedUpByTheRun) {
  ran.clear();
  platform::RunProgram("run_test", [] { platform::AtRunEnd(Mark<3>, nullptr); });
  platform::RunProgram("run_test", [] {});
  EXPECT_EQ(ran, "d");
}

}  // namespace
