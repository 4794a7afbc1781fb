#include "testvorn/wait.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"

namespace testvorn {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kEndOfFileMark = 26;
constexpr int kPollMilliseconds = 10;

// The terminal as the wait found it, while the wait has it in its own mode.
struct WaitState {
  int fd = -1;
  bool changed = false;
  bool restore_registered = false;
  termios found{};
};
WaitState wait_state;

// Also run from a signal handler: tcsetattr is async-signal-safe.
void PutTerminalBack() {
  if (!wait_state.changed) return;
  tcsetattr(wait_state.fd, TCSANOW, &wait_state.found);
  wait_state.changed = false;
}

// Every key at once, Enter as a carriage return (no CR to LF), echo on, Ctrl-C a break; Ctrl-Z
// gives character 26 as on DOS, and Ctrl-\ nothing, so that no other signal takes the run away
// with the terminal in this mode.
void TakeTerminal(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return;
  wait_state.fd = fd;
  wait_state.found = mode;
  if (!wait_state.restore_registered) {
    platform::AtRunEnd(PutTerminalBack, PutTerminalBack);
    wait_state.restore_registered = true;
  }
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  mode.c_lflag |= ISIG | ECHO;
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VINTR] = 3;  // Ctrl-C
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (tcsetattr(fd, TCSANOW, &mode) == 0) wait_state.changed = true;
}

enum class Got { Byte, End, Failed };

// One byte of the input. While none is there it keeps the display current and ends the run when a
// break is requested.
Got ReadByte(int fd, uint8_t& byte) {
  for (;;) {
    if (platform::BreakRequested()) platform::EndRun(255);
    platform::KeepDisplayCurrent();
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, kPollMilliseconds);
    if (n == 0 || (n < 0 && errno == EINTR)) continue;
    if (n > 0) {
      const ssize_t got = read(fd, &byte, 1);
      if (got == 1) return Got::Byte;
      if (got == 0) return Got::End;
      if (errno == EINTR || errno == EAGAIN) continue;
    }
    platform::SetIoLatch(errno, "", "read");
    return Got::Failed;
  }
}

// Gives the byte just read back to a seekable input; a terminal or a pipe keeps it taken.
void Unread(int fd) {
  lseek(fd, -1, SEEK_CUR);
}

void ReadLineEnd(int fd) {
  uint8_t byte = 0;
  for (;;) {
    if (ReadByte(fd, byte) != Got::Byte) return;
    if (byte == kEndOfFileMark) {
      Unread(fd);
      return;
    }
    if (byte == kCarriageReturn) break;
  }
  // A line feed behind the carriage return belongs to the line when it is there already (a file,
  // CR LF written together); the wait does not stay for one that has not come, as a terminal sends
  // nothing behind Enter.
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 && read(fd, &byte, 1) == 1 &&
      byte != kLineFeed) {
    Unread(fd);
  }
}

}  // namespace

void StartWait() {
  wait_state = WaitState{};
}

void WaitForEnter(int fd) {
  const bool terminal = isatty(fd) == 1;
  if (terminal) TakeTerminal(fd);
  ReadLineEnd(fd);
  PutTerminalBack();
}

}  // namespace testvorn
