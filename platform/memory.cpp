/*
 * Copies bytes within the emulated memory: one block move when neither range wraps, otherwise byte
 * by byte through Read and Write.
 */
#include "platform/memory.h"

#include <cstring>

namespace platform {

void Memory::Copy(uint16_t dst_segment, uint16_t dst_offset, uint16_t src_segment,
                  uint16_t src_offset, uint32_t count) {
  // Offset 0xFFFF with count 2 gives 0x10001: the second byte belongs at offset 0.
  const bool dst_fits = static_cast<uint32_t>(dst_offset) + count <= 0x10000u;
  const bool src_fits = static_cast<uint32_t>(src_offset) + count <= 0x10000u;
  const uint32_t dst = Linear(dst_segment, dst_offset);
  const uint32_t src = Linear(src_segment, src_offset);
  if (dst_fits && src_fits && dst + count <= kMemorySize && src + count <= kMemorySize) {
    if (InFrameBuffer(dst, count)) frame_buffer_written = true;
    // A count of 0 at address 0 would wrap in MarkWritten and mark all 16 blocks.
    if (count > 0) MarkWritten(dst, count);
    std::memmove(bytes.data() + dst, bytes.data() + src, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    Write(dst_segment, static_cast<uint16_t>(dst_offset + i),
          Read(src_segment, static_cast<uint16_t>(src_offset + i)));
  }
}

}  // namespace platform
