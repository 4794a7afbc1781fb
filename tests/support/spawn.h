// Starting a program under test in a child process: its arguments, the headless surroundings
// every test starts from, its folder and its descriptors. The pseudo-terminal session and the
// background child both start their programs here.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A file opened in the child and put on one of its descriptors.
struct Redirection {
  std::string path;
  int target;  // the descriptor it becomes
  int flags;   // as for open(2); a file created has mode 0644
};

struct ProgramStart {
  std::vector<std::string> args;  // args[0] is the program's path
  std::string cwd;                // empty: the test's own folder
  // On top of the test's environment, after TERM=dumb and no DISPLAY / WAYLAND_DISPLAY:
  // "NAME=value" sets, "NAME" removes.
  std::vector<std::string> env;
  // Opened in this order, before the change of folder: a relative path is the test's.
  std::vector<Redirection> files;
};

// In a child process about to start a program: the headless surroundings every test starts from
// (TERM=dumb, no DISPLAY, no WAYLAND_DISPLAY), then `changes` ("NAME=value" sets, "NAME" removes).
inline void PrepareChildEnvironment(const std::vector<std::string>& changes) {
  const auto apply = [](const std::string& change) {
    const auto eq = change.find('=');
    if (eq == std::string::npos) {
      unsetenv(change.c_str());
    } else {
      setenv(change.substr(0, eq).c_str(), change.substr(eq + 1).c_str(), 1);
    }
  };
  apply("TERM=dumb");
  apply("DISPLAY");
  apply("WAYLAND_DISPLAY");
  for (const auto& change : changes) apply(change);
}

// In a child process: `path` opened with `flags` becomes descriptor `target`; exits with 126 if it
// cannot be opened.
inline void RedirectOrExit(const std::string& path, int target, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) _exit(126);
  if (fd != target) {
    dup2(fd, target);
    close(fd);
  }
}

// Starts the program in a new process and returns its id. In the child, `attach` runs first (a
// session of its own, its terminal or its pipes), then come the redirections, the environment,
// the folder, every signal at its default, and the program. A child that does not get so
// far exits with 126, one whose program cannot be run with 127. Throws when no process is made.
inline pid_t Spawn(const ProgramStart& start, const std::function<void()>& attach) {
  std::vector<char*> argv;
  for (const auto& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  attach();
  for (const auto& file : start.files) RedirectOrExit(file.path, file.target, file.flags);
  PrepareChildEnvironment(start.env);
  if (!start.cwd.empty() && chdir(start.cwd.c_str()) != 0) _exit(126);
  // Every signal at its default action and none blocked, whatever the test runner left ignored
  // (a program keeps a signal it was started with ignored).
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (argv[0] != nullptr) execv(argv[0], argv.data());
  _exit(127);
}

// A status from waitpid as a test compares it: the exit code, or 128 + the signal that ended the
// program.
inline int ExitCodeOf(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace testsupport
