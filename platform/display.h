// What shows the emulated screen to a person: a window when a display server is reachable, the
// terminal's alternate screen on a colour terminal, or nothing (headless).
#pragma once

namespace platform {

// Chooses the display for this run and attaches it to the machine; registers its teardown with
// the run, so the window closes and the terminal is restored on every way out. Call once, early in
// a program's run (after the console is open). Programs never call the display after this: the
// platform keeps it current.
void AttachDisplay();

enum class DisplayKind { Headless, Window, Terminal };

// What the choice looks at.
struct DisplaySurroundings {
  bool display_server = false;   // DISPLAY or WAYLAND_DISPLAY is set
  bool window_starts = false;    // and the window system could be started
  bool tty_opens = false;        // the controlling terminal /dev/tty opens
  bool colour_terminal = false;  // TERM is set and is not "dumb"
  // A person is at that terminal: the standard output is a terminal, or one of the program's open
  // files (the console, the standard input) is the controlling terminal.
  bool person_at_terminal = false;
};

// A window when one can be started; else the terminal when it opens, is a colour terminal and a
// person is at it; else nothing.
DisplayKind ChooseDisplay(const DisplaySurroundings& s);

// The display attached by AttachDisplay in this run.
DisplayKind AttachedDisplay();

// Takes the display away (window closed, terminal given back) and forgets it: the end of a run,
// and for tests the start of a fresh one.
void DetachDisplay();

}  // namespace platform
