// A program's run: its end with an exit code, the break request (break_request.h) and when SIGINT
// makes one, and restoring what the run changed (the terminal, a half-written file, a window) on
// every way out.
#pragma once

#include <functional>

#include "platform/break_request.h"

namespace platform {

// Thrown by EndRun and caught by RunProgram; nothing else catches it.
struct RunEnd {
  int code;
};

// The exit code of a run that a break request ended.
constexpr int kExitBreak = 255;

// Ends the run at once with this exit code.
[[noreturn]] void EndRun(int code);

// SIGINT from now on (until EndBreaks or the run's end) is a break request that the program
// notices, as Ctrl-C at a key read is: called where someone can press it (the console, the demo's
// wait). Elsewhere SIGINT ends the run as SIGTERM does.
void TakeBreaks();
void EndBreaks();

// Work to undo at the end of a run. `normal` runs on every way out through RunProgram;
// `from_signal` (async-signal-safe) runs when a signal whose default action ends the process
// arrives (SIGHUP, SIGINT where no break is taken, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM, ...),
// before the process ends by that same signal. Either may be null. The handlers of those signals
// are put in place with the first `from_signal`: until then every default action does all there
// is to do. Registering the same pair again changes nothing; the table holds
// every registrant of the platform with room to spare, and a registration that does not fit ends
// the process with a message rather than being dropped.
using RestoreFn = void (*)();
void AtRunEnd(RestoreFn normal, RestoreFn from_signal);

// Work around a stop by job control (SIGTSTP, SIGTTIN, SIGTTOU), both async-signal-safe:
// `suspend` gives the terminal back as it was found before the process stops, `resume` takes it
// again once it continues. Idempotent as AtRunEnd; cleared with it at the end of the run.
void AtStopAndContinue(RestoreFn suspend, RestoreFn resume);

// Work for a program fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS), async-signal-safe
// and no more than `tcsetattr` and a `write` of bytes prepared before: a terminal given back, the
// picture screen left, before the fault takes its default course.
// Builds with a sanitizer keep the sanitizer's own handlers: the work is kept but not run.
void AtFault(RestoreFn give_back);

// Runs `body` as the program `name` (used for a window's title): opens closed standard
// descriptors on /dev/null, lets the SIGPIPE of its own failed writes through (the write then fails
// with EPIPE; one sent from outside ends the run as SIGTERM does), turns RunEnd into the exit code,
// and runs the restore work (latest first) before it returns. Returns 0 when `body` returns.
int RunProgram(const char* name, const std::function<void()>& body);

// Descriptors 0, 1 and 2 that were closed when the process started are opened on /dev/null, so
// that no file opened later takes their place. Called by RunProgram first of all; safe to call
// again (it looks only once).
void OpenClosedStandardDescriptors();
// Whether descriptor `fd` (0, 1 or 2) was closed when the process started.
bool StandardDescriptorWasClosed(int fd);

// The program name given to RunProgram ("" outside a run).
const char* ProgramName();

// The run record made fresh: no break request, the restore work forgotten without being run, no
// program name. What the process found at its start (the closed standard descriptors) is kept.
// Part of StartFreshRun.
void ResetRunRecord();

}  // namespace platform
