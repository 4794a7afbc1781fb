// The text of an output on a terminal: held until Close, and while the picture is up until the
// mode set to text mode has given the text screen back; a fresh run drops what still waits.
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
  EXPECT_EQ(IoLatchFailure().action, "write");
}

}  // namespace
