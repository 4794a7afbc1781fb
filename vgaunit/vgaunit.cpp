// The library's state for a run, and the start of a run.
#include "vgaunit/vgaunit.h"

#include "platform/reset_in_place.h"

namespace vgaunit {

VgaUnitState unit;

void StartRun() {
  platform::ResetInPlace(unit);
}

}  // namespace vgaunit
