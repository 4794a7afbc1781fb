// The VGA's frame clock: 70 frames a second, vertical retrace active for a short interval at the
// end of each frame. The clock's time source can be replaced, so a test can put the machine inside
// or outside retrace. On the real steady clock it can also be moved on to the next retrace at once,
// for runs that nobody watches: nothing is gained by waiting for a retrace no one sees.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

constexpr uint64_t kFrameNanos = 1'000'000'000ull / 70;  // one refresh at 70 Hz
// Retrace lasts two of the 449 scan lines of a 70 Hz frame.
constexpr uint64_t kRetraceNanos = kFrameNanos * 2 / 449;

struct FrameClock {
  // Nanoseconds on a monotonic clock; empty means the real steady clock.
  std::function<uint64_t()> now;
  // The steady clock's reading under `now` when that is empty; empty means std::chrono's. A test
  // replaces it to run the real clock's rules, skipping included, on a time it moves by hand.
  std::function<uint64_t()> steady;
  // Added to the real steady clock: the time skipped by SkipToRetrace. Never added to a replaced
  // time source, whose readings are used as given.
  uint64_t skipped = 0;

  uint64_t Now() const;
  // On the real steady clock and outside retrace: moves the clock on to the start of the next
  // retrace, so that the next look finds it there. Nothing on a replaced time source.
  void SkipToRetrace();
  // Whether the display is in vertical retrace at this moment.
  bool InRetrace() const;
  // The frame number at this moment: it goes up by one every 1/70 s.
  uint64_t Frame() const { return Now() / kFrameNanos; }
};

}  // namespace platform
