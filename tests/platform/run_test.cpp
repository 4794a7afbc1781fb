// The run's restore work: registering is idempotent, nothing registered is dropped, and the work
// runs latest first on the way out.
#include "platform/run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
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

// What a run makes of a signal's action as it finds it: the default becomes the run's own handler
// (the terminal put right, then the same signal); an ignored signal stays ignored (`nohup`, a
// shell's background job); a handler of the host that runs the program in its own process stays.
volatile std::sig_atomic_t host_saw = 0;
void HostHandler(int) {
  host_saw = 1;
}

struct FoundAction {
  const char* name;
  void (*found)(int);  // SIG_DFL, SIG_IGN or a host's handler
  bool run_takes_it;
};
void PrintTo(const FoundAction& c, std::ostream* os) {
  *os << c.name;
}

class SignalAtStart : public ::testing::TestWithParam<FoundAction> {};

struct sigaction during_run = {};

TEST_P(SignalAtStart, IsTakenOnlyWhenAtItsDefault) {
  const FoundAction& c = GetParam();
  std::signal(SIGUSR1, c.found);
  host_saw = 0;
  platform::RunProgram("run_test", [] { sigaction(SIGUSR1, nullptr, &during_run); });
  if (c.run_takes_it) {
    EXPECT_NE(during_run.sa_handler, SIG_DFL);
    EXPECT_NE(during_run.sa_handler, SIG_IGN);
  } else {
    EXPECT_EQ(during_run.sa_handler, c.found);
  }
  if (c.found == HostHandler) {
    std::raise(SIGUSR1);
    EXPECT_EQ(host_saw, 1) << "the host's handler still answers";
  }
  std::signal(SIGUSR1, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Actions, SignalAtStart,
                         ::testing::Values(FoundAction{"Default", SIG_DFL, true},
                                           FoundAction{"Ignored", SIG_IGN, false},
                                           FoundAction{"HostHandler", HostHandler, false}),
                         [](const auto& item) { return std::string(item.param.name); });

}  // namespace
