// The text console on the controlling terminal, or on a scripted keyboard for tests.
//
// Output goes out with one write(2) per Write call, except while keys typed ahead are in hand: the
// text written meanwhile (echoes, line breaks, the next prompts) is held and goes out in one write
// with the first text written once they are all taken, or before the editor waits for a key, the
// run stops or ends, a mode set changes the screen or a message goes to the standard error,
// whichever comes first. The terminal shows the same bytes in the same order. The line editor
// switches the terminal to raw input (no canonical lines, no echo, no signal keys, no flow control)
// only while it reads a line and puts back the settings found at Open when the line is done, by
// whatever way it is left. Arrow and function keys arrive as escape sequences and are swallowed
// whole, however long; an Esc is a lone Esc when no further byte follows within 50 ms, and a
// control key (Enter) never belongs to a sequence. Around a stop by job control the terminal is
// given back as found; once the run continues, raw input is taken again and the prompt and the line
// typed so far are written anew. Bytes from 0x80 up are taken as text: a UTF-8 character is
// collected whole, so that Backspace and the 126-byte limit never split one.
#include "platform/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/break_request.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/number.h"
#include "platform/reset_in_place.h"
#include "platform/run.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_input.h"

namespace platform::console {

namespace {

constexpr int kEscapeWaitMs = 50;   // how long an Esc waits for the rest of a sequence
constexpr int kPollMs = 10;         // a key wait keeps the display current this often
constexpr size_t kMaxPrompt = 512;  // of the text behind the last line break, kept for a reprint
constexpr size_t kMaxHeld = 4096;   // of the text held while keys typed ahead are in hand

enum class Source { Closed, Terminal, Scripted };

// What NextKey delivers besides a byte.
constexpr int kTimeout = -1;
constexpr int kFailed = -2;

// A line as the editor holds it: its bytes and the length of each character in them.
struct EditLine {
  std::string bytes;
  std::vector<uint8_t> lengths;
};

struct ConsoleState {
  Source source = Source::Closed;
  // The terminal. These are read by the signal-time restore, so they are plain values.
  int fd = -1;
  struct termios found = {};
  TakenTerminal raw;  // raw input while a line is read
  volatile std::sig_atomic_t colour_changed = 0;
  volatile std::sig_atomic_t continued = 0;  // back from a stop: the line is to be written anew
  std::string since_line_break;              // what was written behind the last line break
  std::string prompt;                        // of the line being read
  const struct EditLine* editing = nullptr;
  bool ansi = false;
  std::string pending;  // bytes read from the terminal and not yet taken
  // Text held back while keys typed ahead are in hand. A plain buffer: the signal-time restore
  // writes it too.
  std::array<char, kMaxHeld> held;
  volatile std::sig_atomic_t held_size = 0;
  // The scripted keyboard.
  std::string keys;
  size_t next = 0;
  std::vector<size_t> pauses;  // positions in `keys` before which a pause lies
  size_t next_pause = 0;
  std::string output;
  // The line editor.
  int pushed_back = -1;
  EditLine template_line;  // the line read before
};
ConsoleState console;

// ---- output -----------------------------------------------------------------------------------

// Writes `text` to the terminal with one write(2). A failure sets the latch.
void WriteOut(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(console.fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      SetIoLatch(errno, "console", IoAction::kWrite);
      return;
    }
    done += static_cast<size_t>(n);
  }
}

bool KeysInHand() {
  return !console.pending.empty() || console.pushed_back >= 0;
}

// Adds `text` to what is held; false, with nothing added, when it does not fit.
bool Hold(std::string_view text) {
  const auto size = static_cast<size_t>(console.held_size);
  if (size + text.size() > kMaxHeld) return false;
  std::copy(text.begin(), text.end(), console.held.begin() + static_cast<std::ptrdiff_t>(size));
  console.held_size = static_cast<std::sig_atomic_t>(size + text.size());
  return true;
}

// The text held, written now.
void WriteHeld() {
  const auto size = static_cast<size_t>(console.held_size);
  if (size == 0) return;
  console.held_size = 0;
  WriteOut(std::string_view(console.held.data(), size));
}

// Writes to the console without consulting the latch, or holds the text while keys typed ahead are
// in hand. A failure sets the latch.
void Emit(std::string_view text) {
  if (console.source == Source::Scripted) {
    console.output.append(text);
    return;
  }
  if (console.source != Source::Terminal) {
    SetIoLatch(kErrNotOpen, "console", IoAction::kWrite);
    return;
  }
  if (!Hold(text)) {  // too much to hold: what was held, then the text
    WriteHeld();
    WriteOut(text);
  } else if (!KeysInHand()) {
    WriteHeld();  // what was held and the text, in one write
  }
  const auto brk = text.rfind('\n');
  if (brk != std::string_view::npos) {
    console.since_line_break.assign(text.substr(brk + 1));
  } else if (console.since_line_break.size() + text.size() <= kMaxPrompt) {
    console.since_line_break.append(text);
  }
}

void Output(std::string_view text) {
  if (!IoLatched()) Emit(text);
}

// The break request takes effect: "^C" and a line break, whatever the latch says, and the end of
// the run with exit code 255.
[[noreturn]] void TakeBreak() {
  ClearBreak();
  if (console.source != Source::Closed) {
    Emit("^C\r\n");
    if (console.source == Source::Terminal) WriteHeld();
  }
  EndRun(kExitBreak);
}

void CheckBreak() {
  if (BreakRequested()) TakeBreak();
}

// ---- raw input --------------------------------------------------------------------------------

void RestoreFound() {
  if (console.source == Source::Terminal) GiveTerminalBack(console.raw);
}

// Raw input from now on, until the settings found at Open are given back.
void TakeRawInput() {
  if (console.source != Source::Terminal) return;
  struct termios raw = console.found;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  console.raw.fd = console.fd;
  console.raw.found = console.found;
  console.raw.mode = raw;
  TakeTerminalMode(console.raw);
}

// Raw input for the life of a line read (taken already where its prompt was written), the
// settings found at Open back afterwards.
class RawInput {
 public:
  RawInput() {
    if (console.raw.taken == 0) TakeRawInput();
  }
  ~RawInput() { RestoreFound(); }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
};

// The stop key of the terminal as found (Ctrl-Z as a rule), where the terminal makes signals of
// keys: raw input reads it as a byte, so the run stops itself as the terminal would have stopped
// it.
bool IsStopKey(int key) {
  if (console.source != Source::Terminal || (console.found.c_lflag & ISIG) == 0) return false;
  const cc_t stop = console.found.c_cc[VSUSP];
  return stop != _POSIX_VDISABLE && key == stop;
}

// Back from a stop with a line being read: the prompt and what was typed, on a line of their own.
void WriteLineAnew() {
  console.continued = 0;
  if (console.editing == nullptr) return;
  std::string again = console.ansi ? "\r\x1b[K" : "\r";
  again += console.prompt;
  again += console.editing->bytes;
  Output(again);
}

int NextTerminalByte(bool timed, int& error) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kEscapeWaitMs);
  for (;;) {
    if (console.continued != 0) WriteLineAnew();
    if (!console.pending.empty()) {
      const auto byte = static_cast<unsigned char>(console.pending.front());
      console.pending.erase(0, 1);
      return byte;
    }
    Flush();                   // nothing more in hand: all is shown before the wait
    if (!timed) CheckBreak();  // a SIGINT from outside while the user types
    char buffer[256];
    size_t got = 0;
    switch (ReadInputStep(console.fd, buffer, sizeof buffer, kPollMs, got, error)) {
      case InputStep::Bytes:
        console.pending.assign(buffer, got);
        continue;
      case InputStep::Idle:
        if (timed && Clock::now() >= deadline) return kTimeout;
        continue;
      case InputStep::End:
        error = EIO;  // the terminal has gone away
        return kFailed;
      case InputStep::Failed:
        return kFailed;
    }
  }
}

int NextScriptedByte(bool timed, int& error) {
  KeepDisplayCurrent();
  auto& c = console;
  bool pause = false;
  while (c.next_pause < c.pauses.size() && c.pauses[c.next_pause] <= c.next) {
    ++c.next_pause;
    pause = true;
  }
  if (pause && timed) return kTimeout;
  if (c.next < c.keys.size()) return static_cast<unsigned char>(c.keys[c.next++]);
  if (timed) return kTimeout;
  error = EIO;
  return kFailed;
}

// The next byte from the keyboard: a byte, kTimeout (timed reads only: nothing within 50 ms) or
// kFailed with `error` set.
int NextKey(bool timed, int& error) {
  if (console.pushed_back >= 0) {
    const int byte = console.pushed_back;
    console.pushed_back = -1;
    return byte;
  }
  if (console.source == Source::Scripted) return NextScriptedByte(timed, error);
  return NextTerminalByte(timed, error);
}

// ---- the line editor --------------------------------------------------------------------------

size_t Utf8Length(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;  // ASCII, or a byte that starts no sequence: a character of its own
}

bool IsContinuation(int byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

// The rest of a UTF-8 character after its lead byte; a byte that does not continue it is left
// for the next key.
std::string CollectUtf8(int lead) {
  std::string character(1, static_cast<char>(lead));
  for (size_t want = Utf8Length(lead); character.size() < want;) {
    int error = 0;
    const int byte = NextKey(true, error);
    if (!IsContinuation(byte)) {
      if (byte >= 0) console.pushed_back = byte;
      break;
    }
    character.push_back(static_cast<char>(byte));
  }
  return character;
}

void AddCharacter(EditLine& line, std::string_view character) {
  if (line.bytes.size() + character.size() > kMaxLine) return;  // full: not taken, not echoed
  line.bytes.append(character);
  line.lengths.push_back(static_cast<uint8_t>(character.size()));
  Output(character);
}

void RemoveLast(EditLine& line) {
  if (line.lengths.empty()) return;
  line.bytes.resize(line.bytes.size() - line.lengths.back());
  line.lengths.pop_back();
  Output("\b \b");
}

void RemoveAll(EditLine& line) {
  std::string erase;
  for (size_t i = 0; i < line.lengths.size(); ++i) erase += "\b \b";
  line = EditLine{};
  Output(erase);
}

// Ctrl-D: the character of the line typed before at the place the cursor has reached.
bool CopyFromTemplate(EditLine& line) {
  const EditLine& from = console.template_line;
  const size_t index = line.lengths.size();
  if (index >= from.lengths.size()) return false;
  size_t offset = 0;
  for (size_t i = 0; i < index; ++i) offset += from.lengths[i];
  const size_t before = line.lengths.size();
  AddCharacter(line, std::string_view(from.bytes).substr(offset, from.lengths[index]));
  return line.lengths.size() != before;
}

// After an Esc: swallows the rest of an escape sequence (ESC [ parameters, intermediates and the
// final byte, of any length; ESC O x; or an Alt combination). True when the Esc stood alone. A
// control key (Enter above all) belongs to no sequence: it is left for the editor, so an Enter
// always ends the line.
bool SwallowEscape(int& error, bool& failed) {
  const int second = NextKey(true, error);
  if (second == kTimeout) return true;
  if (second == kFailed) {
    failed = true;
    return false;
  }
  if (second == 0x1B || second < 0x20) {  // Esc twice, or Esc then a control key: Esc alone
    console.pushed_back = second;
    return true;
  }
  if (second == '[') {
    for (;;) {
      const int byte = NextKey(true, error);
      if (byte < 0) break;                      // cut short: nothing more belongs to it
      if (byte >= 0x40 && byte <= 0x7E) break;  // the final byte
      if (byte < 0x20 || byte > 0x7E) {         // no part of a sequence: for the editor
        console.pushed_back = byte;
        break;
      }
    }
  } else if (second == 'O') {
    const int byte = NextKey(true, error);
    if (byte >= 0 && (byte < 0x20 || byte > 0x7E)) console.pushed_back = byte;
  } else if (second >= 0x80) {
    CollectUtf8(second);
  }
  return false;
}

// What a key did to the line being edited.
enum class Edit { kGoesOn, kEnded, kReadFailed };

// A printable key's character; a byte of 0x80 or more starts a UTF-8 sequence, collected whole.
void TypeCharacter(EditLine& typed, int key) {
  if (key >= 0x80) {
    AddCharacter(typed, CollectUtf8(key));
  } else {
    const char character = static_cast<char>(key);
    AddCharacter(typed, std::string_view(&character, 1));
  }
}

// The line editor's work for one key: Enter ends the line, a failed read after an Esc sets the
// latch, every other key edits the line (or does nothing) and editing goes on.
Edit EditKey(int key, EditLine& typed) {
  switch (key) {
    case '\r':
    case '\n':
      return Edit::kEnded;
    case 0x03:  // Ctrl-C
      TakeBreak();
    case 0x08:  // Backspace
    case 0x7F:  // Backspace as most terminals send it
    case 0x13:  // Ctrl-S
      RemoveLast(typed);
      break;
    case 0x01:  // Ctrl-A
      RemoveAll(typed);
      break;
    case 0x1B: {
      int error = 0;
      bool failed = false;
      if (SwallowEscape(error, failed)) RemoveAll(typed);
      if (failed) {
        SetIoLatch(error, "console", IoAction::kRead);
        return Edit::kReadFailed;
      }
      break;
    }
    case 0x04:  // Ctrl-D
      CopyFromTemplate(typed);
      break;
    case 0x06:  // Ctrl-F
      while (CopyFromTemplate(typed)) {
      }
      break;
    default:
      if (IsStopKey(key)) {
        // The whole job stops, as for the key at the terminal; back from the stop, the prompt
        // and the line typed so far come again.
        Flush();
        ::kill(0, SIGTSTP);
        break;
      }
      if (key >= 0x20) TypeCharacter(typed, key);  // other control keys give no character
      break;
  }
  return Edit::kGoesOn;
}

}  // namespace

std::string_view ColourSequence(int colour) {
  // The PC's 16 text colours in their order, as foreground codes; 7 is the normal text colour.
  static constexpr std::string_view kCodes[16] = {"\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m",
                                                  "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[39m",
                                                  "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m",
                                                  "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
  return kCodes[static_cast<unsigned>(colour) & 15U];
}

bool Open() {
  if (console.source == Source::Scripted) return true;
  Close();
  ResetInPlace(console);
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetIoLatch(errno, "console", IoAction::kOpen);
    return false;
  }
  if (tcgetattr(fd, &console.found) != 0) {
    SetIoLatch(errno, "console", IoAction::kOpen);
    ::close(fd);
    return false;
  }
  console.ansi = LookUpOwnTerminal().colours;
  console.fd = fd;
  console.source = Source::Terminal;
  TakeBreaks();
  TheMachine().write_held_text = Flush;
  AtFault([] { GiveTerminalBack(console.raw); });
  AtRunEnd([] { Close(); },
           [] {
             // Async-signal-safe: the text held, the settings found at Open and the colours back,
             // nothing else.
             if (console.fd < 0) return;
             GiveTerminalBack(console.raw);
             if (console.held_size > 0) {
               [[maybe_unused]] const ssize_t n =
                   ::write(console.fd, console.held.data(), static_cast<size_t>(console.held_size));
             }
             if (console.colour_changed != 0) {
               [[maybe_unused]] const ssize_t n =
                   ::write(console.fd, kResetColours.data(), kResetColours.size());
             }
           });
  AtStopAndContinue([] { SuspendTerminalMode(console.raw); },
                    [] {
                      ResumeTerminalMode(console.raw);
                      if (console.raw.taken != 0) console.continued = 1;
                    });
  return true;
}

void OpenScripted(std::string keys) {
  Close();
  ResetInPlace(console);
  console.source = Source::Scripted;
  console.ansi = true;
  console.keys = std::move(keys);
  TakeBreaks();
}

void OpenScripted(const std::vector<std::string>& bursts) {
  std::string keys;
  std::vector<size_t> pauses;
  for (const auto& burst : bursts) {
    keys += burst;
    pauses.push_back(keys.size());
  }
  OpenScripted(std::move(keys));
  console.pauses = std::move(pauses);
}

std::string TakeOutput() {
  std::string taken = std::move(console.output);
  console.output.clear();
  return taken;
}

void Close() {
  if (console.source == Source::Terminal) {
    Flush();
    TheMachine().write_held_text = nullptr;
    RestoreFound();
    if (console.colour_changed != 0) {
      // Best effort: a terminal that has gone away cannot have its colours back.
      [[maybe_unused]] const ssize_t n =
          ::write(console.fd, kResetColours.data(), kResetColours.size());
    }
    ::close(console.fd);
  }
  if (console.source != Source::Closed) EndBreaks();
  std::string kept = std::move(console.output);
  ResetInPlace(console);
  console.output = std::move(kept);
}

void NoticeBreak() {
  CheckBreak();
}

void ClrScr() {
  // The terminal is shared with the person's own work: it is never cleared.
  CheckBreak();
}

void TextColor(int colour) {
  if (console.ansi && !IoLatched()) {
    Output(ColourSequence(colour));
    console.colour_changed = 1;
  }
  CheckBreak();
}

void Write(std::string_view text) {
  // A text without its line break is a prompt, whose line is read next: the editor's mode is
  // taken before it is written, so that no key typed as it shows is echoed by the terminal first
  // and by the editor again.
  if (!IoLatched()) TakeRawInput();
  Output(text);
  CheckBreak();
}

void Flush() {
  if (console.source == Source::Terminal && !IoLatched()) WriteHeld();
}

void WriteLn(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Output(line);
  CheckBreak();
}

bool ReadLine(std::string& line) {
  line.clear();
  CheckBreak();
  if (IoLatched()) return false;
  if (console.source == Source::Closed) {
    SetIoLatch(kErrNotOpen, "console", IoAction::kRead);
    return false;
  }
  RawInput raw;
  EditLine typed;
  console.prompt = console.since_line_break;
  console.editing = &typed;
  struct Editing {
    ~Editing() { console.editing = nullptr; }
  } editing;
  for (;;) {
    CheckBreak();
    int error = 0;
    const int key = NextKey(false, error);
    if (key == kFailed) {
      SetIoLatch(error, "console", IoAction::kRead);
      return false;
    }
    const Edit edit = EditKey(key, typed);
    if (edit == Edit::kReadFailed) return false;
    if (edit == Edit::kEnded) {
      Output("\r\n");
      if (IoLatched()) return false;
      console.template_line = typed;
      line = typed.bytes;
      return true;
    }
    if (IoLatched()) return false;  // the echo could not be written: the terminal is gone
  }
}

bool ParseNumber(std::string_view run, int32_t& value) {
  value = 0;
  const std::optional<ScannedNumber> n = ScanNumber(run);
  if (!n) return false;
  if (n->hexadecimal) {
    // The bits of a 32-bit value: any number of leading zeros, no more than 32 significant bits.
    if (n->magnitude > 0xFFFFFFFFU) return false;
    const auto bits = static_cast<uint32_t>(n->magnitude);
    value = static_cast<int32_t>(n->negative ? 0U - bits : bits);
    return true;
  }
  int64_t decimal = 0;
  if (ParseInteger(run, INT32_MIN, INT32_MAX, decimal) != NumberParse::Ok) return false;
  value = static_cast<int32_t>(decimal);
  return true;
}

NumberRead ReadNumber(int32_t& value) {
  value = 0;
  std::string line;
  size_t start = std::string::npos;
  while (start == std::string::npos) {
    if (!ReadLine(line)) return NumberRead::Failed;
    start = line.find_first_not_of(" \t");  // blanks and empty lines: read on, no new prompt
  }
  size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) end = line.size();
  const std::string_view run =
      std::string_view(line).substr(start, std::min(end - start, kMaxNumberRun));
  if (ParseNumber(run, value)) return NumberRead::Ok;
  // Written as a number, but beyond what 32 bits hold.
  return ScanNumber(run) ? NumberRead::OutOfRange : NumberRead::NotANumber;
}

}  // namespace platform::console
