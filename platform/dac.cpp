/*
 * Moves colours into and out of the table one component per call, with separate positions for
 * writing and reading.
 */
#include "platform/dac.h"

namespace platform {

namespace {
uint8_t& Component(Rgb6& c, uint8_t which) {
  switch (which) {
    case 0:
      return c.r;
    case 1:
      return c.g;
    default:
      return c.b;
  }
}
}  // namespace

void Dac::WriteData(uint8_t value) {
  // The top two bits are dropped, not scaled: 0xFF is stored as 63, 0x40 as 0.
  Component(table[write_index], write_component) = value & 0x3F;
  if (++write_component == 3) {
    write_component = 0;
    ++write_index;  // wraps after 255
  }
}

uint8_t Dac::ReadData() {
  const uint8_t value = Component(table[read_index], read_component);
  if (++read_component == 3) {
    read_component = 0;
    ++read_index;
  }
  return value;
}

}  // namespace platform
