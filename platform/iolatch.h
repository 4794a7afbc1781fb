// The I/O error latch: the first failed file or console operation of a run is kept here, with the
// file it concerned and the reason. It stays set until a program clears it. While it is set,
// writes to text files and the console do nothing, and console reads deliver nothing; the
// operations on a picture file do not consult it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Reasons of our own, beside the system's errno values.
constexpr int kErrFileEndsEarly = -1;  // an exact read found the end of the file first
constexpr int kErrNotOpen = -2;        // an operation on a file that is not open
constexpr int kErrNoName = -3;         // an empty file name
constexpr int kErrNotAFile = -4;       // a FIFO, device or socket where a file is read
constexpr int kErrNoReader = -5;       // a FIFO given as the output that nobody reads

// What was tried when a file or console operation failed.
enum class IoAction : uint8_t {
  kNone,
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kSeek,
  kClose,
  kReplace
};

// "open", "create", "read", ...: the action in a word, for a message or a test's output.
const char* IoActionName(IoAction action);

struct IoFailure {
  int error = 0;                      // an errno value or one of the kErr values above
  std::string file;                   // the file's name as given ("" for the console)
  IoAction action = IoAction::kNone;  // what was tried
};

namespace detail {
extern bool io_latch_set;
}
inline bool IoLatched() {
  return detail::io_latch_set;
}
// The first failure since the latch was last cleared; empty when the latch is clear.
const IoFailure& IoLatchFailure();
// Sets the latch; when it is set already, the first failure is kept.
void SetIoLatch(int error, std::string_view file, IoAction action);
void ClearIoLatch();
// The reason in words a user understands, for example "No such file or directory".
std::string IoReasonText(int error);

}  // namespace platform
