// A picture file read as raw bytes, with a record unit of one byte, and the identity of a file
// whatever name leads to it. File names are used whole. Failures set the I/O error latch.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/iolatch.h"

namespace platform {

// The file a name or link led to, whatever name it was: its device and inode.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened for reading as raw bytes. Every operation on a file that is not open reads
// nothing, changes nothing and fails; its size reads as 0. None of them consults the latch.
//
// A move hands over the descriptor, the position and the read-ahead; the file moved from is
// closed. Assigning over an open file closes it first (not counted as an operation), so that
// `file = BinaryFile{}` starts afresh.
class BinaryFile {
 public:
  BinaryFile() = default;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  BinaryFile(BinaryFile&& other) noexcept;
  BinaryFile& operator=(BinaryFile&& other) noexcept;
  ~BinaryFile();

  // Opens an existing file for reading, at position 0. An empty name, a missing file, a folder,
  // anything that is not a regular file (a FIFO, a device, a socket: kErrNotAFile) or a file that
  // may not be read fails at once, without waiting for a writer, and the file stays closed.
  void Open(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  // The open file's device and inode, which name it whatever name or link led to it. False (and
  // no failure recorded) when the file is not open.
  bool Identity(dev_t& device, ino_t& inode) const;
  int64_t Size();
  // The size the file had when it was opened, from the open's own look at it: no system call, no
  // failure. 0 when it is not open.
  int64_t SizeAtOpen() const { return fd_ >= 0 ? static_cast<int64_t>(opened_.st_size) : 0; }
  // Whether `name`, the name it was opened by, still leads to this open file as it was when it was
  // opened: the same device and inode, size, modification time and change time. False when it is
  // not open or was opened by another name.
  bool UnchangedSinceOpen(std::string_view name) const;
  // Back to position 0, with no failure recorded, keeping what was read ahead: the same file read
  // again from its start.
  void Rewind();
  // Moves to an absolute position. A position before the start is kept: reads there deliver
  // nothing.
  void Seek(int64_t position);
  // Reads exactly `count` bytes. Fewer is a failed operation; the bytes of `target` that the read
  // did not reach keep their values. Returns the number delivered.
  size_t ReadExact(void* target, size_t count);
  // Reads up to `count` bytes; fewer, or none, at the end of the file is no failure.
  size_t BlockRead(void* target, size_t count);
  void Close();
  // The most bytes one read-ahead takes (at most kReadAheadSize, the default): a reader that needs
  // only a few bytes of a file (a palette: its header and its trailer) reads only those. Kept by
  // Open and Close.
  void SetReadAhead(size_t bytes) { read_ahead_ = bytes < kReadAheadSize ? bytes : kReadAheadSize; }
  size_t ReadAhead() const { return read_ahead_; }
  static constexpr size_t kReadAheadSize = 65536;
  static constexpr size_t kTailSize = 1024;
  // The first failure of an operation on this file since it was last opened (an errno value or a
  // kErr reason), an exact read that met the file's end not counted: that is what a short file
  // gives, and the count delivered tells it. 0 when there was none.
  int FirstFailure() const { return first_failure_; }

 private:
  void Fail(int error, IoAction action);
  void TakeFrom(BinaryFile& other) noexcept;

  int fd_ = -1;
  int64_t position_ = 0;
  int first_failure_ = 0;
  std::string name_;
  struct stat opened_ = {};  // the file as it was when it was opened
  // Read-ahead: bytes [ahead_start_, ahead_start_ + ahead_size_) of the open file, read with one
  // system call of at most read_ahead_ bytes, and no further than the file's end as it was opened;
  // reads inside it are served from here. The tail: the file's last kTailSize bytes (as it was
  // opened), read with one system call by the first small read that lies wholly among them and the
  // read-ahead does not hold (a palette trailer), while the read-ahead is cut short: the start and
  // the end of a file are then each read once. Both emptied by every open and close. No
  // initialiser: only the bytes a read put there are ever looked at.
  std::array<uint8_t, kReadAheadSize> ahead_;
  int64_t ahead_start_ = 0;
  size_t ahead_size_ = 0;
  size_t read_ahead_ = kReadAheadSize;
  std::array<uint8_t, kTailSize> tail_;
  int64_t tail_start_ = 0;
  size_t tail_size_ = 0;
};

// Reads `size` bytes at `at`, or fewer at the file's end; `error` is set when a read fails. The one
// positioned read loop, for a picture file and for the old bytes a text file written in place
// goes over.
size_t ReadAll(int fd, void* target, size_t size, off_t at, int& error);

}  // namespace platform
