// What shows the emulated screen to a person: a window when a display server is reachable, the
// terminal's alternate screen on a colour terminal, or nothing (headless).
#pragma once

namespace platform {

// Chooses the display for this run and attaches it to the machine; registers its teardown with
// the run, so the window closes and the terminal is restored on every way out. Call once, early in
// a program's run (after the console is open). Programs never call the display after this: the
// platform keeps it current.
void AttachDisplay();

}  // namespace platform
