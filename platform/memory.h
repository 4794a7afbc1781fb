// The 1 MiB real-mode address space, addressed by segment and offset.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kMemorySize = 1u << 20;
constexpr uint16_t kFrameBufferSegment = 0xA000;  // the mode-13h frame buffer
constexpr uint16_t kOffscreenSegment = 0x6000;    // the off-screen surface
constexpr uint32_t kSurfaceWidth = 320;
constexpr uint32_t kSurfaceHeight = 200;
constexpr uint32_t kSurfaceBytes = kSurfaceWidth * kSurfaceHeight;  // 64000

// linear = segment * 16 + offset, kept within the 20-bit address space.
constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
  return ((static_cast<uint32_t>(segment) << 4) + offset) & (kMemorySize - 1);
}

struct Memory {
  // No initialiser: the machine lives in static storage, which is zero before the program starts,
  // and a fresh machine is zero-filled explicitly. Zeroing it again at start-up would touch every
  // page of the 1 MiB, a fifth of a quiet conversion's time.
  std::array<uint8_t, kMemorySize> bytes;
  // Whether the frame buffer may hold anything but zeros: set by every access that can write into
  // it (Write, Copy, the writable Segment), cleared by the mode set that clears it. Static storage
  // and a fresh machine are zero, so a mode set that finds it clear has nothing to clear, and the
  // frame buffer's pages are not touched until something draws there.
  bool frame_buffer_written = false;
  // Which 64 KiB blocks of the address space may hold anything but zeros (bit N: linear addresses
  // N * 65536 .. N * 65536 + 65535), set by the same accesses; a fresh machine zero-fills only
  // those (a conversion writes the surface's block and at most the frame buffer's, not 1 MiB).
  // Every write goes through Write, Copy or the writable Segment.
  uint16_t written_blocks = 0;

  uint8_t Read(uint16_t segment, uint16_t offset) const { return bytes[Linear(segment, offset)]; }
  void Write(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t at = Linear(segment, offset);
    if (InFrameBuffer(at, 1)) frame_buffer_written = true;
    MarkWritten(at, 1);
    bytes[at] = value;
  }
  // The start of a segment's first 64 KiB. Every segment below $F000 has all of its 65536
  // bytes inside the address space, so a caller may index 0..65535 from here.
  uint8_t* Segment(uint16_t segment) {
    const uint32_t at = Linear(segment, 0);
    if (InFrameBuffer(at, 0x10000)) frame_buffer_written = true;
    MarkWritten(at, 0x10000);
    return bytes.data() + at;
  }
  const uint8_t* Segment(uint16_t segment) const { return bytes.data() + Linear(segment, 0); }
  // Copies `count` bytes between two addresses, each byte's offset wrapping within its segment
  // as 16-bit offsets do.
  void Copy(uint16_t dst_segment, uint16_t dst_offset, uint16_t src_segment, uint16_t src_offset,
            uint32_t count);

  // Notes the blocks of `count` bytes from linear address `at` (up to the address space's end).
  void MarkWritten(uint32_t at, uint32_t count) {
    const uint32_t first = at >> 16;
    const uint32_t last = std::min(at + count - 1, kMemorySize - 1) >> 16;
    written_blocks |= static_cast<uint16_t>(((2u << last) - 1) & ~((1u << first) - 1));
  }
  // Whether `count` bytes from linear address `at` reach into the frame buffer.
  static constexpr bool InFrameBuffer(uint32_t at, uint32_t count) {
    constexpr uint32_t kStart = Linear(kFrameBufferSegment, 0);
    return at < kStart + kSurfaceBytes && at + count > kStart;
  }
};

}  // namespace platform
