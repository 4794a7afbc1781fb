// One load of the picture named by the only argument into the off-screen surface, as the
// converters' load makes it, for a test that watches the load from outside (its system calls).
// Exits 0 when nothing failed, 1 when the load latched a failure, 2 on a wrong call.
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "vgaunit/vgaunit.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::StartFreshRun();
  vgaunit::StartRun();
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  vgaunit::ShowPcx(argv[1], false);
  return platform::IoLatched() ? 1 : 0;
}
