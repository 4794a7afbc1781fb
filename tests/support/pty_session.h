// Runs a program under a pseudo-terminal, as a person at a terminal would: the program's
// controlling terminal, standard input and standard output are the pty unless redirected. A test
// sends keys, waits for text and reads the exit status.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/spawn.h"

namespace testsupport {

struct PtyOptions {
  std::vector<std::string> args;  // args[0] is the program's path
  std::string cwd;                // empty: the test's own folder
  // Environment changes on top of the test's environment: "NAME=value" sets, "NAME" removes.
  // TERM=dumb and no DISPLAY / WAYLAND_DISPLAY are applied first, so programs run headless.
  std::vector<std::string> env;
  std::string stdout_file;  // when set, the program's standard output goes to this file
  std::string stdin_file;   // when set, the program's standard input comes from this file
  unsigned short rows = 25;
  unsigned short cols = 80;
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();  // kills the program if it is still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  // The terminal's settings as the program found them: read before the program was started, so
  // nothing it does to its terminal can show in them.
  const struct termios& StartSettings() const { return start_settings_; }

  void Send(std::string_view keys);
  // Reads the output until the program's side of the terminal has settings for which `ready` is
  // true; false on timeout or when the program has ended first.
  bool WaitForSettings(const std::function<bool(const struct termios&)>& ready,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Until the program takes its keys one at a time (canonical input off). A key sent before that
  // goes through the line discipline instead: echoed by the terminal, CR turned into LF, Ctrl-C
  // into SIGINT.
  bool WaitForKeysAtOnce(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until `text` has appeared in the output (since the start); false on timeout or end.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads what the program writes for `duration`, or until it has ended.
  void ReadFor(std::chrono::milliseconds duration);
  // Reads until the program has ended; returns its exit code, or 128 + signal when a signal ended
  // it, or -1 on timeout.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Everything the program wrote to the terminal so far.
  const std::string& Output() const { return output_; }
  bool Signalled() const { return signalled_; }
  int TermSignal() const { return term_signal_; }

 private:
  void Pump(std::chrono::milliseconds timeout);
  // Once the child has ended: reads what is left of its output, up to the end of the terminal's
  // output (every other end of it closed), or for `timeout` while some process still holds it.
  void Drain(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Takes the program's status once it has ended.
  void Reap();

  pid_t pid_ = -1;
  int master_ = -1;
  bool done_ = false;
  bool signalled_ = false;
  int term_signal_ = 0;
  int status_ = 0;
  struct termios start_settings_ = {};
  std::string output_;
};

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
// Names of the entries of a folder, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

// The path of a program built into build/bin, and of a file in the source tree.
std::string BinPath(std::string_view program);
std::string SourcePath(std::string_view relative);

}  // namespace testsupport
