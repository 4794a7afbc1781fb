// The library's state for a run, and the start of a run.
#include "vgaunit/vgaunit.h"

#include "platform/memory.h"

namespace vgaunit {

VgaUnitState unit;

namespace {

// The library's initialisation: the target surface is the visible screen.
void InitialiseLibrary() { unit.ScreenAddr = platform::kFrameBufferSegment; }

// Runs once at program start, before the program's own first statement.
const bool library_initialised = (InitialiseLibrary(), true);

}  // namespace

void StartRun() {
  unit.ScreenAddr = 0;
  unit.Palette256 = {};
  unit.BlockFile.Discard();
  unit.HeaderBytes = {};
  unit.Header = pcx_header{};
  unit.BlockData = {};
  unit.NextByte = 0;
  unit.Data = 0;
  unit.Index = 0;
  unit.PCXline = {};
  unit.PaletteFound = false;
  unit.BlockOffset = 0;
  unit.Load = LoadReport{};
  (void)library_initialised;
  InitialiseLibrary();
}

}  // namespace vgaunit
