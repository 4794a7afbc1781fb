#include "platform/retrace.h"

#include <chrono>

namespace platform {

uint64_t FrameClock::Now() const {
  if (now) return now();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

bool FrameClock::InRetrace() const { return Now() % kFrameNanos >= kFrameNanos - kRetraceNanos; }

}  // namespace platform
