// The wait for Enter in-process, on files, pipes, terminals and failing descriptors: how much of
// the input it takes, when it ends, and that it keeps the display current and honours a break.
#include "testvorn/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "tests/support/case_name.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

class Wait : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartFreshRun();
    testvorn::StartWait();
  }
  void TearDown() override { platform::StartFreshRun(); }
  testsupport::TempDir dir_;
};

struct Input {
  const char* what;
  std::string bytes;
  off_t left_at;          // a file: where the wait leaves it
  std::string pipe_rest;  // a pipe: what the wait leaves in it
};

void PrintTo(const Input& input, std::ostream* os) {
  *os << input.what;
}

class WaitOn : public Wait, public ::testing::WithParamInterface<Input> {};

TEST_P(WaitOn, AFileUpToTheLineEnd) {
  const Input& input = GetParam();
  testsupport::WriteFile(dir_ / "input", input.bytes);
  const int fd = open((dir_ / "input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  testvorn::WaitForEnter(fd);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), input.left_at);
  close(fd);
  EXPECT_FALSE(platform::IoLatched());
}

TEST_P(WaitOn, APipeUpToTheLineEnd) {
  const Input& input = GetParam();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], input.bytes.data(), input.bytes.size()),
            static_cast<ssize_t>(input.bytes.size()));
  close(fds[1]);
  testvorn::WaitForEnter(fds[0]);
  char rest[64];
  const ssize_t n = read(fds[0], rest, sizeof rest);
  close(fds[0]);
  EXPECT_EQ(std::string(rest, static_cast<size_t>(std::max<ssize_t>(n, 0))), input.pipe_rest);
  EXPECT_FALSE(platform::IoLatched());
}

// On a pipe a character 26, or a byte behind a carriage return that is no line feed, cannot be
// given back; a file gets it back.
INSTANTIATE_TEST_SUITE_P(
    Table, WaitOn,
    ::testing::Values(Input{"Enter at once", "\r", 1, ""},
                      Input{"text then Enter", "hello\rworld", 6, "orld"},
                      Input{"CR LF", "hello\r\nworld", 7, "world"},
                      Input{"two lines", "one\r\ntwo\r\n", 5, "two\r\n"},
                      Input{"a line feed alone does not end the line", "a\nb\r\nc", 5, "c"},
                      Input{"character 26",
                            "ab\x1a"
                            "cd\r\n",
                            2, "cd\r\n"},
                      Input{"character 26 at once", std::string("\x1a\r\n"), 0, "\r\n"},
                      Input{"the end of the input", "no line end", 11, ""},
                      Input{"an empty input", "", 0, ""}),
    testsupport::PrintedName());

// A terminal as a person's: a pseudo-terminal in its usual mode (lines, echo, CR made LF), the
// keys written at its master end. The wait reads its other end.
class WaitOnTerminal : public Wait {
 protected:
  void SetUp() override {
    Wait::SetUp();
    ASSERT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(terminal_, &mode), 0);
    ASSERT_NE(mode.c_iflag & ICRNL, 0u);
    ASSERT_NE(mode.c_lflag & ICANON, 0u);
  }
  void TearDown() override {
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
    Wait::TearDown();
  }

  // Types `keys` and waits until the terminal has echoed `echo`: by then it has taken them in.
  void Type(std::string_view keys, std::string_view echo) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    std::string echoed;
    while (echoed.size() < echo.size()) {
      pollfd ready{master_, POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 5000), 1) << "echoed so far: " << echoed;
      char buf[64];
      const ssize_t n = read(master_, buf, sizeof buf);
      ASSERT_GT(n, 0);
      echoed.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(echoed, echo);
  }

  // What is still in the terminal's input queue.
  std::string Left() {
    termios mode{};
    tcgetattr(terminal_, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    tcsetattr(terminal_, TCSANOW, &mode);
    std::string left;
    char buf[64];
    ssize_t n = 0;
    while ((n = read(terminal_, buf, sizeof buf)) > 0) left.append(buf, static_cast<size_t>(n));
    return left;
  }

  // Runs the wait on the terminal; true when it ends by itself. A wait that is still there after
  // ten seconds is ended with an Enter from here, so that a fault fails the test and does not
  // hang it.
  bool WaitEnds() {
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
      if (testsupport::Eventually([&] { return done.load(); })) return;
      rescued = true;
      EXPECT_EQ(write(master_, "\r", 1), 1);
    });
    testvorn::WaitForEnter(terminal_);
    done = true;
    watchdog.join();
    return !rescued;
  }

  // True once the wait has the terminal in its own mode.
  bool TakenByTheWait() {
    return testsupport::Eventually([this] {
      termios mode{};
      return tcgetattr(terminal_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
    });
  }

  int master_ = -1;
  int terminal_ = -1;
};

struct TypedAhead {
  const char* what;
  std::string keys;  // typed before the wait starts
  std::string echo;  // what the terminal echoes for them in its usual mode
  std::string left;  // what the wait leaves in the terminal's queue
};

void PrintTo(const TypedAhead& input, std::ostream* os) {
  *os << input.what;
}

class WaitTypedAhead : public WaitOnTerminal, public ::testing::WithParamInterface<TypedAhead> {};

// The terminal has made each Enter a line feed before the wait changed its mode; the first ends
// the wait and nothing behind it is read.
TEST_P(WaitTypedAhead, EndsAtTheFirstEnter) {
  const TypedAhead& input = GetParam();
  Type(input.keys, input.echo);
  ASSERT_TRUE(WaitEnds()) << "the wait did not end at the Enter typed ahead";
  EXPECT_FALSE(platform::IoLatched());
  EXPECT_EQ(Left(), input.left);
}

INSTANTIATE_TEST_SUITE_P(Table, WaitTypedAhead,
                         ::testing::Values(TypedAhead{"Enter", "\r", "\r\n", ""},
                                           TypedAhead{"text then Enter", "ab\rcd", "ab\r\ncd",
                                                      "cd"},
                                           TypedAhead{"two Enters", "\r\r", "\r\n\r\n", "\n"}),
                         testsupport::PrintedName());

// Once the wait has the terminal, Enter arrives as a carriage return, and a line feed (Ctrl-J) is
// the line's text like any other key.
TEST_F(WaitOnTerminal, ALineFeedTypedDuringTheWaitDoesNotEndIt) {
  std::thread person([this] {
    if (!TakenByTheWait()) return;
    EXPECT_EQ(write(master_, "a\nb\r", 4), 4);
  });
  testvorn::WaitForEnter(terminal_);
  person.join();
  termios mode{};
  ASSERT_EQ(tcgetattr(terminal_, &mode), 0);
  EXPECT_NE(mode.c_lflag & ICANON, 0u) << "the terminal is given back in its lines mode";
  EXPECT_EQ(Left(), "");  // "b\r" would be left had the line feed ended the wait
}

// A terminal that keeps Enter a carriage return (ICRNL off) has no line feed to take for one: a
// line feed typed ahead is text there too.
TEST_F(WaitOnTerminal, ALineFeedTypedAheadIsTextWhereEnterStaysACarriageReturn) {
  termios mode{};
  ASSERT_EQ(tcgetattr(terminal_, &mode), 0);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  ASSERT_EQ(tcsetattr(terminal_, TCSANOW, &mode), 0);
  Type("a\nb\r", "a\r\nb^M");  // the terminal echoes the carriage return as a control key
  testvorn::WaitForEnter(terminal_);
  EXPECT_EQ(Left(), "");  // "b\r" would be left had the line feed ended the wait
}

TEST_F(Wait, AFailedReadEndsItAtOnceAndSetsTheLatch) {
  const int folder = open(dir_.path().c_str(), O_RDONLY);  // reading a folder fails
  ASSERT_GE(folder, 0);
  testvorn::WaitForEnter(folder);
  close(folder);
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().action, platform::IoAction::kRead);
  EXPECT_EQ(platform::IoLatchFailure().error, EISDIR);

  platform::ClearIoLatch();
  testvorn::WaitForEnter(folder);  // closed by now
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, EBADF);
}

// Counts the refreshes the wait gives a display.
class CountingDisplay : public platform::DisplayDevice {
 public:
  void OnModeSet(uint8_t) override {}
  void Refresh() override { ++refreshes; }
  std::atomic<int> refreshes{0};
};

// Acts once the display has been refreshed `count` times while the wait sits on an empty pipe.
void AfterRefreshes(const CountingDisplay& display, int count, void (*act)(int), int fd) {
  testsupport::Eventually([&] { return display.refreshes >= count; });
  act(fd);
}

TEST_F(Wait, KeepsTheDisplayCurrentWhileNothingHasBeenTyped) {
  CountingDisplay display;
  platform::TheMachine().display = &display;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread typist(
      AfterRefreshes, std::cref(display), 5, [](int fd) { EXPECT_EQ(write(fd, "\r", 1), 1); },
      fds[1]);
  testvorn::WaitForEnter(fds[0]);
  typist.join();
  EXPECT_GE(display.refreshes, 5);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(Wait, ABreakWhileWaitingEndsTheRunWith255) {
  static CountingDisplay display;
  display.refreshes = 0;
  platform::TheMachine().display = &display;
  static int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread keyboard(
      AfterRefreshes, std::cref(display), 3, [](int) { platform::RequestBreak(); }, 0);
  const int code = platform::RunProgram("TestVorn", [] {
    testvorn::WaitForEnter(fds[0]);
    ADD_FAILURE() << "the wait returned after the break";
  });
  keyboard.join();
  EXPECT_EQ(code, 255);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
