#include "platform/machine.h"

#include <algorithm>
#include <cstddef>

#include "platform/display_device.h"
#include "platform/reset_in_place.h"

namespace platform {

namespace {
Machine the_machine;
}  // namespace

Machine& TheMachine() {
  return the_machine;
}

// Made anew in place: every field takes its default and the memory is zero-filled where it may have
// been written (its blocks untouched keep their zeros: the bytes have no initialiser, so building
// the machine again leaves them as they are); its 1 MiB never passes through a temporary on the
// stack.
void ResetMachine() {
  const uint16_t written = the_machine.memory.written_blocks;
  ResetInPlace(the_machine);
  // The blocks never written since the last fresh machine (or the program's start) are zero.
  constexpr size_t kBlock = 0x10000;
  for (size_t block = 0; block < kMemorySize / kBlock; ++block) {
    if ((written >> block & 1u) != 0) {
      std::fill_n(the_machine.memory.bytes.begin() + static_cast<ptrdiff_t>(block * kBlock), kBlock,
                  uint8_t{0});
    }
  }
}

void KeepDisplayCurrent() {
  if (the_machine.display != nullptr) the_machine.display->Refresh();
}

}  // namespace platform
