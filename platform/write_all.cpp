#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/break_request.h"
#include "platform/machine.h"

namespace platform {

bool WriteAll(int fd, const char* data, size_t size, off_t at, bool positioned, int& error) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = positioned
                            ? ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done))
                            : ::write(fd, data + done, size - done);
    // A break ends a write that waits (a pipe or FIFO nobody reads); another signal does not.
    if (got < 0 && errno == EINTR && !BreakRequested()) continue;
    if (got <= 0) {
      error = got < 0 ? errno : EIO;  // nothing taken at all: no progress to wait for
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

void WriteStandardError(std::string_view text) {
  // On a terminal the standard error shares, the console's text comes first.
  if (TheMachine().write_held_text != nullptr) TheMachine().write_held_text();
  int ignored = 0;
  WriteAll(STDERR_FILENO, text.data(), text.size(), 0, false, ignored);
}

}  // namespace platform
