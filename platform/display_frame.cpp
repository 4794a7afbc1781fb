#include "platform/display_frame.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/bios.h"
#include "platform/break_request.h"

namespace platform {

namespace {
// The longest real pause between two looks at the clock and the display during a hold: shorter
// than a frame, so a window's events are answered every frame.
constexpr uint64_t kHoldPollNanos = 10'000'000;
}  // namespace

void PictureDisplay::BeforeModeSet(uint8_t mode) {
  ShowPending();
  if (mode == kMode13h) return;
  uint64_t shown_at = 0;
  if (!ShownAt(shown_at)) return;
  const FrameClock& clock = TheMachine().clock;
  for (;;) {
    if (BreakRequested()) return;
    const uint64_t now = clock.Now();
    if (now >= shown_at + kPictureHoldNanos) return;
    Refresh();
    if (BreakRequested()) return;
    const uint64_t pause = std::min(shown_at + kPictureHoldNanos - now, kHoldPollNanos);
    std::this_thread::sleep_for(std::chrono::nanoseconds(pause));
  }
}

}  // namespace platform
