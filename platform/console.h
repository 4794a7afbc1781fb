// The text console: the controlling terminal, never the standard input or output, so the dialogue
// does not mix with generated text sent to the standard output. Output is written out at the end
// of every write, with CR LF line ends; while keys typed ahead are in hand it is held, and goes out
// once they are taken, before a key is waited for, a mode set or a message on the standard error,
// and at the end of the run. The line editor reads the keyboard itself, in raw mode.
// While the I/O error latch is set, writes do nothing and reads deliver nothing.
//
// A break request (Ctrl-C at a key read, or SIGINT at any time) is noticed at the next key read
// and after every write: "^C" and a line break are written and the run ends with exit code 255.
// A break is noticed whether or not the latch is set, and its "^C" is written regardless.
//
// Bytes from 0x80 up are text: a UTF-8 character is taken whole, so that Backspace, Ctrl-D and
// the 126-byte limit never split one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::console {

// The longest line the line editor takes, in bytes, and the longest run read as a number.
constexpr size_t kMaxLine = 126;
constexpr size_t kMaxNumberRun = 32;

// What the console writes for TextColor on a terminal that understands ANSI sequences (and always
// on a scripted console). Only the foreground is ever set; colour 7, the normal text colour, is
// the terminal's own foreground colour. On a terminal whose terminfo entry has no colours (TERM
// "dumb", unset or unknown) nothing is
// written for it.
constexpr std::string_view kResetColours = "\x1b[0m";
// The sequence for a text colour 0 to 15 of the PC palette (colour 12: "\x1b[91m").
std::string_view ColourSequence(int colour);

// Opens /dev/tty and registers the restore work with the run. False, with the latch set (file
// "console", action "open"), when there is no terminal. When a test has opened a scripted console,
// that console is kept and Open returns true.
bool Open();
// For tests: a fresh console whose keys come from `keys` and whose output is kept in memory. When
// the keys run out, a read fails as a terminal that has gone away (latch set, file "console",
// action "read", EIO).
void OpenScripted(std::string keys);
// The same with the keys in bursts: each burst arrives at once and a pause follows it, so that
// an Esc at the end of a burst stands alone instead of starting an escape sequence.
void OpenScripted(const std::vector<std::string>& bursts);
// Scripted console: the text written since the last call (kept after Close).
std::string TakeOutput();
// Restores the terminal as it was found (mode, colours) and closes it. Safe to call twice.
void Close();

// A break request, if one is pending, takes effect now: "^C" and a line break where a console is
// open, and the end of the run with exit code 255. Nothing otherwise.
void NoticeBreak();

// Writes nothing: the terminal holds the person's own work, and is never cleared. A break request
// is noticed as after every write.
void ClrScr();
// 12 (light red) or 7 (light grey), on the background found at start.
void TextColor(int colour);
// A prompt: the line read next is read in the editor's mode, which is taken before the prompt is
// written (a key typed as it shows is not echoed twice).
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
// What is held while keys typed ahead are in hand, written out now (a failure sets the latch).
void Flush();

// Reads one line with the line editor (at most 126 characters, Enter ends it). False when the
// console cannot be read (the latch is then set) or the latch was set already.
bool ReadLine(std::string& line);

enum class NumberRead { Ok, NotANumber, OutOfRange, Failed };
// Reads a number: blanks and empty lines before it are skipped without a new prompt; the run of
// non-blank characters (at most 32 of it) is the number, the rest of the line is discarded.
// Decimal in the signed 32-bit range or "$" hexadecimal of up to 32 bits (read as signed), with an
// optional sign. The whole value is given, so that a caller can refuse what a 16-bit variable
// would wrap. NotANumber (no number at all) and OutOfRange (a number beyond those 32 bits) leave
// `value` 0 and the latch clear; Failed means the console could not be read.
NumberRead ReadNumber(int32_t& value);

// The number reading of ReadNumber on one run of non-blank characters (already cut to 32): an
// optional sign, then decimal digits or "$" and hexadecimal digits. False with `value` 0 when the
// run is no number.
bool ParseNumber(std::string_view run, int32_t& value);

}  // namespace platform::console
