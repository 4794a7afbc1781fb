#include "platform/display.h"
#include "platform/machine.h"

namespace platform {

namespace {
Machine the_machine;
}  // namespace

Machine& TheMachine() { return the_machine; }

void ResetMachine() {
  Machine& m = the_machine;
  m.memory.bytes.fill(0);
  m.dac = Dac{};
  m.mode = kModeText;
  m.clock = FrameClock{};
  m.port_log = PortLog{};
  m.display = nullptr;
  m.text_screen_back = nullptr;
}

void KeepDisplayCurrent() {
  if (the_machine.display != nullptr) the_machine.display->Refresh();
}

}  // namespace platform
