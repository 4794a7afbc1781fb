/*
 * Drains the standard input into an anonymous memory file and hands out a /proc path to it. Take
 * sets the descriptor and the name only after the last byte is stored, so a failure leaves the
 * object empty. The object owns the descriptor, and the path works only while that stays open.
 */
#include "platform/standard_input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

InputCopy::InputCopy(InputCopy&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
  // -1 marks no descriptor, so the source's destructor does not close the one moved here.
  other.fd_ = -1;
  other.name_.clear();
}

InputCopy& InputCopy::operator=(InputCopy&& other) noexcept {
  if (this != &other) {
    Drop();
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
    other.name_.clear();
  }
  return *this;
}

InputCopy::~InputCopy() {
  Drop();
}

void InputCopy::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  name_.clear();
}

bool InputCopy::Take(size_t limit, std::string& reason) {
  Drop();
  const int fd = ::memfd_create("standard input", MFD_CLOEXEC);
  if (fd < 0) {
    reason = std::string("cannot be kept: ") + std::strerror(errno);
    return false;
  }
  std::vector<char> block(size_t{1} << 16);
  size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (total > limit) {
      reason = "holds more than " + std::to_string(limit >> 20) +
               " MiB, more than a picture read from the standard input may hold";
      ::close(fd);
      return false;
    }
    // A write may store only part of a block; the next one carries on from done.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        reason = std::string("cannot be kept: ") + std::strerror(errno);
        ::close(fd);
        return false;
      }
      done += w;
    }
  }
  fd_ = fd;
  // Opening this path starts at offset 0, whatever position the writes left fd at.
  name_ = "/proc/self/fd/" + std::to_string(fd);
  return true;
}

}  // namespace platform
