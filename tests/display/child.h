// A program run in the background with its standard input a pipe, as a desktop launcher or a
// script would run it: no controlling terminal, so only a window can show its screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct ChildOptions {
  std::vector<std::string> args;  // args[0] is the program's path
  std::string cwd;                // empty: the test's own folder
  // On top of the test's environment, after TERM=dumb and no DISPLAY / WAYLAND_DISPLAY:
  // "NAME=value" sets, "NAME" removes.
  std::vector<std::string> env;
  std::string stdout_file;  // where the standard output goes (default /dev/null)
  std::string stderr_file;  // where the standard error goes (default /dev/null)
};

class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();  // kills the program if it still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void Send(std::string_view bytes);
  void CloseInput();
  // The bytes sent that the program has not read yet.
  int UnreadInput() const;
  bool Running();
  // The exit code, 128 + signal when a signal ended it, -1 on timeout.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool done_ = false;
  int status_ = 0;
};

}  // namespace testsupport
