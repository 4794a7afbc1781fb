#include "testvorn/wait.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#ifdef VGAPAS_HAVE_DISPLAY
#include "platform/display.h"
#endif

namespace testvorn {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kEndOfFileMark = 26;
constexpr int kPollMilliseconds = 10;

// The terminal as the wait found it, while the wait has it in its own mode.
struct WaitState {
  int fd = -1;
  // Set before the terminal is switched, so that a signal in between still puts it back.
  volatile std::sig_atomic_t changed = 0;
  bool restore_registered = false;
  termios found{};
  // Bytes that were in the terminal's input queue when the wait took it and went through the
  // mapping of carriage return to line feed of the mode found; not yet read.
  int typed_ahead = 0;
};
WaitState wait_state;

// Also run from a signal handler: tcsetattr is async-signal-safe.
void PutTerminalBack() {
  if (wait_state.changed == 0) return;
  tcsetattr(wait_state.fd, TCSANOW, &wait_state.found);
  wait_state.changed = 0;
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
  wait_state.changed = 1;
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    wait_state.changed = 0;
    return;
  }
  // What was typed before this point has been through the mode found: with ICRNL an Enter is in
  // the queue as a line feed. The queue is counted after the switch, so that no key typed in
  // between is taken for a plain line feed; a Ctrl-J typed in that instant counts as an Enter.
  const tcflag_t found = wait_state.found.c_iflag;
  int queued = 0;
  if ((found & ICRNL) != 0 && (found & IGNCR) == 0 && ioctl(fd, FIONREAD, &queued) == 0) {
    wait_state.typed_ahead = queued;
  }
}

enum class Got { Byte, End, Failed };

// Where a byte came from: the input as it is, the input's typed-ahead part (a terminal's queue as
// the wait found it), or a key typed in the window.
enum class From { Input, TypedAhead, Window };

// A key typed in the window, when a window shows the screen.
bool TakeWindowByte([[maybe_unused]] uint8_t& byte) {
#ifdef VGAPAS_HAVE_DISPLAY
  char key = 0;
  if (!platform::TakeWindowKey(key)) return false;
  byte = static_cast<uint8_t>(key);
  return true;
#else
  return false;
#endif
}

// One byte of the input, or of the keys typed in the window. While none is there it keeps the
// display current and ends the run when a break is requested.
Got ReadByte(int fd, uint8_t& byte, From& from) {
  for (;;) {
    if (platform::BreakRequested()) platform::EndRun(255);
    platform::KeepDisplayCurrent();
    if (TakeWindowByte(byte)) {
      from = From::Window;
      return Got::Byte;
    }
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, kPollMilliseconds);
    if (n == 0 || (n < 0 && errno == EINTR)) continue;
    if (n > 0) {
      const ssize_t got = read(fd, &byte, 1);
      if (got == 1) {
        from = From::Input;
        if (wait_state.typed_ahead > 0) {
          --wait_state.typed_ahead;
          from = From::TypedAhead;
        }
        return Got::Byte;
      }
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
  From from = From::Input;
  for (;;) {
    if (ReadByte(fd, byte, from) != Got::Byte) return;
    if (byte == kEndOfFileMark) {
      if (from == From::Input) Unread(fd);
      return;
    }
    // An Enter typed ahead, or one typed in the window, ends the line by itself.
    if (from == From::TypedAhead && (byte == kLineFeed || byte == kCarriageReturn)) return;
    if (from == From::Window && byte == kCarriageReturn) return;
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
  wait_state.typed_ahead = 0;
  const bool terminal = isatty(fd) == 1;
  if (terminal) TakeTerminal(fd);
  ReadLineEnd(fd);
  wait_state.typed_ahead = 0;
  PutTerminalBack();
}

}  // namespace testvorn
