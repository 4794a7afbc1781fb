#include "platform/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace platform {

namespace {

// Every registrant of the platform (console, display, demo wait, text file, the converters' own
// output) registers one pair of each kind at most; twice that leaves room to spare.
constexpr int kMaxRestore = 16;

struct RestoreEntry {
  RestoreFn first = nullptr;   // normal, or suspend
  RestoreFn second = nullptr;  // from_signal, or resume
  bool job_control = false;
};

// What the process found at its start, kept across runs.
struct StandardDescriptors {
  bool looked = false;
  bool closed_at_start[3] = {};
};

struct RunState {
  volatile std::sig_atomic_t break_requested = 0;
  RestoreEntry entries[kMaxRestore] = {};
  volatile std::sig_atomic_t count = 0;
  const char* name = "";
  StandardDescriptors descriptors;
};
RunState run;

// Signals whose default action ends the process and that come from outside (a user, the terminal,
// a timer, a resource limit). Program faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGABRT) are left to their default action and to the sanitizers that report them.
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

void WriteStandardError(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text, n);
}

void RunFromSignal() {
  for (int i = run.count - 1; i >= 0; --i) {
    const RestoreEntry& e = run.entries[i];
    if (!e.job_control && e.second != nullptr) e.second();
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

void OnInterrupt(int) {
  RequestBreak();
}

void OnEnd(int sig) {
  RunFromSignal();
  DieBy(sig);
}

void Install(int sig, void (*handler)(int));

// A stop: the terminal given back as found and the picture screen left, then the stop by the
// same signal with its default action; once continued, the terminal taken again.
void OnStop(int sig) {
  const int saved_errno = errno;
  for (int i = run.count - 1; i >= 0; --i) {
    const RestoreEntry& e = run.entries[i];
    if (e.job_control && e.first != nullptr) e.first();
  }
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &only, nullptr);
  Install(sig, OnStop);
  for (int i = 0; i < run.count; ++i) {
    const RestoreEntry& e = run.entries[i];
    if (e.job_control && e.second != nullptr) e.second();
  }
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  // No other signal interrupts the restore work half done.
  sigfillset(&action.sa_mask);
  sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the break is noticed
  sigaction(sig, &action, nullptr);
}

// Installs the run's handler where the signal still has its default action (or the run's handler
// from an earlier run). A signal the program was started with ignored stays ignored, as `nohup`
// and a shell's background jobs expect, and a handler of a host that runs the program in its own
// process (a fuzzer's timer, say) is left in place.
void InstallUnlessTaken(int sig, void (*handler)(int)) {
  struct sigaction current = {};
  if (sigaction(sig, nullptr, &current) != 0) return;
  const bool free = (current.sa_flags & SA_SIGINFO) == 0 &&
                    (current.sa_handler == SIG_DFL || current.sa_handler == handler);
  if (free) Install(sig, handler);
}

void Register(RestoreFn first, RestoreFn second, bool job_control) {
  for (int i = 0; i < run.count; ++i) {
    const RestoreEntry& e = run.entries[i];
    if (e.first == first && e.second == second && e.job_control == job_control) return;
  }
  if (run.count >= kMaxRestore) {
    WriteStandardError("restore table full: a registrant registers more than once\n");
    std::abort();
  }
  RestoreEntry& e = run.entries[run.count];
  e.first = first;
  e.second = second;
  e.job_control = job_control;
  run.count = run.count + 1;  // the entry is complete before a signal can see it
}

void RunRestore() {
  while (run.count > 0) {
    const RestoreEntry e = run.entries[run.count - 1];
    run.count = run.count - 1;
    if (!e.job_control && e.first != nullptr) e.first();
  }
}

}  // namespace

void EndRun(int code) {
  throw RunEnd{code};
}

bool BreakRequested() {
  return run.break_requested != 0;
}
void RequestBreak() {
  run.break_requested = 1;
}
void ClearBreak() {
  run.break_requested = 0;
}

void AtRunEnd(RestoreFn normal, RestoreFn from_signal) {
  Register(normal, from_signal, false);
}

void AtStopAndContinue(RestoreFn suspend, RestoreFn resume) {
  Register(suspend, resume, true);
}

const char* ProgramName() {
  return run.name;
}

void ResetRunRecord() {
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

int RunProgram(const char* name, void (*body)()) {
  OpenClosedStandardDescriptors();
  run.name = name;
  InstallUnlessTaken(SIGINT, OnInterrupt);
  for (const int sig : kEndingSignals) InstallUnlessTaken(sig, OnEnd);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) InstallUnlessTaken(sig, OnEnd);
  for (const int sig : kStopSignals) InstallUnlessTaken(sig, OnStop);
  // A write to a pipe that nobody reads fails with EPIPE and is reported as any failed write.
  std::signal(SIGPIPE, SIG_IGN);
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
