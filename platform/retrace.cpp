/*
 * Tells retrace from where a nanosecond reading falls within its frame; SkipToRetrace moves later
 * readings forward through `skipped`.
 */
#include "platform/retrace.h"

#include <chrono>

namespace platform {

uint64_t FrameClock::Now() const {
  if (now) return now();
  if (steady) return skipped + steady();
  return skipped + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
}

void FrameClock::SkipToRetrace() {
  if (now) return;
  const uint64_t t = Now();
  const uint64_t into_frame = t % kFrameNanos;
  const uint64_t retrace_starts = kFrameNanos - kRetraceNanos;
  // 4,000,000 ns into a frame, 10,222,081 are added to reach 14,222,081; a reading already in
  // retrace adds nothing.
  if (into_frame < retrace_starts) skipped += retrace_starts - into_frame;
}

bool FrameClock::InRetrace() const {
  return Now() % kFrameNanos >= kFrameNanos - kRetraceNanos;
}

}  // namespace platform
