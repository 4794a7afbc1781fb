// The text console: the controlling terminal, never the standard input or output, so the dialogue
// does not mix with generated text sent to the standard output. Output is written out at the end
// of every write, with CR LF line ends. The line editor reads the keyboard itself, in raw mode.
// While the I/O error latch is set, writes do nothing and reads deliver nothing.
//
// A break request (Ctrl-C at a key read, or SIGINT at any time) is noticed at the next key read
// and after every write: "^C" and a line break are written and the run ends with exit code 255.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console {

// Opens /dev/tty and registers the restore work with the run. False, with the latch set, when
// there is no terminal.
bool Open();
// For tests: a console whose keys come from `keys` and whose output is kept in memory. When the
// keys run out, a read fails as a terminal that has gone away.
void OpenScripted(std::string keys);
// Scripted console: the text written since the last call.
std::string TakeOutput();
// Restores the terminal as it was found (mode, colours, cursor) and closes it. Safe to call twice.
void Close();

void ClrScr();
// 12 (light red) or 7 (light grey), on the background found at start.
void TextColor(int colour);
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

// Reads one line with the line editor (at most 126 characters, Enter ends it). False when the
// console cannot be read (the latch is then set) or the latch was set already.
bool ReadLine(std::string& line);

enum class NumberRead { Ok, NotANumber, Failed };
// Reads a number: blanks and empty lines before it are skipped without a new prompt; the run of
// non-blank characters (at most 32 of it) is the number, the rest of the line is discarded.
// Decimal in the signed 32-bit range or "$" hexadecimal of up to 32 bits, with an optional sign;
// the low 16 bits are stored. NotANumber leaves `value` 0 and the latch clear; Failed means the
// console could not be read.
NumberRead ReadNumber(int16_t& value);

}  // namespace platform::console
