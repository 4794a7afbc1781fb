// The library's state for a run, and the start of a run.
#include "vgaunit/vgaunit.h"

namespace vgaunit {

VgaUnitState unit;

void StartRun() {
  unit = VgaUnitState{};
}

}  // namespace vgaunit
