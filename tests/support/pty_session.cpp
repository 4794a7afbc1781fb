/*
 * Runs a program on a pseudo-terminal and lets a test type keys, read the screen output and wait
 * for text, terminal settings or the end. Output gathers in output_ and is never removed there.
 * The waiting methods alternate Pump, which reads what has arrived, with Reap, which notes the
 * program's end in done_ and status_; reading while waiting keeps the program from blocking on a
 * full terminal buffer. The rest are helpers for temporary folders, files and paths.
 */
#include "tests/support/pty_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

PtySession::PtySession(const PtyOptions& options) {
  struct winsize size = {};
  size.ws_row = options.rows;
  size.ws_col = options.cols;
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Read now: once the program runs, the settings are the program's to change.
  if (tcgetattr(slave, &start_settings_) != 0) {
    close(slave);
    close(master_);
    throw std::runtime_error("tcgetattr failed");
  }
  ProgramStart start{options.args, options.cwd, options.env, {}};
  if (!options.stdout_file.empty()) {
    start.files.push_back({options.stdout_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC});
  }
  if (!options.stdin_file.empty()) {
    start.files.push_back({options.stdin_file, STDIN_FILENO, O_RDONLY});
  }
  try {
    pid_ = Spawn(start, [this, slave] {
      // The program must not hold the master side itself, or closing it in the test would not hang
      // up the terminal. On failure _exit leaves without running the exit handlers inherited from
      // the test process.
      close(master_);
      if (login_tty(slave) != 0) _exit(126);  // a session of its own, the pty its terminal
    });
  } catch (...) {
    close(slave);
    close(master_);
    throw;
  }
  // While the test held the slave open, reading the master would never report the end, and Drain
  // would wait out its whole timeout.
  close(slave);
  // Pump and Drain read until nothing is left; on a blocking descriptor that last read would hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // A program already reaped is left alone, as its process number may belong to another by now.
  // Otherwise it is killed and waited for, so no zombie remains.
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Send(std::string_view keys) {
  size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n < 0) {
      // The terminal's input is full. The program may itself be stuck writing output, so reading
      // some of it lets both sides go on.
      if (errno == EAGAIN || errno == EINTR) {
        Pump(std::chrono::milliseconds(5));
        continue;
      }
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void PtySession::Pump(std::chrono::milliseconds timeout) {
  struct pollfd pfd = {master_, POLLIN, 0};
  // A timeout and an interrupted poll both return without output; the callers check their own
  // deadlines and call again.
  if (poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) break;
    output_.append(buf, static_cast<size_t>(n));
  }
}

// Unlike Pump, goes on after the first batch until the terminal reports its end or the time is up.
void PtySession::Drain(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<size_t>(n));
      continue;
    }
    // The end: EIO once no process holds the terminal any more and its output has been read.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    struct pollfd pfd = {master_, POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left.count()));
  }
}

void PtySession::Reap() {
  // waitpid gives the status of an ended child only once, so done_ prevents a second call, and
  // WNOHANG keeps this from blocking.
  if (!done_ && waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
}

void PtySession::ReadFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    Reap();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (done_ || left.count() <= 0) break;
    Pump(left);
  }
  Pump(std::chrono::milliseconds(0));  // what is there already
}

bool PtySession::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Searches the output from the start of the session, so text shown before the call counts too.
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Pump(std::chrono::milliseconds(20));
    Reap();
    if (done_) {
      // The last output may still be unread when the program has ended, so it is collected before
      // the final search.
      Drain();
      return output_.find(text) != std::string::npos;
    }
  }
  return true;
}

bool PtySession::WaitForSettings(const std::function<bool(const struct termios&)>& ready,
                                 std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    struct termios now = {};
    // On Linux the master reports the settings the program made on its side of the terminal.
    if (tcgetattr(master_, &now) == 0 && ready(now)) return true;
    if (done_ || std::chrono::steady_clock::now() >= end) return false;
    Pump(std::chrono::milliseconds(2));
    Reap();
  }
}

bool PtySession::WaitForKeysAtOnce(std::chrono::milliseconds timeout) {
  // With ICANON off, the program gets keys as they are typed instead of after a line end.
  return WaitForSettings([](const struct termios& t) { return (t.c_lflag & ICANON) == 0; },
                         timeout);
}

// Returns -1 if the program still runs at the deadline; it is not killed here but by the
// destructor. The signal fields are set only after the end, when status_ is valid.
int PtySession::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done_) {
    Pump(std::chrono::milliseconds(20));
    Reap();
    if (!done_ && std::chrono::steady_clock::now() >= end) return -1;
  }
  Drain();
  if (WIFSIGNALED(status_)) {
    signalled_ = true;
    term_signal_ = WTERMSIG(status_);
  }
  return ExitCodeOf(status_);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vgapas-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so the string has to be writable and holds the
  // real path afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make read-only folders made by a test removable again.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator shows a folder before it steps into it, so the new mode is in place in time to
    // read its contents.
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0700);
  }
  // The error_code form does not throw on a file system error, which a destructor must not let
  // out.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened gives an empty string, the same as an empty file; use FileExists
  // to tell them apart.
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat st = {};
  // stat follows links, so a folder counts as existing and a link to nothing does not.
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  // readdir promises no order, so sorting lets a test compare with a fixed list. A folder that
  // cannot be opened gives an empty one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string BinPath(std::string_view program) {
  return std::string(VGAPAS_BIN_DIR) + "/" + std::string(program);
}

std::string SourcePath(std::string_view relative) {
  return std::string(VGAPAS_SOURCE_DIR) + "/" + std::string(relative);
}

}  // namespace testsupport
