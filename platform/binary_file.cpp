#include "platform/binary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/iolatch.h"

namespace platform {

size_t ReadAll(int fd, void* target, size_t size, off_t at, int& error) {
  auto* const data = static_cast<uint8_t*>(target);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

BinaryFile::~BinaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

BinaryFile::BinaryFile(BinaryFile&& other) noexcept {
  TakeFrom(other);
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    TakeFrom(other);
  }
  return *this;
}

// Only the bytes read ahead are copied, not the whole buffer; `other` is left closed and empty.
void BinaryFile::TakeFrom(BinaryFile& other) noexcept {
  fd_ = std::exchange(other.fd_, -1);
  position_ = std::exchange(other.position_, 0);
  first_failure_ = std::exchange(other.first_failure_, 0);
  name_ = std::move(other.name_);
  other.name_.clear();
  opened_ = other.opened_;
  ahead_start_ = std::exchange(other.ahead_start_, 0);
  ahead_size_ = std::exchange(other.ahead_size_, 0);
  std::memcpy(ahead_.data(), other.ahead_.data(), ahead_size_);
  read_ahead_ = other.read_ahead_;
  tail_start_ = std::exchange(other.tail_start_, 0);
  tail_size_ = std::exchange(other.tail_size_, 0);
  std::memcpy(tail_.data(), other.tail_.data(), tail_size_);
}

void BinaryFile::Fail(int error, IoAction action) {
  if (first_failure_ == 0 && error != kErrFileEndsEarly) first_failure_ = error;
  SetIoLatch(error, name_, action);
}

void BinaryFile::Open(std::string_view name) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  name_ = std::string(name);
  position_ = 0;
  first_failure_ = 0;
  ahead_size_ = 0;
  tail_size_ = 0;
  if (name_.empty()) {
    Fail(kErrNoName, IoAction::kOpen);
    return;
  }
  // Without blocking: a FIFO opens at once even with no writer, and is then refused. The flag
  // stays on the regular file that is kept: its reads are the same with it as without.
  const int fd = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno, IoAction::kOpen);
    return;
  }
  struct stat st = {};
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = kErrNotAFile;
  }
  if (error != 0) {
    ::close(fd);
    Fail(error, IoAction::kOpen);
    return;
  }
  fd_ = fd;
  opened_ = st;
}

bool BinaryFile::UnchangedSinceOpen(std::string_view name) const {
  if (fd_ < 0 || name != name_) return false;
  struct stat now = {};
  if (::stat(name_.c_str(), &now) != 0) return false;
  const auto same_time = [](const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return now.st_dev == opened_.st_dev && now.st_ino == opened_.st_ino &&
         now.st_size == opened_.st_size && same_time(now.st_mtim, opened_.st_mtim) &&
         same_time(now.st_ctim, opened_.st_ctim);
}

void BinaryFile::Rewind() {
  position_ = 0;
  first_failure_ = 0;
}

// An open descriptor names the same file for as long as it is open: its device and inode are
// those found when it was opened, with no look again.
bool BinaryFile::Identity(dev_t& device, ino_t& inode) const {
  if (fd_ < 0) return false;
  device = opened_.st_dev;
  inode = opened_.st_ino;
  return true;
}

int64_t BinaryFile::Size() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, IoAction::kSize);
    return 0;
  }
  struct stat st = {};
  if (fstat(fd_, &st) != 0) {
    Fail(errno, IoAction::kSize);
    return 0;
  }
  return static_cast<int64_t>(st.st_size);
}

void BinaryFile::Seek(int64_t position) {
  if (fd_ < 0) {
    Fail(kErrNotOpen, IoAction::kSeek);
    return;
  }
  position_ = position;
}

size_t BinaryFile::BlockRead(void* target, size_t count) {
  if (fd_ < 0) {
    Fail(kErrNotOpen, IoAction::kRead);
    return 0;
  }
  if (position_ < 0) return 0;  // before the start: nothing to deliver
  auto* out = static_cast<uint8_t*>(target);
  const auto end = static_cast<int64_t>(count) + position_;
  const int64_t size = opened_.st_size;
  const int64_t ahead_end = ahead_start_ + static_cast<int64_t>(ahead_size_);
  // Inside the read-ahead, or reaching past its end where that is the file's end as it was opened:
  // the read gets the bytes up to there (a file that has grown since is read on by the next read).
  const bool inside = position_ >= ahead_start_ &&
                      (end <= ahead_end || (ahead_end == size && position_ < ahead_end));
  // With a read-ahead cut short, a small read among the file's last bytes: from the tail, read
  // first if it is not there yet. (With the whole read-ahead, a read outside it reads the file
  // again: a picture cut short while it is decoded is seen cut short.)
  const int64_t tail_from = std::max<int64_t>(0, size - static_cast<int64_t>(kTailSize));
  if (!inside && read_ahead_ < kReadAheadSize && position_ >= tail_from && end <= size) {
    if (tail_size_ == 0 || tail_start_ != tail_from) {
      int error = 0;
      tail_start_ = tail_from;
      tail_size_ =
          ReadAll(fd_, tail_.data(), static_cast<size_t>(size - tail_from), tail_from, error);
      if (error != 0) Fail(error, IoAction::kRead);
    }
    const size_t from = static_cast<size_t>(position_ - tail_start_);
    const size_t done = from < tail_size_ ? std::min(count, tail_size_ - from) : 0;
    std::memcpy(out, tail_.data() + from, done);
    position_ += static_cast<int64_t>(done);
    return done;
  }
  // Outside the read-ahead, a read smaller than it fills it first, from the position on, up to the
  // file's end as it was opened (a file that has grown since is read on as far as the read asks).
  const size_t fill = std::min(
      read_ahead_, std::max(count, static_cast<size_t>(std::max<int64_t>(0, size - position_))));
  if (!inside && count < ahead_.size() && count <= fill) {
    int error = 0;
    ahead_start_ = position_;
    ahead_size_ = ReadAll(fd_, ahead_.data(), fill, position_, error);
    if (error != 0) Fail(error, IoAction::kRead);
  }
  size_t copied = 0;
  if (position_ >= ahead_start_ && position_ < ahead_start_ + static_cast<int64_t>(ahead_size_)) {
    const size_t from = static_cast<size_t>(position_ - ahead_start_);
    copied = std::min(count, ahead_size_ - from);
    std::memcpy(out, ahead_.data() + from, copied);
    position_ += static_cast<int64_t>(copied);
    // A read as large as the read-ahead that begins in it goes on from the file behind it.
    if (copied == count || inside || count < ahead_.size()) return copied;
  } else if (count < ahead_.size() && count <= fill) {
    return 0;  // at or behind the end of the file
  }
  int error = 0;
  const size_t done = ReadAll(fd_, out + copied, count - copied, position_, error);
  if (error != 0) Fail(error, IoAction::kRead);
  position_ += static_cast<int64_t>(done);
  return copied + done;
}

size_t BinaryFile::ReadExact(void* target, size_t count) {
  if (fd_ < 0) {
    Fail(kErrNotOpen, IoAction::kRead);
    return 0;
  }
  const size_t done = BlockRead(target, count);
  if (done < count) Fail(kErrFileEndsEarly, IoAction::kRead);
  return done;
}

void BinaryFile::Close() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, IoAction::kClose);
    return;
  }
  ::close(fd_);
  fd_ = -1;
  ahead_size_ = 0;
  tail_size_ = 0;
}

}  // namespace platform
