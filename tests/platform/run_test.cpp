// The run's restore work: registering is idempotent, nothing registered is dropped, and the work
// runs latest first on the way out.
#include "platform/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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
  // A fresh run record, as a fresh run has: an earlier run of this process may have put its
  // handlers in place already, and a run puts each group in place once.
  platform::ResetRunRecord();
  platform::RunProgram("run_test", [] {
    platform::AtRunEnd(nullptr, Mark<4>);  // work that a signal must not skip
    sigaction(SIGUSR1, nullptr, &during_run);
  });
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

// The handlers come with the work that needs them, and only then: a run with nothing to put right
// keeps every default action, which already ends the process by the signal.
struct Needs {
  const char* name;
  void (*registers)();
  std::vector<int> handled;  // of SIGTERM, SIGINT, SIGTSTP, SIGSEGV
};
void PrintTo(const Needs& c, std::ostream* os) {
  *os << c.name;
}

class HandlersFor : public ::testing::TestWithParam<Needs> {};

void (*registering)() = nullptr;
struct sigaction seen[4] = {};
constexpr int kLookedAt[4] = {SIGTERM, SIGINT, SIGTSTP, SIGSEGV};

TEST_P(HandlersFor, ComeOnlyWithTheWorkThatNeedsThem) {
  const Needs& c = GetParam();
  struct sigaction found[4] = {};
  for (int i = 0; i < 4; ++i) {
    // A sanitizer's own SIGSEGV handler is left where it is: a run of that build keeps it.
    if (kLookedAt[i] != SIGSEGV) std::signal(kLookedAt[i], SIG_DFL);
    sigaction(kLookedAt[i], nullptr, &found[i]);
  }
  platform::ResetRunRecord();
  registering = c.registers;
  platform::RunProgram("run_test", [] {
    registering();
    for (int i = 0; i < 4; ++i) sigaction(kLookedAt[i], nullptr, &seen[i]);
  });
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(sigabbrev_np(kLookedAt[i]));
    const bool handled =
        std::find(c.handled.begin(), c.handled.end(), kLookedAt[i]) != c.handled.end();
    if (kLookedAt[i] == SIGSEGV && handled && found[i].sa_handler != SIG_DFL) {
      EXPECT_EQ(seen[i].sa_handler, found[i].sa_handler) << "a sanitizer's handler stays";
    } else if (handled) {
      EXPECT_NE(seen[i].sa_handler, found[i].sa_handler);
    } else {
      EXPECT_EQ(seen[i].sa_handler, found[i].sa_handler) << "left as found";
    }
    sigaction(kLookedAt[i], &found[i], nullptr);
  }
  platform::ResetRunRecord();
}

INSTANTIATE_TEST_SUITE_P(
    Work, HandlersFor,
    ::testing::Values(
        Needs{"Nothing", [] {}, {}},
        Needs{"OnlyNormalWork", [] { platform::AtRunEnd(Mark<0>, nullptr); }, {}},
        Needs{"SignalTimeWork", [] { platform::AtRunEnd(nullptr, Mark<0>); }, {SIGTERM, SIGINT}},
        Needs{"Stops", [] { platform::AtStopAndContinue(Mark<0>, Mark<1>); }, {SIGTSTP}},
        Needs{"Breaks", [] { platform::TakeBreaks(); }, {SIGINT}},
        Needs{"Faults", [] { platform::AtFault(Mark<0>); }, {SIGSEGV}}),
    [](const auto& item) { return std::string(item.param.name); });

// SIGINT is a break request while the program takes breaks, and the run's end once it no longer
// does: then the signal-time work runs and the process ends by SIGINT.
TEST(Interrupt, IsABreakOnlyWhileBreaksAreTaken) {
  platform::ResetRunRecord();
  const int code = platform::RunProgram("run_test", [] {
    platform::TakeBreaks();
    std::raise(SIGINT);
    if (platform::BreakRequested()) platform::EndRun(255);
  });
  EXPECT_EQ(code, 255);
  EXPECT_EXIT(
      {
        platform::ResetRunRecord();
        platform::RunProgram("run_test", [] {
          platform::AtRunEnd(
              nullptr, [] { [[maybe_unused]] const ssize_t n = write(2, "put right\n", 10); });
          platform::TakeBreaks();
          platform::EndBreaks();
          std::raise(SIGINT);
          platform::EndRun(0);
        });
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "put right");
  std::signal(SIGINT, SIG_DFL);
  platform::ResetRunRecord();
}

}  // namespace
