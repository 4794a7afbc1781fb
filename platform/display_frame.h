// What a display last showed, and whether the next frame is due: a display presents at most once a
// frame of the 70 Hz clock, and only when the frame buffer or the colour table has changed since.
// And what every display that a person watches does at a mode set that replaces the picture.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/colour.h"
#include "platform/display_device.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace platform {

struct ShownFrame {
  uint64_t frame = ~uint64_t{0};  // the clock frame of the last look; none yet
  bool valid = false;             // pixels and palette hold what is on show
  uint64_t shown_at = 0;          // the clock's time when they were shown
  std::array<uint8_t, kSurfaceBytes> pixels{};
  std::array<Rgb6, 256> palette{};

  // True once per clock frame: the first call in a new frame.
  bool Due(const Machine& m) {
    const uint64_t now = m.clock.Frame();
    if (now == frame) return false;
    frame = now;
    return true;
  }

  // Whether the adapter holds something else than what is on show.
  bool Differs(const Machine& m) const {
    return !valid || palette != m.dac.table ||
           std::memcmp(pixels.data(), m.memory.Segment(kFrameBufferSegment), kSurfaceBytes) != 0;
  }

  // Notes the adapter's frame buffer and colour table as shown.
  void Take(const Machine& m) {
    std::memcpy(pixels.data(), m.memory.Segment(kFrameBufferSegment), kSurfaceBytes);
    palette = m.dac.table;
    valid = true;
    shown_at = m.clock.Now();
  }

  void Forget() { valid = false; }
};

// How long the last picture stays before a mode set away from mode 13h takes it away.
constexpr uint64_t kPictureHoldNanos = 1'000'000'000ull;

// A display that shows mode 13h to a person. At every mode set while the picture is up, the frame
// drawn last is presented first, however little of its frame has passed, so no picture is lost
// to the mode set. A mode set away from mode 13h then holds the picture until
// kPictureHoldNanos have passed since the last change was presented (the picture as it was when
// the program set the mode; a picture that has stood unchanged long enough goes at once). The
// display is kept current meanwhile, so a window answers its events, and a break request (Ctrl-C,
// the window closed) ends the hold early; the break itself is left for the console to take.
// Time is the frame clock's, so a test's time source decides the hold.
class PictureDisplay : public DisplayDevice {
 public:
  void BeforeModeSet(uint8_t mode) final;

 protected:
  // Presents the frame buffer through the colour table now if they differ from what is on show;
  // nothing when the display cannot show anything.
  virtual void ShowPending() = 0;
  // The clock's time at which the picture on show was presented; false when nothing is on show.
  virtual bool ShownAt(uint64_t& at) const = 0;
};

}  // namespace platform
