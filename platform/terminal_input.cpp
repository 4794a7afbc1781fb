/*
 * Switches a terminal between two saved sets of settings and reads input in short, bounded steps.
 * PrepareKeyAtATimeMode only fills in a TakenTerminal; nothing changes on the terminal until
 * TakeTerminalMode applies it. From then on the `taken` flag decides whether the suspend, resume
 * and give-back calls do anything.
 */
#include "platform/terminal_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/machine.h"

namespace platform {

bool PrepareKeyAtATimeMode(int fd, TakenTerminal& t) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  t.fd = fd;
  t.found = mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_lflag |= ISIG;
  // With IGNCR left on, Enter would be dropped; with INLCR, a typed line feed would look like
  // Enter.
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VINTR] = 3;  // Ctrl-C
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.mode = mode;
  return true;
}

FoundMode DescribeFoundMode(const TakenTerminal& t) {
  const termios& f = t.found;
  // IGNCR discards a carriage return before ICRNL could map it, so both flags count.
  return {(f.c_lflag & ECHO) != 0, (f.c_iflag & ICRNL) != 0 && (f.c_iflag & IGNCR) == 0,
          (f.c_oflag & OPOST) != 0 && (f.c_oflag & ONLCR) != 0};
}

bool TakeTerminalMode(TakenTerminal& t) {
  t.taken = 1;
  if (tcsetattr(t.fd, TCSANOW, &t.mode) != 0) {
    t.taken = 0;
    return false;
  }
  return true;
}

void GiveTerminalBack(TakenTerminal& t) {
  if (t.taken == 0) return;
  tcsetattr(t.fd, TCSANOW, &t.found);
  t.taken = 0;
}

void SuspendTerminalMode(const TakenTerminal& t) {
  if (t.taken != 0) tcsetattr(t.fd, TCSANOW, &t.found);
}

void ResumeTerminalMode(const TakenTerminal& t) {
  if (t.taken != 0) tcsetattr(t.fd, TCSANOW, &t.mode);
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

void UnreadByte(int fd) {
  // On a pipe or terminal lseek fails and moves nothing, so the result is ignored.
  lseek(fd, -1, SEEK_CUR);
}

InputKind KindOfInput(int fd) {
  struct stat st = {};
  if (fstat(fd, &st) != 0) return InputKind::Other;
  if (S_ISREG(st.st_mode)) return InputKind::File;
  if (!S_ISFIFO(st.st_mode)) return InputKind::Other;
  struct pollfd input = {fd, POLLIN, 0};
  // A hang-up only says the writers are gone: if one wrote 5 bytes and exited, POLLHUP is set with
  // 5 still queued, and the answer stays Pipe.
  const bool ended = poll(&input, 1, 0) == 1 && (input.revents & POLLHUP) != 0;
  return ended && QueuedInputBytes(fd) == 0 ? InputKind::Other : InputKind::Pipe;
}

int QueuedInputBytes(int fd) {
  int queued = 0;
  return ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
}

bool InputReadyNow(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // Hang-up and error bits count too, since a read then returns without waiting.
  return poll(&ready, 1, 0) == 1 && ready.revents != 0;
}

InputStep ReadInputStep(int fd, char* buffer, size_t size, int ms, size_t& got, int& error) {
  got = 0;
  pollfd ready{fd, POLLIN, 0};
  const int n = poll(&ready, 1, ms);
  KeepDisplayCurrent();
  if (n == 0 || (n < 0 && errno == EINTR)) return InputStep::Idle;
  if (n < 0) {
    error = errno;
    return InputStep::Failed;
  }
  const ssize_t read_now = read(fd, buffer, size);
  if (read_now > 0) {
    got = static_cast<size_t>(read_now);
    return InputStep::Bytes;
  }
  // A hang-up also gets past the poll and shows up here as a read of 0 bytes.
  if (read_now == 0) return InputStep::End;
  if (errno == EINTR || errno == EAGAIN) return InputStep::Idle;
  error = errno;
  return InputStep::Failed;
}

}  // namespace platform
