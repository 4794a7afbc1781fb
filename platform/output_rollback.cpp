#include "platform/output_rollback.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

#include "platform/run.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// What a signal handler needs to leave the text file being written as it was: the temporary file
// to remove, or the target being written in place with the old bytes the text goes over. Plain
// values only; the in-place backup is published before the first byte goes over the target.
struct SignalView {
  char temp_path[PATH_MAX + 1] = {};
  // 1: the text is going over the file; 2: it is there whole and synced, and the file is being
  // cut to its length (done once the file has that length: nothing is put back then).
  volatile std::sig_atomic_t in_place = 0;
  int in_place_fd = -1;
  const char* backup = nullptr;
  size_t backup_size = 0;
  off_t old_size = 0;
  off_t new_size = 0;
};
SignalView view;

// The old bytes back over a file written in place, and its old length. Async-signal-safe.
void PutBack(const SignalView& v) {
  int ignored = 0;
  WriteAll(v.in_place_fd, v.backup, v.backup_size, 0, true, ignored);
  [[maybe_unused]] const int truncated = ::ftruncate(v.in_place_fd, v.old_size);
}

// Async-signal-safe: only system calls on plain values.
void PutBackFromSignal() {
  SignalView& v = view;
  if (v.temp_path[0] != '\0') ::unlink(v.temp_path);
  if (v.in_place == 0) return;
  struct stat st = {};
  if (v.in_place == 2 && ::fstat(v.in_place_fd, &st) == 0 && st.st_size == v.new_size) return;
  PutBack(v);
}

}  // namespace

void RememberTemp(const std::string& path) {
  AtRunEnd(nullptr, PutBackFromSignal);
  if (path.size() > PATH_MAX) return;
  std::memcpy(view.temp_path, path.c_str(), path.size() + 1);
}

void ForgetTemp() {
  view.temp_path[0] = '\0';
}

void BeginInPlace(const InPlaceWrite& write) {
  SignalView& v = view;
  v.in_place_fd = write.fd;
  v.backup = write.backup;
  v.backup_size = write.backup_size;
  v.old_size = write.old_size;
  v.new_size = write.new_size;
  AtRunEnd(nullptr, PutBackFromSignal);
  v.in_place = 1;
}

void CuttingInPlace() {
  view.in_place = 2;
}

void PutBackInPlace() {
  PutBack(view);
}

void EndInPlace() {
  SignalView& v = view;
  v.in_place = 0;
  v.in_place_fd = -1;
  v.backup = nullptr;
  v.backup_size = 0;
}

void ResetOutputRollback() {
  view = SignalView{};
}

}  // namespace platform
