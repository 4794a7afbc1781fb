#include "fuzz/model.h"

#include <algorithm>

#include "tests/vgaunit/reference_decoder.h"

namespace fuzz_model {

void Load(const uint8_t* file, size_t size, bool open, int bytes_per_line, int width,
          ModelLoad& out) {
  vgaunit_test::ReferenceDecoder model;
  model.file.assign(file, file + size);
  model.open = open;
  const int copied = std::min(width, static_cast<int>(platform::kSurfaceWidth));
  for (size_t row = 0; row < platform::kSurfaceHeight; ++row) {
    model.ReadLine(bytes_per_line);
    if (copied >= 1) {
      std::copy_n(model.line.begin(), copied, out.screen.begin() + row * platform::kSurfaceWidth);
    }
  }
  out.index = model.index;
  out.data = model.data;
  out.next = model.next;
}

}  // namespace fuzz_model
