// The testvorn program end to end: its standard input from /dev/null, a pipe, a file and a
// terminal; Enter, text, character 26 and Ctrl-C; the terminal as it was found afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Runs testvorn headless with `input` as its standard input; its exit code, or -1 when it does not
// end within 20 seconds.
int RunWithInput(int input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  std::string term = "TERM=dumb";
  char* env[] = {term.data(), nullptr};
  char* argv[] = {const_cast<char*>(TESTVORN), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TESTVORN, &actions, nullptr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -2;
  int status = 0;
  if (!testsupport::Eventually([&] { return waitpid(pid, &status, WNOHANG) != 0; }, 20s)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return testsupport::ExitCodeOf(status);
}

TEST(TestVornRun, GoesStraightToTextModeWhenTheInputIsAtItsEnd) {
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  EXPECT_EQ(RunWithInput(null), 0);
  close(null);
}

TEST(TestVornRun, TakesOneLineFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string typed = "typed text\r\nthe next line\r\n";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  close(fds[1]);
  EXPECT_EQ(RunWithInput(fds[0]), 0);
  char rest[64];
  const ssize_t n = read(fds[0], rest, sizeof rest);
  EXPECT_EQ(std::string(rest, static_cast<size_t>(std::max<ssize_t>(n, 0))), "the next line\r\n");
  close(fds[0]);
}

TEST(TestVornRun, LeavesCharacter26UnreadInAFile) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "input", std::string("ab\x1a") + "cd\r\n");
  const int fd = open((dir / "input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(RunWithInput(fd), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 2);  // the program shared this file position
  close(fd);
}

TEST(TestVornRun, EndsInTextModeWhenTheInputCannotBeRead) {
  testsupport::TempDir dir;
  const int folder = open(dir.path().c_str(), O_RDONLY);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(RunWithInput(folder), 0);
  close(folder);
}

// On a terminal: the program takes it for the wait and gives it back as it was.
class TestVornTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::PtyOptions options;
    options.args = {TESTVORN};
    session_ = std::make_unique<testsupport::PtySession>(options);
    found_ = session_->StartSettings();
  }

  // True once the program has the terminal in its waiting mode: keys at once, CR kept.
  bool WaitingForEnter() {
    if (!session_->WaitForKeysAtOnce()) return false;
    termios now{};
    EXPECT_EQ(tcgetattr(session_->master(), &now), 0);
    EXPECT_EQ(now.c_iflag & ICRNL, 0u);
    EXPECT_NE(now.c_lflag & ISIG, 0u);
    return true;
  }

  void ExpectTerminalAsFound() {
    termios now{};
    ASSERT_EQ(tcgetattr(session_->master(), &now), 0);
    EXPECT_EQ(now.c_lflag, found_.c_lflag);
    EXPECT_EQ(now.c_iflag, found_.c_iflag);
    EXPECT_EQ(now.c_oflag, found_.c_oflag);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.c_cc), NCCS),
              std::string(reinterpret_cast<const char*>(found_.c_cc), NCCS));
  }

  std::unique_ptr<testsupport::PtySession> session_;
  termios found_{};
};

TEST_F(TestVornTerminal, EnterAtOnceEndsTheRun) {
  ASSERT_TRUE(WaitingForEnter());
  session_->Send("\r");
  EXPECT_EQ(session_->Wait(), 0);
  ExpectTerminalAsFound();
}

// Keys typed as the program starts, before the wait has taken the terminal: the terminal's own
// mode has made the Enter a line feed by then (its echo, a line break, shows that it did), and the
// wait takes it as the Enter it was. The shell starts the program only once the terminal holds the
// line, so that the keys are surely there before the wait.
TEST(TestVornTypedAhead, EnterTypedBeforeTheWaitEndsTheRun) {
  for (const std::string keys : {"\r", "typed ahead\r"}) {
    SCOPED_TRACE(keys);
    testsupport::PtyOptions options;
    options.args = {"/bin/bash", "-c", "until read -t 0; do sleep 0.01; done; exec \"$0\"",
                    TESTVORN};
    testsupport::PtySession session(options);
    session.Send(keys);
    EXPECT_EQ(session.Wait(10s), 0) << "the program waits on after the Enter typed ahead";
    std::string echo = keys;
    echo.replace(echo.size() - 1, 1, "\r\n");
    EXPECT_EQ(session.Output(), echo) << "the keys did not arrive before the wait";
  }
}

TEST_F(TestVornTerminal, TextTypedBeforeEnterIsEchoed) {
  ASSERT_TRUE(WaitingForEnter());
  session_->Send("hello");
  EXPECT_TRUE(session_->WaitFor("hello"));
  session_->Send("\r");
  EXPECT_EQ(session_->Wait(), 0);
  ExpectTerminalAsFound();
}

// The Enter that ends the wait shows as a line break, so the shell's next prompt starts on a
// line of its own; it is echoed once, and not as the control key a carriage return is.
TEST_F(TestVornTerminal, EnterIsEchoedAsALineBreak) {
  ASSERT_TRUE(WaitingForEnter());
  session_->Send("hi\r");
  EXPECT_EQ(session_->Wait(), 0);
  EXPECT_NE(session_->Output().find("hi\r\n"), std::string::npos) << session_->Output();
  EXPECT_EQ(session_->Output().find("^M"), std::string::npos) << session_->Output();
  EXPECT_EQ(session_->Output().find("hihi"), std::string::npos) << "echoed twice";
  ExpectTerminalAsFound();
}

// The standard input closed at the start is at its end: the demo ends at once, as it does at the
// end of its input, and does not wait on the terminal that might have taken the descriptor.
TEST(TestVornClosedInput, EndsAtOnceWithExitCode0) {
  testsupport::PtyOptions options;
  options.args = {"/bin/bash", "-c", "exec \"$0\" <&-", TESTVORN};
  options.env = {"TERM=xterm-256color"};  // the picture on the terminal, which the demo opens
  testsupport::PtySession session(options);
  EXPECT_EQ(session.Wait(), 0) << "waits for a key";
}

TEST_F(TestVornTerminal, CtrlZEndsTheWaitAsTheEndOfFileMark) {
  ASSERT_TRUE(WaitingForEnter());
  session_->Send("\x1a");
  EXPECT_EQ(session_->Wait(), 0);
  ExpectTerminalAsFound();
}

TEST_F(TestVornTerminal, CtrlCEndsTheRunWith255) {
  ASSERT_TRUE(WaitingForEnter());
  session_->Send("\x03");
  EXPECT_EQ(session_->Wait(), 255);
  EXPECT_FALSE(session_->Signalled());
  ExpectTerminalAsFound();
}

TEST_F(TestVornTerminal, SigtermPutsTheTerminalBack) {
  ASSERT_TRUE(WaitingForEnter());
  kill(session_->pid(), SIGTERM);
  EXPECT_EQ(session_->Wait(), 128 + SIGTERM);
  ExpectTerminalAsFound();
}

}  // namespace
