#include "platform/ports.h"

#include "platform/machine.h"

namespace platform {

namespace {
void Log(bool write, uint16_t port, uint8_t value) {
  PortLog& log = TheMachine().port_log;
  if (log.enabled) log.accesses.push_back({write, port, value});
}
}  // namespace

uint8_t PortIn(uint16_t port) {
  Machine& m = TheMachine();
  uint8_t value = 0xFF;
  switch (static_cast<Port>(port)) {
    case Port::DacData:
      value = m.dac.ReadData();
      break;
    case Port::InputStatus1:
      // A program polls this port while it waits for retrace: the display refreshes meanwhile.
      // With no display nobody sees the retrace, and the wait for it would only hold the run
      // back: the clock goes straight to the next one.
      KeepDisplayCurrent();
      if (m.display == nullptr) m.clock.SkipToRetrace();
      value = m.clock.InRetrace() ? kRetraceBit : 0;
      break;
    case Port::DacReadIndex:  // the DAC state: 3 after a read index was set, 0 after a write index
      value = m.dac.reading ? 0x03 : 0x00;
      break;
    case Port::DacWriteIndex:
      value = m.dac.write_index;
      break;
  }
  Log(false, port, value);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  Machine& m = TheMachine();
  switch (static_cast<Port>(port)) {
    case Port::DacReadIndex:
      m.dac.SetReadIndex(value);
      break;
    case Port::DacWriteIndex:
      m.dac.SetWriteIndex(value);
      break;
    case Port::DacData:
      m.dac.WriteData(value);
      break;
    case Port::InputStatus1:
      break;
  }
  Log(true, port, value);
}

}  // namespace platform
