// The I/O ports of the machine, dispatched in one place; each access goes into the port log
// (port_log.h) while a test has it switched on.
#pragma once

#include <cstdint>

#include "platform/port_log.h"

namespace platform {

enum class Port : uint16_t {
  DacReadIndex = 0x3C7,
  DacWriteIndex = 0x3C8,
  DacData = 0x3C9,
  InputStatus1 = 0x3DA,
};

constexpr uint8_t kRetraceBit = 0x08;  // bit 3 of input status 1

// IN AL, DX: reads one byte from a port. Ports the machine does not have read as $FF.
uint8_t PortIn(uint16_t port);
// OUT DX, AL: writes one byte to a port. Writes to ports the machine does not have vanish.
void PortOut(uint16_t port, uint8_t value);

inline uint8_t PortIn(Port port) {
  return PortIn(static_cast<uint16_t>(port));
}
inline void PortOut(Port port, uint8_t value) {
  PortOut(static_cast<uint16_t>(port), value);
}

}  // namespace platform
