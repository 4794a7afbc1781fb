#include "platform/machine.h"

#include <memory>

#include "platform/display_device.h"

namespace platform {

namespace {
Machine the_machine;
}  // namespace

Machine& TheMachine() {
  return the_machine;
}

// Made anew in place: every field takes its default and the memory is zero-filled; its 1 MiB
// never passes through a temporary on the stack.
void ResetMachine() {
  std::destroy_at(&the_machine);
  std::construct_at(&the_machine);
  the_machine.memory.bytes.fill(0);
}

void KeepDisplayCurrent() {
  if (the_machine.display != nullptr) the_machine.display->Refresh();
}

}  // namespace platform
