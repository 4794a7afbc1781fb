#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

#include "platform/bios.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"

namespace platform {

namespace {

// What a signal handler needs to leave the text file being written as it was: the temporary file
// to remove, or the target being written in place with its old contents to put back. Plain values
// only; the in-place backup is published before the first byte goes over the target.
struct SignalView {
  char temp_path[PATH_MAX + 1] = {};
  volatile std::sig_atomic_t in_place = 0;
  int in_place_fd = -1;
  const char* backup = nullptr;
  size_t backup_size = 0;
};

// The text held for the standard output, written once the text screen is back.
struct HeldOutput {
  std::string text;
  void (*chained)() = nullptr;  // the hook that was installed before
  bool waiting = false;
};

struct FileState {
  SignalView signal;
  HeldOutput held;
};
FileState files;

// Async-signal-safe, for the signal-time put-back too: system calls only.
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

// Reads `size` bytes at `at`, or fewer at the file's end; `error` is set when a read fails.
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

// Async-signal-safe: only system calls on plain values.
void PutBackFromSignal() {
  SignalView& v = files.signal;
  if (v.temp_path[0] != '\0') ::unlink(v.temp_path);
  if (v.in_place != 0) {
    int error = 0;
    WriteAll(v.in_place_fd, v.backup, v.backup_size, 0, true, error);
    [[maybe_unused]] const int ignored =
        ::ftruncate(v.in_place_fd, static_cast<off_t>(v.backup_size));
  }
}

void RememberTemp(const std::string& path) {
  AtRunEnd(nullptr, PutBackFromSignal);
  if (path.size() > PATH_MAX) return;
  std::memcpy(files.signal.temp_path, path.c_str(), path.size() + 1);
}

void ForgetTemp() {
  files.signal.temp_path[0] = '\0';
}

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

// The file a name stands for: symbolic links followed to the end, each relative one from the
// folder of the link. A name that does not exist (or a link to nothing) is the file to create.
bool FollowLinks(const std::string& name, std::string& path, int& error) {
  path = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string next(target, static_cast<size_t>(n));
    path = next.front() == '/' ? next : FolderOf(path).append("/").append(next);
  }
  error = ELOOP;
  return false;
}

// The text screen is back after the picture: the held text goes out below the dialogue.
void WriteHeldOutput() {
  HeldOutput& h = files.held;
  TheMachine().text_screen_back = h.chained;
  if (h.chained != nullptr) h.chained();
  h.chained = nullptr;
  h.waiting = false;
  int error = 0;
  if (!WriteAll(STDOUT_FILENO, h.text.data(), h.text.size(), 0, false, error)) {
    SetIoLatch(error, "standard output", "write");
  }
  h.text.clear();
  h.text.shrink_to_fit();
}

}  // namespace

void ResetFileLayer() {
  files = FileState{};
}

// ---- BinaryFile -------------------------------------------------------------------------------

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
  name_ = std::move(other.name_);
  other.name_.clear();
  ahead_start_ = std::exchange(other.ahead_start_, 0);
  ahead_size_ = std::exchange(other.ahead_size_, 0);
  std::memcpy(ahead_.data(), other.ahead_.data(), ahead_size_);
}

void BinaryFile::Fail(int error, const char* action) {
  SetIoLatch(error, name_, action);
}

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
  // Without blocking: a FIFO opens at once even with no writer, and is then refused.
  const int fd = ::open(name_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno, "open");
    return;
  }
  struct stat st = {};
  int error = 0;
  // Two of the failures are the errno of the call that failed, each in its own place in the order.
  if (fstat(fd, &st) != 0) {  // NOLINT(bugprone-branch-clone)
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = kErrNotAFile;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(fd);
    Fail(error, "open");
    return;
  }
  fd_ = fd;
}

bool BinaryFile::Identity(dev_t& device, ino_t& inode) const {
  struct stat st = {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

int64_t BinaryFile::Size() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "size");
    return 0;
  }
  struct stat st = {};
  if (fstat(fd_, &st) != 0) {
    Fail(errno, "size");
    return 0;
  }
  return static_cast<int64_t>(st.st_size);
}

void BinaryFile::Seek(int64_t position) {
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
  const bool inside =
      position_ >= ahead_start_ &&
      position_ + static_cast<int64_t>(count) <= ahead_start_ + static_cast<int64_t>(ahead_size_);
  if (!inside && count < ahead_.size()) {
    int error = 0;
    ahead_start_ = position_;
    ahead_size_ = ReadAll(fd_, ahead_.data(), ahead_.size(), position_, error);
    if (error != 0) Fail(error, "read");
  }
  if (position_ >= ahead_start_ && position_ < ahead_start_ + static_cast<int64_t>(ahead_size_)) {
    const size_t from = static_cast<size_t>(position_ - ahead_start_);
    const size_t done = std::min(count, ahead_size_ - from);
    std::memcpy(out, ahead_.data() + from, done);
    position_ += static_cast<int64_t>(done);
    return done;
  }
  if (count < ahead_.size()) return 0;  // at or behind the end of the file
  int error = 0;
  const size_t done = ReadAll(fd_, out, count, position_, error);
  if (error != 0) Fail(error, "read");
  position_ += static_cast<int64_t>(done);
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

// ---- TextFile ---------------------------------------------------------------------------------

TextFile::~TextFile() {
  Abandon();
}

TextFile::TextFile(TextFile&& other) noexcept {
  TakeFrom(other);
}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    TakeFrom(other);
  }
  return *this;
}

// Only the buffered bytes are copied, not the whole buffer; `other` is left closed and empty.
void TextFile::TakeFrom(TextFile& other) noexcept {
  fd_ = std::exchange(other.fd_, -1);
  way_ = std::exchange(other.way_, Way::StandardOutput);
  hold_ = std::exchange(other.hold_, false);
  failed_ = std::exchange(other.failed_, false);
  name_ = std::move(other.name_);
  path_ = std::move(other.path_);
  temp_name_ = std::move(other.temp_name_);
  held_ = std::move(other.held_);
  other.name_.clear();
  other.path_.clear();
  other.temp_name_.clear();
  other.held_.clear();
  used_ = std::exchange(other.used_, 0);
  std::memcpy(buffer_, other.buffer_, used_);
  // Abandoning the file assigned over forgot the temporary file a signal removes: this one's.
  if (fd_ >= 0 && way_ == Way::Replace) RememberTemp(temp_name_);
}

void TextFile::Fail(int error, const char* action) {
  failed_ = true;
  SetIoLatch(error, name_.empty() ? std::string("standard output") : name_, action);
}

bool TextFile::Create(std::string_view name) {
  Abandon();
  name_ = std::string(name);
  path_.clear();
  failed_ = false;
  hold_ = false;
  used_ = 0;
  held_.clear();
  if (name_.empty()) {
    if (StandardDescriptorWasClosed(STDOUT_FILENO)) {
      Fail(EBADF, "create");
      return false;
    }
    way_ = Way::StandardOutput;
    hold_ = isatty(STDOUT_FILENO) == 1;
    fd_ = STDOUT_FILENO;
    return true;
  }
  const Target target = LookAt(name_);
  path_ = target.path;
  if (target.error != 0) {
    Fail(target.error, "create");
    return false;
  }
  switch (target.way) {
    case Way::Direct: {
      // A FIFO, device or socket. Opening without blocking makes a FIFO that nobody reads fail
      // now rather than hang the run with the picture on the screen.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        Fail(errno == ENXIO && S_ISFIFO(target.st.st_mode) ? kErrNoReader : errno, "create");
        return false;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      way_ = Way::Direct;
      fd_ = fd;
      return true;
    }
    case Way::InPlace: {
      // Read as well: the old contents are read back before the text goes over them.
      const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        Fail(errno, "create");
        return false;
      }
      way_ = Way::InPlace;
      hold_ = true;
      fd_ = fd;
      return true;
    }
    case Way::Replace:
    case Way::StandardOutput:
      break;
  }
  return OpenReplacement(path_, target.exists ? &target.st : nullptr);
}

TextFile::Target TextFile::LookAt(const std::string& name) {
  Target t;
  if (!FollowLinks(name, t.path, t.error)) return t;
  const auto refuse = [&t](int error) {
    t.error = error;
    return t;
  };
  if (::stat(t.path.c_str(), &t.st) != 0) {
    if (errno != ENOENT) return refuse(errno);
    // A new file: its temporary file is made in the folder.
    if (::access(FolderOf(t.path).c_str(), W_OK | X_OK) != 0) return refuse(errno);
    return t;
  }
  t.exists = true;
  if (S_ISDIR(t.st.st_mode)) return refuse(EISDIR);
  if (!S_ISREG(t.st.st_mode)) {
    t.way = Way::Direct;
    return t;
  }
  // A file without any write permission is read-only, also for a user whom the system would
  // let write it anyway (root), as a DOS read-only file is.
  if ((t.st.st_mode & 0222) == 0) return refuse(EACCES);
  if (t.st.st_nlink > 1) {
    // Written in place, its old contents read back first.
    t.way = Way::InPlace;
    if (::access(t.path.c_str(), R_OK | W_OK) != 0) return refuse(errno);
    return t;
  }
  if (::access(t.path.c_str(), W_OK) != 0) return refuse(errno);
  if (::access(FolderOf(t.path).c_str(), W_OK | X_OK) != 0) return refuse(errno);
  return t;
}

int TextFile::CreateRefusal(std::string_view name) {
  if (name.empty()) return 0;
  return LookAt(std::string(name)).error;
}

bool TextFile::OpenReplacement(const std::string& path, const struct stat* existing) {
  std::string temp = FolderOf(path) + "/." + BaseOf(path) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    Fail(errno, "create");
    return false;
  }
  RememberTemp(temp);
  mode_t mode = 0666 & ~CurrentUmask();
  if (existing != nullptr) {
    // Owner and group as far as this user may give them; a refusal keeps the user's own.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    }
    mode = existing->st_mode & 07777;  // after the owner: a change of owner clears set-id bits
  }
  ::fchmod(fd, mode);
  way_ = Way::Replace;
  fd_ = fd;
  temp_name_ = temp;
  return true;
}

void TextFile::Flush() {
  if (hold_) {
    if (!failed_) held_.append(buffer_, used_);
    used_ = 0;
    return;
  }
  int error = 0;
  if (!failed_ && !WriteAll(fd_, buffer_, used_, 0, false, error)) Fail(error, "write");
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

void TextFile::CloseStandardOutput() {
  fd_ = -1;
  if (!hold_ || failed_) return;
  if (TheMachine().mode == kMode13h) {
    // Written by the mode set that gives the text screen back.
    HeldOutput& h = files.held;
    h.text = std::move(held_);
    if (!h.waiting) {
      h.chained = TheMachine().text_screen_back;
      TheMachine().text_screen_back = WriteHeldOutput;
      h.waiting = true;
    }
  } else {
    int error = 0;
    if (!WriteAll(STDOUT_FILENO, held_.data(), held_.size(), 0, false, error)) {
      Fail(error, "write");
    }
  }
  held_.clear();
}

void TextFile::CloseReplacement() {
  if (!failed_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno, "write");
  if (::close(fd_) != 0 && !failed_) Fail(errno, "write");
  fd_ = -1;
  if (!failed_ && ::rename(temp_name_.c_str(), path_.c_str()) != 0) Fail(errno, "replace");
  if (failed_) ::unlink(temp_name_.c_str());
  ForgetTemp();
  temp_name_.clear();
}

void TextFile::CloseInPlace() {
  const int fd = fd_;
  fd_ = -1;
  if (failed_) {
    ::close(fd);
    return;
  }
  // The old contents, to put back if the new text cannot be written whole.
  std::string backup;
  struct stat st = {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else {
    backup.resize(static_cast<size_t>(st.st_size));
    if (ReadAll(fd, backup.data(), backup.size(), 0, error) < backup.size() && error == 0) {
      error = kErrFileEndsEarly;
    }
  }
  if (error != 0) {
    ::close(fd);
    Fail(error, "write");
    return;
  }
  SignalView& v = files.signal;
  v.in_place_fd = fd;
  v.backup = backup.data();
  v.backup_size = backup.size();
  AtRunEnd(nullptr, PutBackFromSignal);
  v.in_place = 1;
  bool written = WriteAll(fd, held_.data(), held_.size(), 0, true, error);
  if (written && ::ftruncate(fd, static_cast<off_t>(held_.size())) != 0) {
    error = errno;
    written = false;
  }
  if (written && ::fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
    written = false;
  }
  if (!written) {
    // The blocks of the old contents are still the file's: writing them back needs no new room.
    int ignored = 0;
    WriteAll(fd, backup.data(), backup.size(), 0, true, ignored);
    [[maybe_unused]] const int truncated = ::ftruncate(fd, static_cast<off_t>(backup.size()));
    Fail(error, "write");
  }
  v.in_place = 0;
  v.in_place_fd = -1;
  v.backup = nullptr;
  v.backup_size = 0;
  if (::close(fd) != 0 && !failed_) Fail(errno, "write");
  held_.clear();
}

bool TextFile::Close() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, "close");
    return false;
  }
  if (!failed_) Flush();
  KeepDisplayCurrent();  // the last write may have waited (a FIFO, a slow device)
  switch (way_) {
    case Way::StandardOutput:
      CloseStandardOutput();
      break;
    case Way::Replace:
      CloseReplacement();
      break;
    case Way::InPlace:
      CloseInPlace();
      break;
    case Way::Direct:
      if (::close(fd_) != 0 && !failed_) Fail(errno, "write");
      fd_ = -1;
      break;
  }
  return !failed_;
}

void TextFile::Abandon() {
  if (fd_ < 0) return;
  if (way_ != Way::StandardOutput) ::close(fd_);
  if (way_ == Way::Replace) {
    ::unlink(temp_name_.c_str());
    temp_name_.clear();
    ForgetTemp();
  }
  fd_ = -1;
  used_ = 0;
  held_.clear();
}

}  // namespace platform
