// One load of the picture named by the last argument into the off-screen surface, for a test that
// watches the load from outside (its system calls). With --probe-first, the look that judges a
// picture first, the file handed on to the load, as the converters load. Exits 0 when nothing
// failed, 1 when the load latched a failure, 2 on a wrong call.
#include <string_view>

#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "vgaunit/vgaunit.h"

int main(int argc, char** argv) {
  const bool probe_first = argc == 3 && std::string_view(argv[1]) == "--probe-first";
  if (argc != 2 && !probe_first) return 2;
  const char* const name = argv[argc - 1];
  platform::StartFreshRun();
  vgaunit::StartRun();
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  if (probe_first) vgaunit::ProbePictureToLoad(name, vgaunit::unit.BlockFile);
  vgaunit::ShowPcx(name, false);
  return platform::IoLatched() ? 1 : 0;
}
