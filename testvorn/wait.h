// The demo's wait for Enter: one line of the standard input, read and discarded.
#pragma once

namespace testvorn {

// Reads `fd` up to and including the first carriage return, and a line feed right behind it when
// that is there already (in a file, or written together with the carriage return).
// It ends early at character 26, the end-of-file mark, which is left unread where the input can
// seek back (a file); from a terminal or a pipe it has been taken. It ends at the end of the input
// too, and at once when a read fails (the I/O error latch is then set).
//
// While it waits it keeps the display current and watches the break request: a break ends the
// run with exit code 255. A terminal is put in a mode for the wait where every key arrives at
// once, Enter as a carriage return, what is typed is echoed by the wait (the Enter that ends it as
// a line break), Ctrl-C is a break and Ctrl-Z gives character 26; it is put back as it was found
// when the wait ends, around a stop by job control, and on every way out of the run.
//
// Enter typed ahead: keys typed before the wait took the terminal went through the mode found,
// which usually turns Enter's carriage return into a line feed (ICRNL). When the mode found does
// that (ICRNL set, IGNCR not), a line feed among the bytes that were in the terminal's input queue
// at the switch is taken as an Enter: it ends the wait, and nothing behind it is read. Among the
// keys typed after the switch only a carriage return ends the line, as everywhere else.
//
// Keys typed in the window (when a window shows the screen) count as typed at the standard input,
// without echo: Enter ends the wait, Ctrl-Z (character 26) ends it early, other characters are
// the line's text and are discarded. Nothing behind a window's Enter is read from the input.
void WaitForEnter(int fd);

// A fresh run of the wait: no terminal changed.
void StartWait();

}  // namespace testvorn
