// What shows the emulated screen to a person: the choice of a window when a display server is
// reachable, the terminal's alternate screen on a colour terminal, or nothing (headless), over the
// interface the adapter speaks to (display_device.h).
#pragma once

#include "platform/display_device.h"
#include "platform/pick_overlay.h"
#include "platform/picker.h"

namespace platform {

// Chooses the display for this run and attaches it to the machine; registers its teardown with
// the run, so the window closes and the terminal is restored on every way out. Call once, early in
// a program's run (after the console is open). Programs never call the display after this: the
// platform keeps it current.
void AttachDisplay();

// What the choice looks at.
struct DisplaySurroundings {
  bool display_server = false;   // DISPLAY or WAYLAND_DISPLAY is set
  bool window_starts = false;    // and the window system could be started
  bool tty_opens = false;        // the controlling terminal /dev/tty opens
  bool colour_terminal = false;  // TERM's terminfo entry has an alternate screen and colours
  // A person is at that terminal: the standard output is a terminal, or one of the program's open
  // files (the console, the standard input) is the controlling terminal.
  bool person_at_terminal = false;
};

// A window when one can be started; else the terminal when it opens, is a colour terminal and a
// person is at it; else nothing.
DisplayKind ChooseDisplay(const DisplaySurroundings& s);

// The display attached by AttachDisplay in this run.
DisplayKind AttachedDisplay();

// The oldest character typed in the window and not yet taken: Enter gives a carriage return,
// printable keys their text (UTF-8), Backspace, Tab, Esc and Ctrl with a letter their control
// characters; Ctrl-C in the window is a break request and gives nothing. False when no character
// is waiting, and always without a window. Keys reach the queue as the display is kept current, so
// a program that waits for input keeps it current and looks here as well as at its input.
bool TakeWindowKey(char& c);

// While a rectangle is picked: the overlay the attached display draws over the picture from now
// on (copied), or null for none.
void ShowPickOverlay(const PickOverlay* overlay);

// The oldest thing done in the window for a pick (the mouse, the pick's keys) and not yet taken,
// while an overlay shows; false when there is none, and always without a window.
bool TakeWindowPickInput(PickInput& input);

// Takes the display away (window closed, terminal given back) and forgets it: the end of a run,
// and for tests the start of a fresh one.
void DetachDisplay();

// The display taken away and its record made fresh, the teardown no longer counted as queued
// with the run. Part of StartFreshRun.
void ResetDisplay();

}  // namespace platform
