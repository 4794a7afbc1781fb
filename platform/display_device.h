// What the adapter tells a display: the interface every display (a window, the terminal) offers,
// which the machine and its video BIOS call without knowing which display it is, and the kinds of
// display there are. The choice of one for a run is display.h's.
#pragma once

#include <cstdint>

namespace platform {

struct PickOverlay;  // pick_overlay.h

// A display attached to the adapter (a window, the terminal). The platform tells it of mode sets
// and gives it a chance to refresh from every operation a program may wait in; it reads the
// machine's state itself.
class DisplayDevice {
 public:
  virtual ~DisplayDevice() = default;
  // Called by a mode set to `mode` while mode 13h is up, before the set changes anything: the
  // frame buffer and the colour table still hold the last picture drawn.
  virtual void BeforeModeSet(uint8_t /*mode*/) {}
  // Called by a mode set once the adapter is in `mode`.
  virtual void OnModeSet(uint8_t mode) = 0;
  // Called often; shows the frame buffer through the colour table when a frame is due.
  virtual void Refresh() = 0;
  // While a rectangle is picked: what to draw over the picture from now on (copied), or null for
  // nothing. A display that cannot draw it ignores it.
  virtual void SetOverlay(const PickOverlay* /*overlay*/) {}
};

enum class DisplayKind { Headless, Window, Terminal };

}  // namespace platform
