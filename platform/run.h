// A program's run: its end with an exit code, the break request, and restoring what the run
// changed (the terminal, a half-written file, a window) on every way out.
#pragma once

namespace platform {

// Thrown by EndRun and caught by RunProgram; nothing else catches it.
struct RunEnd {
  int code;
};

// Ends the run at once with this exit code.
[[noreturn]] void EndRun(int code);

// The break request: set by Ctrl-C at the keyboard, by SIGINT, or by closing the window.
bool BreakRequested();
void RequestBreak();  // async-signal-safe
void ClearBreak();

// Work to undo at the end of a run. `normal` runs on every way out through RunProgram; `from_signal`
// (async-signal-safe) runs when SIGTERM or SIGHUP ends the process. At most 8 of each.
using RestoreFn = void (*)();
void AtRunEnd(RestoreFn normal, RestoreFn from_signal);

// Runs `body` as the program `name` (used for a window's title): installs the signal handlers,
// turns RunEnd into the exit code, and runs the restore work (latest first) before it returns.
// Returns 0 when `body` returns.
int RunProgram(const char* name, void (*body)());

// The program name given to RunProgram ("" outside a run).
const char* ProgramName();

}  // namespace platform
