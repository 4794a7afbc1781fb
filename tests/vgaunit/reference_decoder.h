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
  // Once a block read has delivered less than a whole block the data have ended, and the block
  // never changes again. The line's bytes at each such read, the last two of this line (-1: none
  // yet): when a read finds the same count as the one two reads before, two passes over the block
  // made nothing, and so will every later one (endless).
  bool ended = false;
  bool endless = false;
  int at_read[2] = {-1, -1};

  void ReadByte() {
    if (next == 4096) {
      size_t n = 0;
      if (open && position < file.size()) {
        n = std::min<size_t>(4096, file.size() - position);
        std::copy_n(file.begin() + static_cast<long>(position), n, block.begin());
        position += n;
      }
      if (n < 4096) ended = true;
      if (ended) {
        if (at_read[0] == index) endless = true;
        at_read[0] = at_read[1];
        at_read[1] = index;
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
    index = std::max(index, 0);  // below 0 only after an endless line
    at_read[0] = at_read[1] = -1;
    for (int i = 0; i < index; ++i) line[static_cast<size_t>(i)] = data;
    while (index < bytes_per_line && !endless) {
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
    for (int i = index; i < bytes_per_line; ++i) line[static_cast<size_t>(i)] = 0;  // endless
    index -= bytes_per_line;
  }
};

}  // namespace vgaunit_test
