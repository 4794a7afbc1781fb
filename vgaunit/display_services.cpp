// The display services: mode set, the retrace wait, the colour table and the target surface.
// Every access to the adapter goes through the BIOS or the ports, in the order given here.
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "vgaunit/vgaunit.h"

namespace vgaunit {

using platform::Port;

void VideoMode(uint8_t Mode) {
  platform::Registers regs;
  regs.ax = Mode;  // AH = 00h: set mode; AL = the mode
  platform::Int10(regs);
}

void WaitVbl() {
  // Returns as soon as retrace is active; no time-out.
  while ((platform::PortIn(Port::InputStatus1) & platform::kRetraceBit) == 0) {
  }
}

void GetColor(uint8_t Color, uint8_t& R, uint8_t& G, uint8_t& B) {
  platform::PortOut(Port::DacReadIndex, Color);
  R = platform::PortIn(Port::DacData);
  G = platform::PortIn(Port::DacData);
  B = platform::PortIn(Port::DacData);
}

void ShowPCXPalette(uint8_t Min, uint8_t Max) {
  WaitVbl();  // once, also for an empty range
  if (Min > Max) return;
  uint8_t Teller1 = Min;
  for (;;) {
    // The write index before every entry; the table's own advance is not relied on.
    platform::PortOut(Port::DacWriteIndex, Teller1);
    platform::PortOut(Port::DacData, unit.Palette256[Teller1][Red] >> 2);
    platform::PortOut(Port::DacData, unit.Palette256[Teller1][Green] >> 2);
    platform::PortOut(Port::DacData, unit.Palette256[Teller1][Blue] >> 2);
    if (Teller1 == Max) break;
    ++Teller1;
  }
}

uint8_t* TargetSurface() {
  return platform::TheMachine().memory.Segment(static_cast<uint16_t>(unit.ScreenAddr & 0xFFFF));
}

}  // namespace vgaunit
