// The text of an output on a terminal: held until Close, and while the picture is up until the
// mode set to text mode has given the text screen back; a fresh run drops what still waits.
#include "platform/held_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/bios.h"
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/text_file.h"
#include "tests/support/eventually.h"

namespace {

using platform::IoLatched;
using platform::IoLatchFailure;
using platform::TextFile;

// ---- The standard output on a terminal ------------------------------------------------------

// The standard output made the slave of a fresh pseudo-terminal for the life of the object; a
// thread takes in what reaches the terminal.
class StdoutOnATerminal {
 public:
  StdoutOnATerminal() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    struct termios raw = {};
    tcgetattr(slave_, &raw);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes arrive as written
    tcsetattr(slave_, TCSANOW, &raw);
    dup2(slave_, STDOUT_FILENO);
    reader_ = std::thread([this] {
      char buf[4096];
      for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~StdoutOnATerminal() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    if (slave_ >= 0) close(slave_);  // the reader sees the end
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0; }
  // Everything that reached the terminal before now: a mark is written behind it and waited for.
  std::string Received() {
    static int marks = 0;
    const std::string mark = "<mark " + std::to_string(++marks) + ">";
    EXPECT_EQ(write(slave_, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
    std::string got;
    const bool arrived = testsupport::Eventually([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto at = received_.find(mark);
      if (at == std::string::npos) return false;
      got = received_.substr(0, at);
      received_.erase(0, at + mark.size());
      return true;
    });
    if (!arrived) ADD_FAILURE() << "the mark did not arrive";
    return got;
  }

 private:
  int saved_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::string received_;
};

platform::Registers ModeSet(uint8_t mode) {
  platform::Registers r{};
  r.ax = mode;
  return r;
}

class HeldOutput : public ::testing::Test {
 protected:
  void SetUp() override { platform::StartFreshRun(); }
  void TearDown() override { platform::StartFreshRun(); }
};

// With the picture up, the text waits for the text screen; it then appears whole.
TEST_F(HeldOutput, WaitsForTheTextScreenWhileThePictureIsUp) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  TextFile t;
  ASSERT_TRUE(t.Create(""));
  t.Write(std::string(TextFile::kBufferSize + 100, 'h'));
  t.WriteLn("end");
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(tty.Received(), "") << "nothing under the picture";
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  const std::string got = tty.Received();
  EXPECT_EQ(got, std::string(TextFile::kBufferSize + 100, 'h') + "end\r\n");
  EXPECT_FALSE(IoLatched());
}

TEST_F(HeldOutput, InTextModeIsWrittenAtClose) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  TextFile t;
  ASSERT_TRUE(t.Create(""));
  t.Write(std::string(TextFile::kBufferSize + 10, 'h'));
  EXPECT_EQ(tty.Received(), "") << "held until Close";
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(tty.Received(), std::string(TextFile::kBufferSize + 10, 'h'));
}

// Text still waiting for the text screen belongs to the run before: a fresh run drops it, and
// its own text waits for the text screen again.
TEST_F(HeldOutput, AFreshRunDropsTheWaitingTextAndWaitsAnew) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  const auto write_under_the_picture = [](const char* text) {
    auto r = ModeSet(platform::kMode13h);
    platform::Int10(r);
    TextFile t;
    ASSERT_TRUE(t.Create(""));
    t.WriteLn(text);
    ASSERT_TRUE(t.Close());
  };
  write_under_the_picture("before");
  platform::StartFreshRun();
  write_under_the_picture("after");
  EXPECT_EQ(tty.Received(), "");
  auto r = ModeSet(platform::kModeText);
  platform::Int10(r);
  EXPECT_EQ(tty.Received(), "after\r\n");
}

TEST_F(HeldOutput, AFailedWriteAtTheTextScreenSetsTheLatch) {
  StdoutOnATerminal tty;
  ASSERT_TRUE(tty.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  TextFile t;
  ASSERT_TRUE(t.Create(""));
  t.WriteLn("Db 1");
  ASSERT_TRUE(t.Close());
  // Writes to the standard output fail from now on.
  const int read_only = open("/dev/null", O_RDONLY);
  ASSERT_GE(read_only, 0);
  dup2(read_only, STDOUT_FILENO);
  close(read_only);
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  ASSERT_TRUE(IoLatched());
  EXPECT_EQ(IoLatchFailure().error, EBADF);
  EXPECT_EQ(IoLatchFailure().file, "standard output");
  EXPECT_EQ(IoLatchFailure().action, platform::IoAction::kWrite);
}

// ---- The held output's own hold, over a pipe ----------------------------------------------------

// A pipe that never blocks: what a held text was written into, and whether its write end is closed.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    if (read_ >= 0) close(read_);
    if (write_ >= 0) close(write_);
  }
  bool ok() const { return read_ >= 0; }
  int write_end() const { return write_; }
  // The write end handed over with its closing.
  int TakeWriteEnd() { return std::exchange(write_, -1); }
  // What is in the pipe now; `closed` tells whether its end was met, every write end closed.
  std::string Drain(bool& closed) {
    std::string got;
    char buf[256];
    closed = false;
    for (;;) {
      const ssize_t n = read(read_, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      closed = n == 0;
      return got;
    }
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

int text_screens = 0;
void CountTextScreen() {
  ++text_screens;
}

// Another hook for the text screen installed first is called too, and is the machine's hook again
// once the held text is out: the next text screen writes nothing more.
TEST_F(HeldOutput, ChainsTheHookBeforeItAndPutsItBack) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  text_screens = 0;
  platform::TheMachine().text_screen_back = CountTextScreen;
  platform::HoldForTextScreen("held\r\n", "out.pas", pipe.write_end(), false);
  bool closed = false;
  EXPECT_EQ(pipe.Drain(closed), "");
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  EXPECT_EQ(text_screens, 1);
  EXPECT_EQ(pipe.Drain(closed), "held\r\n");
  EXPECT_FALSE(closed) << "a descriptor not owned stays open";
  EXPECT_EQ(platform::TheMachine().text_screen_back, &CountTextScreen);
  r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  EXPECT_EQ(text_screens, 2);
  EXPECT_EQ(pipe.Drain(closed), "") << "written once";
  EXPECT_FALSE(IoLatched());
}

// A second hold before the text screen is back takes the place of the first: the first's own
// descriptor is closed with nothing written, and the hook before is chained once.
TEST_F(HeldOutput, ALaterHoldTakesThePlaceOfTheFirst) {
  Pipe first;
  Pipe second;
  ASSERT_TRUE(first.ok() && second.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  text_screens = 0;
  platform::TheMachine().text_screen_back = CountTextScreen;
  platform::HoldForTextScreen("first", "a.pas", first.TakeWriteEnd(), true);
  platform::HoldForTextScreen("second", "b.pas", second.TakeWriteEnd(), true);
  bool closed = false;
  EXPECT_EQ(first.Drain(closed), "");
  EXPECT_TRUE(closed);
  r = ModeSet(platform::kModeText);
  platform::Int10(r);
  EXPECT_EQ(text_screens, 1);
  EXPECT_EQ(second.Drain(closed), "second");
  EXPECT_TRUE(closed) << "an owned descriptor is closed once its text is out";
  EXPECT_FALSE(IoLatched());
}

TEST_F(HeldOutput, AFreshStartClosesTheOwnedDescriptorUnwritten) {
  Pipe pipe;
  ASSERT_TRUE(pipe.ok());
  auto r = ModeSet(platform::kMode13h);
  platform::Int10(r);
  platform::HoldForTextScreen("dropped", "a.pas", pipe.TakeWriteEnd(), true);
  platform::ResetHeldOutput();
  bool closed = false;
  EXPECT_EQ(pipe.Drain(closed), "");
  EXPECT_TRUE(closed);
}

}  // namespace
