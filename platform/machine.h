// The emulated real-mode machine: its memory, the VGA adapter's colour table, the video mode and
// the frame clock. One instance lives for the run; a test starts a fresh run with StartFreshRun().
// Everything a display needs to show the screen is readable here: Mode(), the frame buffer at
// $A000 and the colour table.
#pragma once

#include <cstdint>

#include "platform/dac.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/retrace.h"

namespace platform {

// A display attached to the adapter (a window, the terminal). The platform tells it of mode sets
// and gives it a chance to refresh from every operation a program may wait in; it reads the
// machine's state itself.
class Display {
 public:
  virtual ~Display() = default;
  // Called by a mode set to `mode` while mode 13h is up, before the set changes anything: the
  // frame buffer and the colour table still hold the last picture drawn.
  virtual void BeforeModeSet(uint8_t /*mode*/) {}
  // Called by a mode set once the adapter is in `mode`.
  virtual void OnModeSet(uint8_t mode) = 0;
  // Called often; shows the frame buffer through the colour table when a frame is due.
  virtual void Refresh() = 0;
};

struct Machine {
  Memory memory;
  Dac dac;
  uint8_t mode = 0x03;  // a DOS machine starts in 80 x 25 colour text
  FrameClock clock;
  PortLog port_log;
  Display* display = nullptr;
  // Told when a mode set gives back the 80 x 25 text screen, after the display has left the
  // picture: text held back while the picture was up can be written now.
  void (*text_screen_back)() = nullptr;
};

// The run's machine.
Machine& TheMachine();
// A fresh machine, as the defaults above make it: memory all zero, colour table all zero, text
// mode, the real clock, no log, no display. Part of StartFreshRun.
void ResetMachine();

// Gives an attached display its chance to refresh. Called by the platform's own operations (ports,
// BIOS, console, files, waits), never by the programs.
void KeepDisplayCurrent();

}  // namespace platform
