// The break request: set by Ctrl-C at the keyboard, by SIGINT where the program takes breaks, or by
// closing the window; looked at by every wait and by the one write loop, which a break ends where
// it waits. A flag of the signal handlers' own type, below the run that installs them.
#pragma once

namespace platform {

bool BreakRequested();
void RequestBreak();  // async-signal-safe
void ClearBreak();

}  // namespace platform
