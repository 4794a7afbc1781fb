#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/binary_file.h"
#include "platform/held_output.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/output_rollback.h"
#include "platform/run.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// The most symbolic links one name may lead through, as the system allows.
constexpr int kMaxLinks = 40;
// The temporary file beside the target: a short name of fixed length, so that any name the folder
// takes can be replaced.
constexpr const char* kTempName = ".vgapas-XXXXXX";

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

// A new temporary file beside `path`; its name is left in `temp`. -1 (errno set) on failure.
int MakeTemp(const std::string& path, std::string& temp) {
  temp = FolderOf(path);
  if (temp != "/") temp += '/';
  temp += kTempName;
  return ::mkstemp(temp.data());
}

// A new file without a name in the folder of `path` (O_TMPFILE), made with `mode` as a new file
// is (the umask, or the folder's default ACL, applied), or -1 where the file system or the system
// has none, or /proc (through which it gets its name) is not there. Such a file needs nothing
// removed when a signal ends the run: it goes with its descriptor.
int MakeUnnamed(const std::string& path, mode_t mode) {
#ifdef O_TMPFILE
  static const bool named_through_proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!named_through_proc) return -1;
  return ::open(FolderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
  (void)path;
  (void)mode;
  return -1;
#endif
}

// The name the unnamed file `fd` is linked by.
std::string ThroughProc(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Gives the unnamed file `fd` a temporary name beside `path` (as kTempName, the X's replaced),
// left in `temp`. False (errno set) on failure. The caller holds every signal back until that
// name has gone again, by the rename or by its removal.
bool NameUnnamed(int fd, const std::string& path, std::string& temp) {
  const std::string through = ThroughProc(fd);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct timespec now = {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                            (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&now));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = FolderOf(path);
    if (temp != "/") temp += '/';
    temp += kTempName;
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    unsigned long long bits = seed >> 16;
    for (size_t i = temp.size() - 6; i < temp.size(); ++i) {
      temp[i] = kLetters[bits % (sizeof kLetters - 1)];
      bits /= sizeof kLetters - 1;
    }
    if (::linkat(AT_FDCWD, through.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// The number of the descriptor a name stands for when it names one of this process's open files
// (/proc/self/fd/N, and /dev/fd/N or /dev/stdout, which lead there), else -1.
int DescriptorNamed(const std::string& path) {
  const std::string base = BaseOf(path);
  if (base.empty() || base.size() > 9 ||
      !std::all_of(base.begin(), base.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  char folder[PATH_MAX];
  if (::realpath(FolderOf(path).c_str(), folder) == nullptr) return -1;
  const std::string process = "/proc/" + std::to_string(::getpid());
  if (folder != process + "/fd" &&
      folder != process + "/task/" + std::to_string(::gettid()) + "/fd") {
    return -1;
  }
  return std::stoi(base);
}

// The file a name stands for, resolved as the system resolves it: one symbolic link at a time, at
// most kMaxLinks, a relative one from the folder of the link with that folder resolved first, so
// that a chain never grows into one long name. A name that does not exist (or a link to nothing)
// is the file to create. A name of one of this process's descriptors ends the search: its number
// goes to `descriptor`. Else the last look, at `path`, is what is there: `st`, or the failure of
// that look in `missing` (ENOENT: nothing is there). `followed` tells whether a link was followed.
bool FollowLinks(const std::string& name, std::string& path, int& descriptor, int& error,
                 bool& followed, struct stat& st, int& missing) {
  path = name;
  followed = false;
  for (int hops = 0;; ++hops) {
    descriptor = DescriptorNamed(path);
    if (descriptor >= 0) return true;
    missing = ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
    if (missing != 0 || !S_ISLNK(st.st_mode)) return true;
    followed = true;
    if (hops == kMaxLinks) {
      error = ELOOP;
      return false;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string next(target, static_cast<size_t>(n));
    if (next.front() != '/') {
      char folder[PATH_MAX];
      if (::realpath(FolderOf(path).c_str(), folder) == nullptr) {
        error = errno;
        return false;
      }
      std::string joined = folder;
      if (joined != "/") joined += '/';
      next = joined.append(next);
    }
    path = std::move(next);
  }
}

// Whether the system lets this process act as the owner of any file (CAP_FOWNER), as the sticky
// bit asks of one who replaces another user's file in another user's folder.
bool ActsAsAnyOwner() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return ::geteuid() == 0;
  constexpr unsigned long long kFowner = 1ULL << 3;
  bool may = false;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "CapEff:", 7) == 0) {
      may = (std::strtoull(line + 7, nullptr, 16) & kFowner) != 0;
      break;
    }
  }
  std::fclose(status);
  return may;
}

// The extended attributes of the user's namespace and the access ACL of the file `from`, given to
// the new file `fd` as far as its file system takes them.
void CopyAttributes(const std::string& from, int fd) {
  std::string names(256, '\0');
  ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
  if (listed < 0 && errno == ERANGE) {
    listed = ::listxattr(from.c_str(), nullptr, 0);
    if (listed <= 0) return;
    names.resize(static_cast<size_t>(listed));
    listed = ::listxattr(from.c_str(), names.data(), names.size());
  }
  if (listed <= 0) return;
  std::string value;
  for (size_t at = 0; at < static_cast<size_t>(listed);) {
    const char* attr = names.data() + at;
    const std::string_view name(attr);
    at += name.size() + 1;
    if (name.substr(0, 5) != "user." && name != "system.posix_acl_access") continue;
    const ssize_t size = ::getxattr(from.c_str(), attr, nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = ::getxattr(from.c_str(), attr, value.data(), value.size());
    if (got < 0) continue;
    // Refused by the file system or for this user: kept as far as it goes, as mode and owner.
    [[maybe_unused]] const int set =
        ::fsetxattr(fd, attr, value.data(), static_cast<size_t>(got), 0);
  }
}

}  // namespace

void ResetFileLayer() {
  ResetHeldOutput();
  ResetOutputRollback();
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
  way_ = std::exchange(other.way_, Way::Descriptor);
  hold_ = std::exchange(other.hold_, false);
  replacing_ = std::exchange(other.replacing_, false);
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
  if (fd_ >= 0 && way_ == Way::Replace && !temp_name_.empty()) RememberTemp(temp_name_);
}

void TextFile::Fail(int error, IoAction action) {
  failed_ = true;
  SetIoLatch(error, name_.empty() ? std::string("standard output") : name_, action);
}

bool TextFile::Create(std::string_view name) {
  return CreateAt(LookAt(name));
}

bool TextFile::Create(const OutputTarget& looked) {
  // A file to be made or replaced under the name itself: the name's entry looked at once more. As
  // it was (nothing there still, or the same file with the same mode, owner and links), what the
  // look found stands; else, and for every other way, the whole look again.
  if (looked.error != 0 || looked.way != Way::Replace || looked.followed || looked.name.empty()) {
    return CreateAt(LookAt(looked.name));
  }
  struct stat now = {};
  const int missing = ::lstat(looked.path.c_str(), &now) == 0 ? 0 : errno;
  const bool same = looked.exists
                        ? missing == 0 && now.st_dev == looked.st.st_dev &&
                              now.st_ino == looked.st.st_ino && now.st_mode == looked.st.st_mode &&
                              now.st_nlink == looked.st.st_nlink &&
                              now.st_uid == looked.st.st_uid && now.st_gid == looked.st.st_gid
                        : missing == ENOENT;
  return CreateAt(same ? looked : LookAt(looked.name));
}

bool TextFile::CreateAt(const OutputTarget& target) {
  Abandon();
  name_ = target.name;
  path_ = target.path;
  failed_ = false;
  hold_ = false;
  replacing_ = false;
  used_ = 0;
  held_.clear();
  if (target.error != 0) {
    Fail(target.error, IoAction::kCreate);
    return false;
  }
  switch (target.way) {
    case Way::Descriptor:
      // Written through as it stands: appended where it appends, at its position otherwise.
      way_ = Way::Descriptor;
      fd_ = target.descriptor;
      hold_ = isatty(fd_) == 1;
      return true;
    case Way::Direct: {
      // A FIFO, device or socket. Opening without blocking makes a FIFO that nobody reads fail
      // now rather than hang the run with the picture on the screen.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        Fail(errno == ENXIO && S_ISFIFO(target.st.st_mode) ? kErrNoReader : errno,
             IoAction::kCreate);
        return false;
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      way_ = Way::Direct;
      hold_ = isatty(fd) == 1;  // a terminal gets the text once the picture has gone
      fd_ = fd;
      return true;
    }
    case Way::InPlace: {
      // Read as well: the old bytes are read back before the text goes over them.
      const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) {
        Fail(errno, IoAction::kCreate);
        return false;
      }
      way_ = Way::InPlace;
      hold_ = true;
      fd_ = fd;
      return true;
    }
    case Way::Replace:
      break;
  }
  return OpenReplacement(path_, target.exists ? &target.st : nullptr);
}

bool OutputTarget::IsTerminal() const {
  if (way == Way::Descriptor) return isatty(descriptor) == 1;
  if (!exists || !S_ISCHR(st.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = isatty(fd) == 1;
  ::close(fd);
  return terminal;
}

OutputTarget TextFile::LookAt(std::string_view name) {
  OutputTarget t;
  t.name = std::string(name);
  if (t.name.empty()) {
    // The standard output; one that was closed at the start is closed.
    t.way = Way::Descriptor;
    t.descriptor = STDOUT_FILENO;
    t.exists = ::fstat(STDOUT_FILENO, &t.st) == 0;
    if (StandardDescriptorWasClosed(STDOUT_FILENO)) t.error = EBADF;
    return t;
  }
  int missing = 0;
  if (!FollowLinks(t.name, t.path, t.descriptor, t.error, t.followed, t.st, missing)) return t;
  const auto refuse = [&t](int error) {
    t.error = error;
    return t;
  };
  if (t.descriptor >= 0) {
    // Only one open for writing; a standard descriptor that was closed at the start is closed.
    t.way = Way::Descriptor;
    t.exists = ::fstat(t.descriptor, &t.st) == 0;
    const int flags = ::fcntl(t.descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || StandardDescriptorWasClosed(t.descriptor)) {
      return refuse(EBADF);
    }
    return t;
  }
  // The last look of the links' walk is what the name leads to: `st`, as a stat of the path finds
  // it, or why nothing is there.
  t.exists = missing == 0;
  const std::string folder = FolderOf(t.path);
  // What the file system allows for a name: the file's own, and the whole path. Every file system
  // takes a name of _POSIX_NAME_MAX (14) bytes: only a longer one is measured against its own.
  const size_t base = BaseOf(t.path).size();
  const long name_max =
      base > static_cast<size_t>(_POSIX_NAME_MAX) ? ::pathconf(folder.c_str(), _PC_NAME_MAX) : 0;
  if (t.path.size() >= PATH_MAX || (name_max > 0 && base > static_cast<size_t>(name_max))) {
    return refuse(ENAMETOOLONG);
  }
  if (!t.exists) {
    if (missing != ENOENT) return refuse(missing);
    // A new file: its temporary file is made in the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return refuse(errno);
    return t;
  }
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
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return refuse(errno);
  // In a folder with the sticky bit, only the file's owner, the folder's owner or one who acts as
  // any owner may put another file in its place.
  struct stat in = {};
  if (::stat(folder.c_str(), &in) == 0 && (in.st_mode & S_ISVTX) != 0 &&
      t.st.st_uid != ::geteuid() && in.st_uid != ::geteuid() && !ActsAsAnyOwner()) {
    return refuse(EPERM);
  }
  return t;
}

int TextFile::TryFolder(const OutputTarget& t) {
  if (t.error != 0 || t.way != Way::Replace || t.name.empty()) return t.error;
  // The test that creating the file will meet: its temporary file made beside it, and removed.
  const int unnamed = MakeUnnamed(t.path, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    return 0;
  }
  std::string temp;
  const int fd = MakeTemp(t.path, temp);
  if (fd < 0) return errno;
  RememberTemp(temp);
  ::close(fd);
  ::unlink(temp.c_str());
  ForgetTemp();
  return 0;
}

std::optional<FileIdentity> TextFile::TargetIdentity(std::string_view name) {
  // The identity alone: the links' walk, its last look kept, and nothing asked of the folder.
  struct stat st = {};
  int descriptor = STDOUT_FILENO;
  int missing = 0;
  if (!name.empty()) {
    std::string path;
    int error = 0;
    bool followed = false;
    if (!FollowLinks(std::string(name), path, descriptor, error, followed, st, missing)) {
      return std::nullopt;
    }
  }
  if (descriptor >= 0) missing = ::fstat(descriptor, &st) == 0 ? 0 : errno;
  if (missing != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool TextFile::OpenReplacement(const std::string& path, const struct stat* existing) {
  // The text goes into a file without a name where the file system makes one, else into a named
  // temporary file that a signal ending the run removes (which takes the ending signals' handlers).
  // A new file is made with the mode a new file gets (the umask, or the folder's default ACL); a
  // file that replaces another is given its mode and owner below.
  std::string temp;
  int fd = MakeUnnamed(path, existing == nullptr ? 0666 : 0600);
  if (fd < 0) {
    fd = MakeTemp(path, temp);
    if (fd < 0) {
      Fail(errno, IoAction::kCreate);
      return false;
    }
    RememberTemp(temp);
  }
  if (existing != nullptr) {
    // Owner and group as far as this user may give them; a refusal keeps the user's own.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    }
    // After the owner: a change of owner clears set-id bits.
    ::fchmod(fd, existing->st_mode & 07777);
    // After the mode: the access ACL carries the mode's bits as they were.
    CopyAttributes(path, fd);
  } else if (!temp.empty()) {
    // The named temporary file was made for its owner alone.
    ::fchmod(fd, 0666 & ~CurrentUmask());
  }
  way_ = Way::Replace;
  replacing_ = existing != nullptr;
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
  if (!failed_ && !WriteAll(fd_, buffer_, used_, 0, false, error)) Fail(error, IoAction::kWrite);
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

// A terminal: the whole text now, or once the text screen is back when the picture is up.
void TextFile::CloseHeld() {
  const int fd = std::exchange(fd_, -1);
  const bool owned = way_ == Way::Direct;
  if (failed_) {
    if (owned) ::close(fd);
    held_.clear();
    return;
  }
  if (TheMachine().mode == kMode13h) {
    // Written by the mode set that gives the text screen back.
    HoldForTextScreen(std::move(held_), name_.empty() ? std::string("standard output") : name_, fd,
                      owned);
  } else {
    int error = 0;
    if (!WriteAll(fd, held_.data(), held_.size(), 0, false, error)) Fail(error, IoAction::kWrite);
    if (owned && ::close(fd) != 0 && !failed_) Fail(errno, IoAction::kWrite);
  }
  held_.clear();
}

void TextFile::CloseReplacement() {
  // Synced before the rename only where an old file is at stake: a crash then leaves the old file
  // or the new one whole. A file made where nothing stood before is not synced.
  if (!failed_ && replacing_ && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno, IoAction::kWrite);
  if (temp_name_.empty()) {
    CloseUnnamed();
    return;
  }
  if (::close(fd_) != 0 && !failed_) Fail(errno, IoAction::kWrite);
  fd_ = -1;
  if (!failed_ && ::rename(temp_name_.c_str(), path_.c_str()) != 0) Fail(errno, IoAction::kReplace);
  if (failed_) ::unlink(temp_name_.c_str());
  ForgetTemp();
  temp_name_.clear();
}

// The file without a name where nothing stood: linked as the target itself. A link never goes
// over a name that is there, so the target is the whole text or not there at all, whenever a
// signal comes: nothing is held back. False (nothing linked) when the target is there now, or the
// link fails otherwise; errno tells which.
bool TextFile::LinkedAsTheTarget() {
  return ::linkat(AT_FDCWD, ThroughProc(fd_).c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) ==
         0;
}

// The file without a name: a new target is linked as itself. Over an old file (or one made there
// since the look) it is named beside the target and renamed over it with every signal held back,
// so that no signal finds the temporary name there; a failure leaves no name behind.
void TextFile::CloseUnnamed() {
  if (!failed_ && !replacing_) {
    if (LinkedAsTheTarget()) {
      // Written and closed are one: a close that fails takes the new name away again, if it
      // still leads to this file (another run may have put its own file there since).
      struct stat linked = {};
      const bool known = ::fstat(fd_, &linked) == 0;
      if (::close(fd_) != 0) {
        Fail(errno, IoAction::kWrite);
        struct stat now = {};
        if (known && ::lstat(path_.c_str(), &now) == 0 && now.st_dev == linked.st_dev &&
            now.st_ino == linked.st_ino) {
          ::unlink(path_.c_str());
        }
      }
      fd_ = -1;
      return;
    }
    if (errno != EEXIST) {
      Fail(errno, IoAction::kCreate);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  std::string temp;
  const bool named = !failed_ && NameUnnamed(fd_, path_, temp);
  if (!failed_ && !named) Fail(errno, IoAction::kCreate);
  if (::close(fd_) != 0 && !failed_) Fail(errno, IoAction::kWrite);
  fd_ = -1;
  if (!failed_ && ::rename(temp.c_str(), path_.c_str()) != 0) Fail(errno, IoAction::kReplace);
  if (failed_ && named) ::unlink(temp.c_str());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TextFile::CloseInPlace() {
  const int fd = std::exchange(fd_, -1);
  if (failed_) {
    ::close(fd);
    return;
  }
  // One writer at a time: another run writing this file in place waits here until this one has
  // closed it, so that the file holds one run's text whole. A file system without locks is
  // written all the same.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // The old bytes the text goes over, to put back if the text cannot be written whole; the rest
  // of the file is not touched until the text is there and synced.
  struct stat st = {};
  int error = 0;
  std::unique_ptr<char[]> backup;
  size_t kept = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else {
    kept = std::min(static_cast<size_t>(st.st_size), held_.size());
    backup = std::make_unique_for_overwrite<char[]>(kept);
    if (ReadAll(fd, backup.get(), kept, 0, error) < kept && error == 0) error = kErrFileEndsEarly;
  }
  if (error != 0) {
    ::close(fd);
    Fail(error, IoAction::kWrite);
    return;
  }
  const off_t old_size = st.st_size;
  const off_t new_size = static_cast<off_t>(held_.size());
  BeginInPlace({fd, backup.get(), kept, old_size, new_size});
  bool written = WriteAll(fd, held_.data(), held_.size(), 0, true, error);
  if (written && ::fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
    written = false;
  }
  if (written && old_size > new_size) {
    CuttingInPlace();
    if (::ftruncate(fd, new_size) != 0) {
      error = errno;
      written = false;
    }
  }
  if (!written) {
    // The blocks of the old bytes are still the file's: writing them back needs no new room.
    PutBackInPlace();
    Fail(error, IoAction::kWrite);
  }
  EndInPlace();
  if (::close(fd) != 0 && !failed_) Fail(errno, IoAction::kWrite);
  held_.clear();
}

bool TextFile::Close() {
  if (fd_ < 0) {
    Fail(kErrNotOpen, IoAction::kClose);
    return false;
  }
  if (!failed_) Flush();
  KeepDisplayCurrent();  // the last write may have waited (a FIFO, a slow device)
  if (hold_ && way_ != Way::InPlace) {
    CloseHeld();
    return !failed_;
  }
  switch (way_) {
    case Way::Descriptor:
      fd_ = -1;
      break;
    case Way::Replace:
      CloseReplacement();
      break;
    case Way::InPlace:
      CloseInPlace();
      break;
    case Way::Direct:
      if (::close(fd_) != 0 && !failed_) Fail(errno, IoAction::kWrite);
      fd_ = -1;
      break;
  }
  return !failed_;
}

void TextFile::Abandon() {
  if (fd_ < 0) return;
  if (way_ != Way::Descriptor) ::close(fd_);
  if (way_ == Way::Replace && !temp_name_.empty()) {
    ::unlink(temp_name_.c_str());
    temp_name_.clear();
    ForgetTemp();
  }
  fd_ = -1;
  used_ = 0;
  held_.clear();
}

}  // namespace platform
