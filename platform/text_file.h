// The output targets: a text file written with CR LF line ends, which replaces its target only
// when it is complete, and what a name given as the output stands for. File names are used whole.
// Failures set the I/O error latch.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/binary_file.h"
#include "platform/iolatch.h"

namespace platform {

// What a name given as the output stands for, as one look found it: the file it leads to (links
// followed), whether something is there and what, the way Create would write it, or why it cannot.
// The output's check makes it once and hands it to Create, which looks again only at the name's
// own entry, for what may have changed since (see TextFile::Create).
struct OutputTarget {
  // How the text reaches the target.
  // Descriptor: one of the process's own descriptors (the standard output), never closed here.
  enum class Way { Descriptor, Replace, InPlace, Direct };

  std::string name;        // as given ("" the standard output)
  int error = 0;           // why Create would refuse it; 0 when it would not
  std::string path;        // the file written: the name with its links followed
  bool followed = false;   // a symbolic link or more led from the name to `path`
  bool exists = false;     // something is there: `st` is what
  struct stat st = {};     // links followed; for a descriptor, what it is open on
  Way way = Way::Replace;  // how Create writes it
  int descriptor = -1;     // Way::Descriptor: its number

  // The identity of what the name leads to, whatever name or link leads there: empty when nothing
  // is there yet.
  std::optional<FileIdentity> Identity() const {
    if (!exists) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
  }
  // Whether writing it writes to a terminal (the standard output or a named descriptor on one, a
  // terminal device).
  bool IsTerminal() const;
};

// A text file for writing. Text is collected in a buffer and written when it is full and when the
// file is closed; every line ends with CR LF. While the latch is set, writes do nothing.
//
// An existing file is never emptied or left half written, and no temporary file is left behind:
// - A name that is a symbolic link stands for the file it points to, resolved as the system
//   resolves it: one link at a time, at most 40; the link stays as it is.
// - A name of one of the process's open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is
//   that descriptor, written as the standard output is (an empty name): never opened anew.
// - A new file, or an existing file with one link, gets the text through a new temporary file of
//   a short name of fixed length in the target's folder, which replaces the target only after it
//   was written and closed without error. A replaced file keeps its mode, its owner and group as
//   far as the user may set them, and its extended attributes of the user's namespace and its
//   access ACL as far as the file system takes them. Only a file that replaces another is synced
//   to the disk before the rename; a file made where nothing stood before is not.
// - An existing file with more than one link keeps its links: the text is held in memory and
//   written over the file in place at Close, under an exclusive lock of the file (another run
//   writing it in place waits), then synced, and only then is the file cut to the text's length.
//   The old bytes that the text goes over are read back before (so the file must be readable
//   too): a write that fails (a full disk) puts them back, and so does a signal that ends the
//   process meanwhile. Only SIGKILL or a crash of the machine in that moment can leave such a
//   file half written.
// - A FIFO, device or socket is written directly, as the text comes, and never replaced. A FIFO
//   that nobody reads fails at Create (kErrNoReader) instead of waiting for a reader.
// On any failure, and when the file is abandoned (a break, a signal, an error elsewhere), the
// temporary file is removed and the target stays as it was.
//
// An empty name writes to the standard output; when that was closed at the start of the process,
// Create fails (EBADF), as it does for a named descriptor that is not open for writing. A target
// that is a terminal (the standard output, a named descriptor, a terminal device) gets the whole
// text at Close, below the dialogue; if the picture screen (mode 13h) is up then, the text is
// written once the mode set to text mode has given the text screen back (a write that fails there
// sets the latch: the file's name or "standard output", action "write").
//
// A move hands over the file being written with everything collected for it; the file moved from
// is closed. Assigning over a file that was not closed abandons it first, as the destructor does,
// so that `file = TextFile{}` starts afresh and leaves the target as it was.
class TextFile {
 public:
  static constexpr size_t kBufferSize = 32 * 1024;

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  ~TextFile();  // abandons a file that was not closed

  // Creates the file. Fails (latch set) when the folder does not exist, the name is a folder,
  // an existing file of that name may not be written, or the temporary file cannot be made.
  // Creating does not consult the latch.
  bool Create(std::string_view name);
  // Creates the file `looked` found, as Create(name) would. What the look found stands as long as
  // the name's own entry is as it was then (one lstat: nothing made, removed, moved over it, its
  // mode, owner or links changed); a name that led through links, a descriptor, a device, a file
  // with two names, or an entry that changed, is looked at again whole.
  bool Create(const OutputTarget& looked);
  // What Create would write for this name and how, without the latch; `error` says why Create
  // would refuse it. A FIFO's reader is only looked for by Create. An empty name, the standard
  // output, is refused only when it was closed at the start. No failure is recorded.
  static OutputTarget LookAt(std::string_view name);
  // For a file to be made through a temporary file: one made in its folder and removed again, so
  // that the folder's own rules (a full disk, the sticky bit, a read-only file system) answer now.
  // 0 when it was made, else why not; the target's own refusal where it has one.
  static int TryFolder(const OutputTarget& target);
  // The identity of what Create would write for this name, as LookAt(name).Identity() gives it,
  // with nothing asked of the folder: for the other files a run reads.
  static std::optional<FileIdentity> TargetIdentity(std::string_view name);
  void Write(std::string_view text) {
    // The common case inline: the text fits in the buffer.
    if (text.empty()) return;
    if (text.size() < kBufferSize - used_ && fd_ >= 0 && !failed_ && !IoLatched()) {
      std::memcpy(buffer_ + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    WriteThrough(text);
  }
  // For a writer that formats in place: room for `count` bytes at the end of the buffer, or
  // nullptr when the text has to go through Write (the buffer nearly full, the file not open or
  // failed, the latch set). Commit then takes the bytes actually written.
  char* Room(size_t count) {
    return count < kBufferSize - used_ && fd_ >= 0 && !failed_ && !IoLatched() ? buffer_ + used_
                                                                               : nullptr;
  }
  void Commit(size_t count) { used_ += count; }
  void WriteLn(std::string_view text = {});
  // Writes out the buffer and puts the file in place of the target. False (latch set) on any
  // failure, the target then untouched. Closing does not consult the latch, but a file with a
  // failed write is never put in place.
  bool Close();
  // Drops the temporary file; the target keeps what it held.
  void Abandon();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  using Way = OutputTarget::Way;

  bool CreateAt(const OutputTarget& target);
  void TakeFrom(TextFile& other) noexcept;
  void WriteThrough(std::string_view text);
  void Flush();
  void Fail(int error, IoAction action);
  bool OpenReplacement(const std::string& path, const struct stat* existing);
  void CloseReplacement();
  void CloseUnnamed();
  bool LinkedAsTheTarget();
  void CloseInPlace();
  void CloseHeld();

  int fd_ = -1;
  Way way_ = Way::Descriptor;
  bool hold_ = false;       // the text is collected in held_ and written at Close
  bool replacing_ = false;  // Way::Replace over an existing file: synced before the rename
  bool failed_ = false;
  std::string name_;       // as given, for messages
  std::string path_;       // the file written: the name with its links followed
  std::string temp_name_;  // the named temporary file; empty for a file without a name
  std::string held_;
  char buffer_[kBufferSize];  // no initialiser: only the first used_ bytes are ever looked at
  size_t used_ = 0;
};

// What the file layer keeps for a run beside its file objects, forgotten: the temporary file a
// signal removes, the old bytes an in-place write goes over, the text held for a terminal until
// the text screen is back (dropped). Part of StartFreshRun.
void ResetFileLayer();

}  // namespace platform
