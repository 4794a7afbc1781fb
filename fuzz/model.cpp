#include "fuzz/model.h"

#include <algorithm>

#include "tests/vgaunit/reference_decoder.h"

namespace fuzz_model {

void Load(const uint8_t* file, size_t size, bool open, int bytes_per_line, int width, int rows,
          ModelLoad& out) {
  // One model for every input, set back to its start by assignment, which keeps the buffers it
  // has: nothing is allocated once the first input has been run.
  static const vgaunit_test::ReferenceDecoder kStart;
  static vgaunit_test::ReferenceDecoder model;
  model = kStart;
  model.file.assign(file, file + size);
  model.open = open;
  const int copied = std::min(width, static_cast<int>(platform::kSurfaceWidth));
  model.kept = static_cast<size_t>(std::max(copied, 0));  // what reaches the screen
  const auto last =
      static_cast<size_t>(std::clamp(rows, 0, static_cast<int>(platform::kSurfaceHeight)));
  for (size_t row = 0; row < last; ++row) {
    model.ReadLine(bytes_per_line);
    if (copied >= 1) {
      std::copy_n(model.line.begin(), copied, out.screen.begin() + row * platform::kSurfaceWidth);
    }
  }
  out.index = model.index;
  out.data = model.data;
  out.next = model.next;
  out.offset = model.Offset();
}

}  // namespace fuzz_model
