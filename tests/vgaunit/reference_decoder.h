// A plain, step-by-step model of the line decoder and its byte reader over a file held in
// memory, written for clarity and not for speed: one byte at a time, a line buffer big enough for
// any line. The library's decoder must give the same lines, carry-over and reader state.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vgaunit_test {

struct ReferenceDecoder {
  std::vector<uint8_t> file;
  bool open = true;       // a rejected header closes the file: no block read delivers anything
  size_t position = 128;  // where the palette probe leaves the file
  std::array<uint8_t, 4097> block{};
  int next = 4096;
  uint8_t data = 0;
  int index = 0;
  long blocks = 0;  // block reads made, those that deliver nothing among them
  std::vector<uint8_t> line = std::vector<uint8_t>(32767 + 64, 0);

  void ReadByte() {
    if (next == 4096) {
      if (open && position < file.size()) {
        const size_t n = std::min<size_t>(4096, file.size() - position);
        std::copy_n(file.begin() + static_cast<long>(position), n, block.begin());
        position += n;
      }
      ++blocks;
      next = 0;
    }
    data = block[static_cast<size_t>(next++)];
  }

  // The file offset of the next byte handed out, as if each block read delivered a whole block.
  long Offset() const { return 128 + 4096 * (blocks - 1) + next; }

  void ReadLine(int bytes_per_line) {
    if (bytes_per_line <= 0) return;
    for (int i = 0; i < index; ++i) line[static_cast<size_t>(i)] = data;
    while (index < bytes_per_line) {
      ReadByte();
      if ((data & 0xC0) == 0xC0) {
        const int count = data & 0x3F;
        ReadByte();
        for (int i = 0; i < count; ++i) line[static_cast<size_t>(index + i)] = data;
        index += count;
      } else {
        line[static_cast<size_t>(index++)] = data;
      }
    }
    index -= bytes_per_line;
  }
};

}  // namespace vgaunit_test
