/*
 * Runs a program with one end of a pipe as its standard input and keeps the other end, input_, to
 * write to it. Bytes go through Send until CloseInput closes that end. Running reaps the program
 * without blocking and records its status; Wait polls Running and turns that status into an exit
 * code. The destructor closes the pipe first, then ends and reaps a program not reaped yet.
 */
#include "tests/display/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/eventually.h"
#include "tests/support/spawn.h"

namespace testsupport {

namespace {

constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_TRUNC;

}  // namespace

Child::Child(const ChildOptions& options) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const ProgramStart start{options.args,
                           options.cwd,
                           options.env,
                           {{options.stdout_file.empty() ? "/dev/null" : options.stdout_file,
                             STDOUT_FILENO, kOutputFlags},
                            {options.stderr_file.empty() ? "/dev/null" : options.stderr_file,
                             STDERR_FILENO, kOutputFlags}}};
  try {
    pid_ = Spawn(start, [&pipe_fds] {
      setsid();  // no controlling terminal
      dup2(pipe_fds[0], STDIN_FILENO);
      close(pipe_fds[0]);
      // A write end left open in the program would keep it from ever reading end of file.
      close(pipe_fds[1]);
    });
  } catch (...) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw;
  }
  close(pipe_fds[0]);
  input_ = pipe_fds[1];
  signal(SIGPIPE, SIG_IGN);  // a program that has ended makes a write fail, not the test
}

Child::~Child() {
  CloseInput();
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

void Child::Send(std::string_view bytes) {
  size_t done = 0;
  while (input_ >= 0 && done < bytes.size()) {
    const ssize_t n = write(input_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void Child::CloseInput() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

int Child::UnreadInput() const {
  int queued = 0;
  if (input_ < 0 || ioctl(input_, FIONREAD, &queued) != 0) return 0;
  return queued;
}

bool Child::Running() {
  // With WNOHANG waitpid gives 0 while the program runs. After the reaping, done_ keeps the pid
  // from being waited for or killed again, since the system may reuse it.
  if (!done_ && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
  return !done_;
}

int Child::Wait(std::chrono::milliseconds timeout) {
  // On timeout the program is left running, and Wait may be called again.
  if (!Eventually([this] { return !Running(); }, timeout, std::chrono::milliseconds(10))) {
    return -1;
  }
  return ExitCodeOf(status_);
}

}  // namespace testsupport
