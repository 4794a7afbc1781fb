// A plain, step-by-step model of the line decoder and its byte reader over a file held in
// memory, written for clarity and not for speed: one byte at a time, a line buffer big enough for
// any line. The library's decoder must give the same lines, carry-over and reader state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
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
  // The line's bytes that are looked at: none behind them is written. With fewer than the whole
  // buffer, the passes over the unchanging block that make only such bytes are skipped (below).
  size_t kept = 32767 + 64;
  // Once a block read has delivered less than a whole block the data have ended, and the block
  // never changes again. The line's bytes at each such read, the last two of this line (-1: none
  // yet): when a read finds the same count as the one two reads before, two passes over the block
  // made nothing, and so will every later one (endless).
  bool ended = false;
  bool endless = false;
  int at_read[2] = {-1, -1};
  // Behind the end of the data, for a read made for a code ([0]) and for a run's value ([1]): the
  // line's bytes and the block reads at the last such read in this line (-1: none yet), and what
  // the reader's cycle from one to the next gives (0 bytes: not seen yet).
  struct Reads {
    int index = -1;
    long blocks = 0;
  };
  struct Cycle {
    int bytes = 0;
    long blocks = 0;
  };
  Reads last_read[2];
  Cycle cycle[2];
  // A pass over the unchanging block, from either start (a block read made for a code: its codes
  // begin at the block's first byte; made for a run's value: at its second), goes through the same
  // codes every time and makes the same bytes. The first pass from each start is stepped and noted:
  // at each code's first byte, the line's bytes made since the pass began, and at last where it
  // ended (4096, or the run code at the last byte, whose value is the next pass's). From a code of
  // a noted pass on, a line whose bytes already lie behind `kept` goes at once to the last code
  // that begins before the line's end, or to the pass's end, and steps on from there. Only a model
  // that keeps less than the whole buffer notes and jumps; the plain one steps every code.
  struct Code {
    int16_t at = 0;    // where the code begins in the block
    int32_t made = 0;  // the line's bytes made by the pass before it
  };
  struct Pass {
    std::vector<Code> codes;  // in the block's order; its buffer kept when the model is reset
    bool whole = false;       // the codes noted to the pass's end
  };
  Pass passes[2];
  int pass = -1;        // the start of the pass the reader is in, behind the end of the data
  bool noting = false;  // that pass is being noted
  int pass_began = 0;   // the line's bytes where that pass began, counted from this line's start
  long jumps = 0;       // jumps made: the tests look that their lines take them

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

  // Writes `count` bytes of `value` from `at` on, as far as they are kept.
  void Put(int at, uint8_t value, int count) {
    const int end = std::min(at + count, static_cast<int>(kept));
    for (int i = at; i < end; ++i) line[static_cast<size_t>(i)] = value;
  }

  // Called before each block read of a line, `for_value` when it is for a run's value. Behind the
  // end of the data a block read delivers nothing and leaves the block as it is, so what follows
  // such a read depends only on whether it was made for a code or for a value, and on the line's
  // bytes (a run's count is the block's last byte), until the line ends. From one such read to the
  // next made for the same, the reader goes round a cycle that gives the line a number of bytes,
  // and from then on goes round it again and again, in any line. The cycles that end before the
  // line and make only bytes that nobody looks at are skipped: the reader is where it would be
  // after them, as many blocks read. The endless rule finds nothing in cycles that make bytes, and
  // the counts it holds lie below the line's bytes from here on.
  void SkipRepeatedCycles(bool for_value, int bytes_per_line) {
    if (!ended) return;
    const int kind = for_value ? 1 : 0;
    if (last_read[kind].index >= 0 && index > last_read[kind].index) {
      cycle[kind] = {index - last_read[kind].index, blocks - last_read[kind].blocks};
    }
    if (cycle[kind].bytes > 0 && static_cast<size_t>(index) >= kept) {
      const int cycles = (bytes_per_line - 1 - index) / cycle[kind].bytes;  // each ends before it
      index += cycles * cycle[kind].bytes;
      blocks += cycles * cycle[kind].blocks;
    }
    last_read[kind] = {index, blocks};
  }

  bool Skips() const { return kept < line.size(); }

  // The next byte, for a code or for a run's value. A block read behind the end of the data ends
  // the pass the reader was in and begins one from the start it is made for.
  void ReadFor(bool for_value, int bytes_per_line) {
    if (next != 4096) {
      ReadByte();
      return;
    }
    if (noting) {
      if (!for_value) passes[pass].codes.push_back({4096, index - pass_began});
      passes[pass].whole = true;
      noting = false;
    }
    SkipRepeatedCycles(for_value, bytes_per_line);
    ReadByte();
    if (!ended) return;
    pass = for_value ? 1 : 0;
    pass_began = index;
    noting = Skips() && !passes[pass].whole;
    if (noting) {
      passes[pass].codes.clear();
      if (!for_value) passes[pass].codes.push_back({0, 0});
    }
  }

  // At a code's first byte of a noted pass, behind `kept`: the reader and the line's bytes as they
  // are at the last code of the pass that begins before the line ends, or at the pass's end.
  void JumpWithinPass(int bytes_per_line) {
    const std::vector<Code>& codes = passes[pass].codes;
    const auto here = std::lower_bound(codes.begin(), codes.end(), next,
                                       [](const Code& c, int at) { return c.at < at; });
    if (here == codes.end() || here->at != next) return;        // not a code of this pass: step
    const int32_t end = here->made + (bytes_per_line - index);  // the line's end, in pass bytes
    const auto to = std::lower_bound(here, codes.end(), end,
                                     [](const Code& c, int32_t made) { return c.made < made; }) -
                    1;
    if (to == here) return;
    index += to->made - here->made;
    next = to->at;  // the code stepped next, or the block read at the pass's end, sets `data`
    ++jumps;
  }

  void ReadLine(int bytes_per_line) {
    if (bytes_per_line <= 0) return;
    index = std::max(index, 0);  // below 0 only after an endless line
    at_read[0] = at_read[1] = -1;
    last_read[0] = last_read[1] = Reads{};
    Put(0, data, index);
    while (index < bytes_per_line && !endless) {
      if (pass >= 0 && next != 4096) {
        if (noting) {
          passes[pass].codes.push_back({static_cast<int16_t>(next), index - pass_began});
        } else if (passes[pass].whole && static_cast<size_t>(index) >= kept) {
          JumpWithinPass(bytes_per_line);
        }
      }
      ReadFor(false, bytes_per_line);
      if ((data & 0xC0) == 0xC0) {
        const int count = data & 0x3F;
        ReadFor(true, bytes_per_line);
        Put(index, data, count);
        index += count;
      } else {
        if (static_cast<size_t>(index) < kept) line[static_cast<size_t>(index)] = data;
        ++index;
      }
    }
    Put(index, 0, bytes_per_line - index);  // endless
    index -= bytes_per_line;
    pass_began -= bytes_per_line;
  }
};

}  // namespace vgaunit_test
