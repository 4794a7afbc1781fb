#include "platform/run.h"

#include <csignal>

#include "platform/dosfile.h"

namespace platform {

namespace {

constexpr int kMaxRestore = 8;

struct RunState {
  volatile std::sig_atomic_t break_requested = 0;
  RestoreFn normal[kMaxRestore] = {};
  RestoreFn from_signal[kMaxRestore] = {};
  int count = 0;
  const char* name = "";
};
RunState run;

void OnInterrupt(int) { RequestBreak(); }

void OnTerminate(int sig) {
  for (int i = run.count - 1; i >= 0; --i) {
    if (run.from_signal[i] != nullptr) run.from_signal[i]();
  }
  RemoveOpenTempFileFromSignal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the break is noticed
  sigaction(sig, &action, nullptr);
}

void RunRestore() {
  while (run.count > 0) {
    --run.count;
    if (run.normal[run.count] != nullptr) run.normal[run.count]();
  }
}

}  // namespace

void EndRun(int code) { throw RunEnd{code}; }

bool BreakRequested() { return run.break_requested != 0; }
void RequestBreak() { run.break_requested = 1; }
void ClearBreak() { run.break_requested = 0; }

void AtRunEnd(RestoreFn normal, RestoreFn from_signal) {
  if (run.count >= kMaxRestore) return;
  run.normal[run.count] = normal;
  run.from_signal[run.count] = from_signal;
  ++run.count;
}

const char* ProgramName() { return run.name; }

int RunProgram(const char* name, void (*body)()) {
  run.name = name;
  Install(SIGINT, OnInterrupt);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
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
