// The emulated real-mode machine: its memory, the VGA adapter's colour table, the video mode and
// the frame clock. One instance lives for the run; a test starts a fresh run with StartFreshRun().
// Everything a display needs to show the screen is readable here: Mode(), the frame buffer at
// $A000 and the colour table.
#pragma once

#include <cstdint>

#include "platform/dac.h"
#include "platform/memory.h"
#include "platform/port_log.h"
#include "platform/retrace.h"

namespace platform {

class DisplayDevice;  // platform/display_device.h

// The video modes the adapter offers.
constexpr uint8_t kModeText = 0x03;  // 80 x 25 colour text
constexpr uint8_t kMode13h = 0x13;   // 320 x 200, 256 colours

struct Machine {
  Memory memory;
  Dac dac;
  uint8_t mode = kModeText;  // a DOS machine starts in text mode
  FrameClock clock;
  PortLog port_log;
  DisplayDevice* display = nullptr;
  // Told when a mode set gives back the 80 x 25 text screen, after the display has left the
  // picture: text held back while the picture was up can be written now.
  void (*text_screen_back)() = nullptr;
  // Writes out the text the console holds back while keys typed ahead are being taken: called
  // before anything else may show on the terminal (a mode set, a message on the standard error).
  void (*write_held_text)() = nullptr;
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
