// What a display last showed, and whether the next frame is due: a display presents at most once a
// frame of the 70 Hz clock, and only when the frame buffer or the colour table has changed since.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/colour.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace platform {

struct ShownFrame {
  uint64_t frame = ~uint64_t{0};  // the clock frame of the last look; none yet
  bool valid = false;             // pixels and palette hold what is on show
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
  }

  void Forget() { valid = false; }
};

}  // namespace platform
