/*
 * Keeps one flag that stays set until cleared.
 */
#include "platform/break_request.h"

#include <csignal>

namespace platform {

namespace {
// Volatile, so polling loops reread it.
volatile std::sig_atomic_t break_requested = 0;
}  // namespace

bool BreakRequested() {
  return break_requested != 0;
}
void RequestBreak() {
  break_requested = 1;
}
// Repeated requests before this count as one.
void ClearBreak() {
  break_requested = 0;
}

}  // namespace platform
