// Reading keys from a terminal or another input: a terminal taken into a mode of the program's own
// and given back as found (on every way out, and around a stop by job control), the count of bytes
// waiting in its input queue, and the one step of every key wait (poll a little, keep the display
// current, read what has come).
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string_view>

namespace platform {

// A terminal in a mode of the program's own. Plain values only: signal handlers read them.
struct TakenTerminal {
  int fd = -1;
  struct termios found = {};             // the settings as found, put back when given back
  struct termios mode = {};              // the program's mode, set again after a stop
  volatile std::sig_atomic_t taken = 0;  // the mode is set, or being set
};

// What the mode a terminal was found in does, for a program that echoes what is typed itself.
struct FoundMode {
  bool echo = false;        // the terminal echoed what is typed
  bool cr_to_lf = false;    // an Enter typed went into the queue as a line feed (ICRNL, no IGNCR)
  bool makes_crlf = false;  // the terminal writes a line feed as CR LF (OPOST with ONLCR)
};

// Fills in `t` (not yet taken) for `fd` with the mode found and the mode of a key-at-a-time wait:
// every key at once and unechoed, Enter as a carriage return (no CR to LF), Ctrl-C a break, and
// neither a stop key nor a quit key, so that no other signal takes the run away with the terminal
// in this mode. False when `fd` is no terminal.
bool PrepareKeyAtATimeMode(int fd, TakenTerminal& t);
FoundMode DescribeFoundMode(const TakenTerminal& t);

// Puts `t.mode` on `t.fd` (fd, found and mode filled in by the caller). Marked taken first, so
// that a signal in between still gives the terminal back. False (not taken) when it refuses.
bool TakeTerminalMode(TakenTerminal& t);
// The settings found back, and no longer taken. Async-signal-safe; nothing when not taken.
void GiveTerminalBack(TakenTerminal& t);
// For a stop: the settings found back, still counted as taken. Async-signal-safe.
void SuspendTerminalMode(const TakenTerminal& t);
// After a stop: the program's mode again, if it is taken. Async-signal-safe.
void ResumeTerminalMode(const TakenTerminal& t);

// Whether `fd` is a terminal.
bool IsTerminal(int fd);
// Gives the byte just read back to an input that can seek (a file); a terminal or a pipe keeps it
// taken.
void UnreadByte(int fd);

// What stands behind an input that is no terminal, for telling a person where it came from: a
// pipe that may hold data, a regular file, or anything else (/dev/null, a socket, and a pipe
// already ended with nothing in it, which is what make -j gives every job but one).
enum class InputKind { Pipe, File, Other };
InputKind KindOfInput(int fd);

// Bytes waiting in the input queue of `fd` (FIONREAD); 0 when it does not say.
int QueuedInputBytes(int fd);
// Whether a read of `fd` would deliver at once (a byte, the end or an error).
bool InputReadyNow(int fd);

enum class InputStep {
  Bytes,   // `got` bytes read into the buffer
  Idle,    // nothing within the time (or a signal came): look at the break and wait again
  End,     // the end of the input
  Failed,  // the read failed; `error` says why
};
// One step of a key wait on `fd`: waits up to `ms` milliseconds for input, keeps the display
// current, then reads at most `size` bytes of what has come.
InputStep ReadInputStep(int fd, char* buffer, size_t size, int ms, size_t& got, int& error);

}  // namespace platform
