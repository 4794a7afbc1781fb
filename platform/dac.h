// The VGA colour table (DAC) with its read and write positions, as ports 3C7h, 3C8h and 3C9h
// reach it.
#pragma once

#include <array>
#include <cstdint>

#include "platform/colour.h"

namespace platform {

struct Dac {
  std::array<Rgb6, 256> table{};
  uint8_t write_index = 0;      // entry that the next data write goes to
  uint8_t write_component = 0;  // 0 red, 1 green, 2 blue
  uint8_t read_index = 0;       // entry that the next data read comes from
  uint8_t read_component = 0;
  bool reading = false;  // the index set last was the read index

  void SetWriteIndex(uint8_t index) {
    write_index = index;
    write_component = 0;
    reading = false;
  }
  void SetReadIndex(uint8_t index) {
    read_index = index;
    read_component = 0;
    reading = true;
  }
  // One data write: red, green, blue in turn, 6 bits kept; after blue the next entry.
  void WriteData(uint8_t value);
  // One data read: red, green, blue in turn; after blue the next entry.
  uint8_t ReadData();
};

}  // namespace platform
