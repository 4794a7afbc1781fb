#include "testvorn/wait.h"

#include <cstdint>

#include "platform/display.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/terminal_input.h"
#include "platform/write_all.h"

namespace testvorn {

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kEndOfFileMark = 26;
constexpr int kPollMilliseconds = 10;

// The terminal as the wait found it, while the wait has it in its own mode.
struct WaitState {
  platform::TakenTerminal terminal;
  platform::FoundMode found;  // the mode found: whether the wait echoes what is typed, and how
  // Bytes that were in the terminal's input queue when the wait took it and went through the
  // mapping of carriage return to line feed of the mode found; not yet read.
  int typed_ahead = 0;
};
WaitState wait_state;

// Also run from a signal handler.
void PutTerminalBack() {
  platform::GiveTerminalBack(wait_state.terminal);
}
void SuspendTerminal() {
  platform::SuspendTerminalMode(wait_state.terminal);
}
void ResumeTerminal() {
  platform::ResumeTerminalMode(wait_state.terminal);
}

// Every key at once, Enter as a carriage return, Ctrl-C a break; Ctrl-Z gives character 26 as on
// DOS, and Ctrl-\ nothing (platform::PrepareKeyAtATimeMode). The wait echoes the keys itself, so
// that the Enter that ends it shows as a line break and not as the control key the terminal would
// echo for a carriage return.
void TakeTerminal(int fd) {
  platform::TakenTerminal& t = wait_state.terminal;
  if (!platform::PrepareKeyAtATimeMode(fd, t)) return;
  // Registering again changes nothing: every run that takes the terminal has it given back.
  platform::AtRunEnd(PutTerminalBack, PutTerminalBack);
  platform::AtStopAndContinue(SuspendTerminal, ResumeTerminal);
  platform::AtFault(PutTerminalBack);
  if (!platform::TakeTerminalMode(t)) return;
  wait_state.found = platform::DescribeFoundMode(t);
  // What was typed before this point has been through the mode found: with ICRNL an Enter is in
  // the queue as a line feed. The queue is counted after the switch, so that no key typed in
  // between is taken for a plain line feed; a Ctrl-J typed in that instant counts as an Enter.
  if (wait_state.found.cr_to_lf) wait_state.typed_ahead = platform::QueuedInputBytes(fd);
}

// The echo of a key typed at the terminal: as the terminal echoes it, but Enter as a line break.
void Echo(int fd, uint8_t byte) {
  if (!wait_state.found.echo) return;
  char out[2] = {static_cast<char>(byte), 0};
  size_t size = 1;
  if (byte == kCarriageReturn) {
    // A line feed alone where the terminal makes it CR LF itself.
    const bool crlf_made = wait_state.found.makes_crlf;
    out[0] = crlf_made ? '\n' : '\r';
    out[1] = '\n';
    size = crlf_made ? 1 : 2;
  } else if (byte < 0x20 || byte == 0x7F) {
    out[0] = '^';
    out[1] = static_cast<char>(byte ^ 0x40);
    size = 2;
  }
  int ignored = 0;
  platform::WriteAll(fd, out, size, 0, false, ignored);
}

enum class Got { Byte, End, Failed };

// Where a byte came from: the input as it is, the input's typed-ahead part (a terminal's queue as
// the wait found it), or a key typed in the window.
enum class From { Input, TypedAhead, Window };

// A key typed in the window, when a window shows the screen.
bool TakeWindowByte(uint8_t& byte) {
  char key = 0;
  if (!platform::TakeWindowKey(key)) return false;
  byte = static_cast<uint8_t>(key);
  return true;
}

// One byte of the input, or of the keys typed in the window. While none is there it keeps the
// display current and ends the run when a break is requested.
Got ReadByte(int fd, uint8_t& byte, From& from) {
  for (;;) {
    if (platform::BreakRequested()) platform::EndRun(platform::kExitBreak);
    platform::KeepDisplayCurrent();
    if (TakeWindowByte(byte)) {
      from = From::Window;
      return Got::Byte;
    }
    char got_byte = 0;
    size_t got = 0;
    int error = 0;
    switch (platform::ReadInputStep(fd, &got_byte, 1, kPollMilliseconds, got, error)) {
      case platform::InputStep::Idle:
        continue;
      case platform::InputStep::Bytes:
        byte = static_cast<uint8_t>(got_byte);
        from = From::Input;
        if (wait_state.typed_ahead > 0) {
          --wait_state.typed_ahead;
          from = From::TypedAhead;
        }
        return Got::Byte;
      case platform::InputStep::End:
        return Got::End;
      case platform::InputStep::Failed:
        platform::SetIoLatch(error, "", platform::IoAction::kRead);
        return Got::Failed;
    }
  }
}

void ReadLineEnd(int fd) {
  uint8_t byte = 0;
  From from = From::Input;
  for (;;) {
    if (ReadByte(fd, byte, from) != Got::Byte) return;
    if (from == From::Input && wait_state.terminal.taken != 0) Echo(fd, byte);
    if (byte == kEndOfFileMark) {
      if (from == From::Input) platform::UnreadByte(fd);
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
  char next = 0;
  size_t got = 0;
  int error = 0;
  if (platform::ReadInputStep(fd, &next, 1, 0, got, error) == platform::InputStep::Bytes &&
      static_cast<uint8_t>(next) != kLineFeed) {
    platform::UnreadByte(fd);
  }
}

}  // namespace

void StartWait() {
  wait_state = WaitState{};
}

void WaitForEnter(int fd) {
  wait_state.typed_ahead = 0;
  if (platform::IsTerminal(fd)) TakeTerminal(fd);
  ReadLineEnd(fd);
  wait_state.typed_ahead = 0;
  PutTerminalBack();
}

}  // namespace testvorn
