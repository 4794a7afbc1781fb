// The wait for Enter in-process, on files, pipes and failing descriptors: how much of the input
// it takes, when it ends, and that it keeps the display current and honours a break.
#include "testvorn/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "tests/support/pty_session.h"

namespace {

class Wait : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetMachine();
    platform::ClearIoLatch();
    platform::ClearBreak();
    testvorn::StartWait();
  }
  void TearDown() override {
    platform::TheMachine().display = nullptr;
    platform::ClearBreak();
  }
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
                      Input{"an empty input", "", 0, ""}));

TEST_F(Wait, AFailedReadEndsItAtOnceAndSetsTheLatch) {
  const int folder = open(dir_.path().c_str(), O_RDONLY);  // reading a folder fails
  ASSERT_GE(folder, 0);
  testvorn::WaitForEnter(folder);
  close(folder);
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().action, "read");
  EXPECT_EQ(platform::IoLatchFailure().error, EISDIR);

  platform::ClearIoLatch();
  testvorn::WaitForEnter(folder);  // closed by now
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, EBADF);
}

// Counts the refreshes the wait gives a display.
class CountingDisplay : public platform::Display {
 public:
  void OnModeSet(uint8_t) override {}
  void Refresh() override { ++refreshes; }
  std::atomic<int> refreshes{0};
};

// Acts once the display has been refreshed `count` times while the wait sits on an empty pipe.
void AfterRefreshes(const CountingDisplay& display, int count, void (*act)(int), int fd) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (display.refreshes < count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
