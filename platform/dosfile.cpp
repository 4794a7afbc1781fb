#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/iolatch.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The temporary file of the text file being written, for a signal handler to remove.
char open_temp_path[PATH_MAX + 1] = {};

void RememberTemp(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  std::memcpy(open_temp_path, path.c_str(), path.size() + 1);
}

void ForgetTemp() { open_temp_path[0] = '\0'; }

std::string FolderOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string BaseOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

void RemoveOpenTempFileFromSignal() {
  if (open_temp_path[0] != '\0') unlink(open_temp_path);
}

// ---- BinaryFile -------------------------------------------------------------------------------

BinaryFile::~BinaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

void BinaryFile::Fail(int error, const char* action) { SetIoLatch(error, name_, action); }

void BinaryFile::Open(std::string_view name) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  name_ = std::string(name);
  position_ = 0;
  ahead_size_ = 0;
  if (name_.empty()) {
    Fail(kErrNoName, "open");
    return;
  }
  const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno, "open");
    return;
  }
  struct stat st = {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    Fail(error, "open");
    return;
  }
  fd_ = fd;
}

int32_t BinaryFile::Size() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "size");
    return 0;
  }
  struct stat st = {};
  if (fstat(fd_, &st) != 0) {
    Fail(errno, "size");
    return 0;
  }
  return static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
}

void BinaryFile::Seek(int32_t position) {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "seek");
    return;
  }
  position_ = position;
}

size_t BinaryFile::BlockRead(void* target, size_t count) {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "read");
    return 0;
  }
  if (position_ < 0) return 0;  // before the start: nothing to deliver
  auto* out = static_cast<uint8_t*>(target);
  // Outside the read-ahead, a read smaller than it fills it first, from the position on.
  const bool inside = position_ >= ahead_start_ &&
                      position_ + static_cast<int64_t>(count) <=
                          ahead_start_ + static_cast<int64_t>(ahead_size_);
  if (!inside && count < ahead_.size()) {
    ahead_size_ = 0;
    ahead_start_ = position_;
    while (ahead_size_ < ahead_.size()) {
      const ssize_t got = ::pread(fd_, ahead_.data() + ahead_size_, ahead_.size() - ahead_size_,
                                  position_ + static_cast<int64_t>(ahead_size_));
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail(errno, "read");
        break;
      }
      if (got == 0) break;
      ahead_size_ += static_cast<size_t>(got);
    }
  }
  if (position_ >= ahead_start_ && position_ < ahead_start_ + static_cast<int64_t>(ahead_size_)) {
    const size_t from = static_cast<size_t>(position_ - ahead_start_);
    const size_t done = std::min(count, ahead_size_ - from);
    std::memcpy(out, ahead_.data() + from, done);
    position_ += static_cast<int64_t>(done);
    return done;
  }
  if (count < ahead_.size()) return 0;  // at or behind the end of the file
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_, out + done, count - done, position_);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "read");
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    position_ += got;
  }
  return done;
}

size_t BinaryFile::ReadExact(void* target, size_t count) {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "read");
    return 0;
  }
  const size_t done = BlockRead(target, count);
  if (done < count) Fail(kErrFileEndsEarly, "read");
  return done;
}

void BinaryFile::Close() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "close");
    return;
  }
  ::close(fd_);
  fd_ = -1;
  ahead_size_ = 0;
}

void BinaryFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
  ahead_size_ = 0;
  name_.clear();
}

// ---- TextFile ---------------------------------------------------------------------------------

TextFile::~TextFile() { Abandon(); }

void TextFile::Fail(int error, const char* action) {
  failed_ = true;
  SetIoLatch(error, name_.empty() ? std::string("standard output") : name_, action);
}

bool TextFile::Create(std::string_view name) {
  Abandon();
  name_ = std::string(name);
  failed_ = false;
  used_ = 0;
  if (name_.empty()) {
    to_stdout_ = true;
    fd_ = STDOUT_FILENO;
    return true;
  }
  to_stdout_ = false;
  struct stat st = {};
  mode_t mode = 0666 & ~CurrentUmask();
  if (::stat(name_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      Fail(EISDIR, "create");
      return false;
    }
    // A file without any write permission is read-only, also for a user whom the system would
    // let write it anyway (root), as a DOS read-only file is.
    if ((st.st_mode & 0222) == 0) {
      Fail(EACCES, "create");
      return false;
    }
    if (::access(name_.c_str(), W_OK) != 0) {
      Fail(errno, "create");
      return false;
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    Fail(errno, "create");
    return false;
  }
  std::string temp = FolderOf(name_) + "/." + BaseOf(name_) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Fail(errno, "create");
    return false;
  }
  ::fchmod(fd, mode);
  fd_ = fd;
  temp_name_ = temp;
  RememberTemp(temp_name_);
  return true;
}

void TextFile::Flush() {
  size_t done = 0;
  while (done < used_ && !failed_) {
    const ssize_t got = ::write(fd_, buffer_ + done, used_ - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "write");
      break;
    }
    done += static_cast<size_t>(got);
  }
  used_ = 0;
}

void TextFile::WriteThrough(std::string_view text) {
  if (fd_ < 0 || failed_ || IoLatched()) return;
  while (!text.empty()) {
    const size_t n = std::min(kBufferSize - used_, text.size());
    std::memcpy(buffer_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == kBufferSize) {
      Flush();
      KeepDisplayCurrent();  // the preview stays up to date while the file is written
      if (failed_) return;
    }
  }
}

void TextFile::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

bool TextFile::Close() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "close");
    return false;
  }
  if (!failed_) Flush();
  if (to_stdout_) {
    fd_ = -1;
    return !failed_;
  }
  if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno, "write");
  if (::close(fd_) != 0 && !failed_) Fail(errno, "write");
  fd_ = -1;
  if (!failed_ && ::rename(temp_name_.c_str(), name_.c_str()) != 0) Fail(errno, "replace");
  if (failed_) ::unlink(temp_name_.c_str());
  temp_name_.clear();
  ForgetTemp();
  return !failed_;
}

void TextFile::Abandon() {
  if (fd_ < 0) return;
  if (!to_stdout_) {
    ::close(fd_);
    ::unlink(temp_name_.c_str());
    temp_name_.clear();
    ForgetTemp();
  }
  fd_ = -1;
  used_ = 0;
}

}  // namespace platform
