#include "platform/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "platform/break_request.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// Every registrant of the platform (console, display, demo wait, text file, the converters' own
// output) registers one pair of each kind at most; twice that leaves room to spare.
constexpr int kMaxRestore = 16;

enum class Kind : uint8_t { End, Stop, Fault };

struct RestoreEntry {
  RestoreFn first = nullptr;   // normal, suspend, or the fault's
  RestoreFn second = nullptr;  // from_signal, or resume
  Kind kind = Kind::End;
};

// What the process found at its start, kept across runs.
struct StandardDescriptors {
  bool looked = false;
  bool closed_at_start[3] = {};
};

// Which groups of handlers the run has put in place (each at most once a run).
struct Installed {
  bool ending = false;     // the ending signals and SIGINT
  bool interrupt = false;  // SIGINT
  bool stops = false;
  bool faults = false;
};

struct RunState {
  volatile std::sig_atomic_t takes_breaks = 0;  // SIGINT is a break request, not the end
  RestoreEntry entries[kMaxRestore] = {};
  volatile std::sig_atomic_t count = 0;
  const char* name = "";
  Installed installed;
  StandardDescriptors descriptors;
};
RunState run;

// Signals whose default action ends the process and that come from outside (a user, the terminal,
// a timer, a resource limit). SIGINT joins them while nothing takes a break.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// Program faults: the terminal is given back, nothing else is done, and the fault takes its
// default course (a core dump). The sanitizers report these with handlers of their own, which a
// sanitizer build keeps.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerHandlesFaults = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kSanitizerHandlesFaults = true;
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif

void RunFromSignal() {
  for (int i = run.count - 1; i >= 0; --i) {
    const RestoreEntry& e = run.entries[i];
    if (e.kind == Kind::End && e.second != nullptr) e.second();
  }
}

// Ends the process by `sig` with its default action, so that its parent sees which signal it was.
[[noreturn]] void DieBy(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  _exit(128 + sig);  // not reached for a signal that ends the process
}

// SIGINT is a break request where the program takes breaks (a console, the demo's wait); elsewhere
// it ends the run as any other ending signal.
void OnEnd(int sig) {
  if (sig == SIGINT && run.takes_breaks != 0) {
    RequestBreak();
    return;
  }
  RunFromSignal();
  DieBy(sig);
}

void OnFault(int sig) {
  for (int i = run.count - 1; i >= 0; --i) {
    const RestoreEntry& e = run.entries[i];
    if (e.kind == Kind::Fault && e.first != nullptr) e.first();
  }
  DieBy(sig);
}

void OnStop(int sig);

// SIGPIPE: the one a write into a pipe that nobody reads makes the process send itself is let
// through, so that the write fails with EPIPE and is reported as any failed write; one sent from
// outside ends the run as any other ending signal.
void OnPipe(int sig, siginfo_t* info, void* /*context*/) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) return;
  RunFromSignal();
  DieBy(sig);
}

void TakePipeSignal() {
  struct sigaction found = {};
  if (sigaction(SIGPIPE, nullptr, &found) != 0) return;
  // Started with SIGPIPE ignored: it stays so, and a failed write is reported all the same.
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
  struct sigaction action = {};
  action.sa_sigaction = OnPipe;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigfillset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

struct sigaction ActionOf(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  // No other signal interrupts the restore work half done.
  sigfillset(&action.sa_mask);
  sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or write returns so the break is noticed
  return action;
}

// Installs `handler` for each of `signals` with one call each, then puts back what was found where
// it was not the default action nor a run's handler: a signal the program was started with
// ignored stays ignored, as `nohup` and a shell's background jobs expect, and a handler of a host
// that runs the program in its own process (a fuzzer's timer, say) stays in place. Every signal is
// held back meanwhile, so that none meets a handler that is about to be put back.
void InstallGroup(const int* signals, size_t n, void (*handler)(int)) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const struct sigaction action = ActionOf(handler);
  for (size_t i = 0; i < n; ++i) {
    struct sigaction found = {};
    if (sigaction(signals[i], &action, &found) != 0) continue;
    const bool free = (found.sa_flags & SA_SIGINFO) == 0 &&
                      (found.sa_handler == SIG_DFL || found.sa_handler == handler);
    if (!free) sigaction(signals[i], &found, nullptr);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void InstallEnding() {
  if (run.installed.ending) return;
  run.installed.ending = true;
  run.installed.interrupt = true;
  constexpr size_t kNamed = std::size(kEndingSignals);
  int signals[kNamed + 1 + 64] = {};
  size_t n = 0;
  for (const int sig : kEndingSignals) signals[n++] = sig;
  signals[n++] = SIGINT;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && n < std::size(signals); ++sig) signals[n++] = sig;
  InstallGroup(signals, n, OnEnd);
}

// A stop: the terminal given back as found and the picture screen left, then the stop by the
// same signal with its default action; once continued, the terminal taken again.
void OnStop(int sig) {
  const int saved_errno = errno;
  for (int i = run.count - 1; i >= 0; --i) {
    const RestoreEntry& e = run.entries[i];
    if (e.kind == Kind::Stop && e.first != nullptr) e.first();
  }
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &only, nullptr);
  const struct sigaction again = ActionOf(OnStop);
  sigaction(sig, &again, nullptr);
  for (int i = 0; i < run.count; ++i) {
    const RestoreEntry& e = run.entries[i];
    if (e.kind == Kind::Stop && e.second != nullptr) e.second();
  }
  errno = saved_errno;
}

// The handlers a registration can need, put in place the first time the run needs them.
void InstallFor(Kind kind, RestoreFn second) {
  switch (kind) {
    case Kind::End:
      if (second != nullptr) InstallEnding();
      break;
    case Kind::Stop:
      if (!run.installed.stops) {
        run.installed.stops = true;
        InstallGroup(kStopSignals, std::size(kStopSignals), OnStop);
      }
      break;
    case Kind::Fault:
      if (!kSanitizerHandlesFaults && !run.installed.faults) {
        run.installed.faults = true;
        InstallGroup(kFaultSignals, std::size(kFaultSignals), OnFault);
      }
      break;
  }
}

void Register(RestoreFn first, RestoreFn second, Kind kind) {
  for (int i = 0; i < run.count; ++i) {
    const RestoreEntry& e = run.entries[i];
    if (e.first == first && e.second == second && e.kind == kind) return;
  }
  if (run.count >= kMaxRestore) {
    WriteStandardError("restore table full: a registrant registers more than once\n");
    std::abort();
  }
  RestoreEntry& e = run.entries[run.count];
  e.first = first;
  e.second = second;
  e.kind = kind;
  run.count = run.count + 1;  // the entry is complete before a signal can see it
  InstallFor(kind, second);
}

void RunRestore() {
  while (run.count > 0) {
    const RestoreEntry e = run.entries[run.count - 1];
    run.count = run.count - 1;
    if (e.kind == Kind::End && e.first != nullptr) e.first();
  }
}

}  // namespace

void EndRun(int code) {
  throw RunEnd{code};
}

void AtRunEnd(RestoreFn normal, RestoreFn from_signal) {
  Register(normal, from_signal, Kind::End);
}

void AtStopAndContinue(RestoreFn suspend, RestoreFn resume) {
  Register(suspend, resume, Kind::Stop);
}

void AtFault(RestoreFn give_back) {
  Register(give_back, nullptr, Kind::Fault);
}

void TakeBreaks() {
  run.takes_breaks = 1;
  if (run.installed.interrupt) return;
  run.installed.interrupt = true;
  const int interrupt[] = {SIGINT};
  InstallGroup(interrupt, 1, OnEnd);
}

void EndBreaks() {
  run.takes_breaks = 0;
}

const char* ProgramName() {
  return run.name;
}

void ResetRunRecord() {
  ClearBreak();
  RunState fresh;
  fresh.descriptors = run.descriptors;
  run = fresh;
}

void OpenClosedStandardDescriptors() {
  if (run.descriptors.looked) return;
  run.descriptors.looked = true;
  // open() takes the lowest free descriptor: looking at them in order fills exactly the gaps.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    run.descriptors.closed_at_start[fd] = true;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

bool StandardDescriptorWasClosed(int fd) {
  return fd >= 0 && fd <= 2 && run.descriptors.closed_at_start[fd];
}

int RunProgram(const char* name, const std::function<void()>& body) {
  OpenClosedStandardDescriptors();
  run.name = name;
  // The handlers come with the work they protect (AtRunEnd, AtStopAndContinue, AtFault,
  // TakeBreaks): a run with nothing to put right keeps every default action.
  // A write to a pipe that nobody reads fails with EPIPE and is reported as any failed write.
  TakePipeSignal();
  int code = 0;
  try {
    body();
  } catch (const RunEnd& end) {
    code = end.code;
  } catch (...) {
    RunRestore();  // the terminal and the files are put right before the program goes down
    throw;
  }
  RunRestore();
  return code;
}

}  // namespace platform
