// The step-by-step model's load of a whole picture, for the fuzz targets. It is built
// without the fuzzer's instrumentation: the model is the oracle, its branches are no coverage
// worth steering by, and uninstrumented it costs a small part of what the load under test costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace fuzz_model {

struct ModelLoad {
  std::array<uint8_t, platform::kSurfaceBytes> screen{};  // from a zeroed surface
  int index = 0;                                          // the reader's state after the last line
  uint8_t data = 0;
  int next = 0;
  long offset = 0;  // the file offset of the next byte the reader hands out
};

// Decodes `rows` lines (at most 200) of `bytes_per_line` from `file` (`open`: the header was
// accepted, so block reads deliver the file's bytes) and copies the first `width` bytes of each
// line (none when `width` < 1, at most 320) into its row, as the loader does.
void Load(const uint8_t* file, size_t size, bool open, int bytes_per_line, int width, int rows,
          ModelLoad& out);

}  // namespace fuzz_model
