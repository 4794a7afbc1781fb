/*
 * Keeps the first I/O failure until it is cleared. SetIoLatch stores the failure and raises both
 * the private flag and the one the header's inline IoLatched() reads, and ClearIoLatch lowers
 * both. The two functions that give words leave this state alone.
 */
#include "platform/iolatch.h"

#include <cstring>

namespace platform {

namespace detail {
bool io_latch_set = false;  // mirrors latch.set, for the inline test on every write
}

namespace {
struct Latch {
  bool set = false;
  IoFailure failure;
};
Latch latch;
}  // namespace

const IoFailure& IoLatchFailure() {
  // The reference is to the static record itself, so a later ClearIoLatch empties what the caller
  // is looking at.
  return latch.failure;
}

const char* IoActionName(IoAction action) {
  switch (action) {
    case IoAction::kNone:
      return "none";
    case IoAction::kOpen:
      return "open";
    case IoAction::kCreate:
      return "create";
    case IoAction::kRead:
      return "read";
    case IoAction::kWrite:
      return "write";
    case IoAction::kSize:
      return "size";
    case IoAction::kSeek:
      return "seek";
    case IoAction::kClose:
      return "close";
    case IoAction::kReplace:
      return "replace";
  }
  return "none";
}

void SetIoLatch(int error, std::string_view file, IoAction action) {
  if (latch.set) return;
  latch.set = true;
  detail::io_latch_set = true;
  // The name is copied, so the caller's view need not outlive the call.
  latch.failure = IoFailure{error, std::string(file), action};
}

void ClearIoLatch() {
  latch = Latch{};
  detail::io_latch_set = false;
}

std::string IoReasonText(int error) {
  switch (error) {
    case kErrFileEndsEarly:
      return "the file ends too early";
    case kErrNotOpen:
      return "the file is not open";
    case kErrNoName:
      return "no file name was given";
    case kErrNotAFile:
      return "it is not a regular file";
    case kErrNoReader:
      return "nothing reads from it";
    default:
      return std::strerror(error);
  }
}

}  // namespace platform
