// A pick on the attached display: the sheet shown in mode 13h (as much of it as the screen holds,
// scrolled as the picker says), the person's mouse and keys fed to a Picker (picker.h), and its
// frames, cursor and status drawn over the picture until the person accepts or cancels.
//
// The keys come from the window (while it shows the picture) and from the controlling terminal,
// which is taken into a key-at-a-time mode for the pick and given back as it was found when the
// pick ends, around a stop by job control (the terminal's stop key, Ctrl-Z as a rule, stops the
// run), and on every way out of the run. Ctrl-C (SIGINT) is a break request while the pick runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/colour.h"
#include "platform/picker.h"

namespace platform {

// The picture a person picks on: `width` x `height` indices, row after row `stride` apart, and
// the colours they stand for.
struct PickSheet {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  std::array<Rgb6, 256> colours{};
};

enum class PickEnd : uint8_t {
  kAccepted,   // Enter: `boxes` holds the rectangles picked
  kCancelled,  // Esc
  kBreak,      // Ctrl-C, or the window closed: the break request is left for the caller to take
  kNoDisplay,  // no window, nor a terminal that shows it and gives its keys: nothing shown
};

struct PickResult {
  PickEnd end = PickEnd::kNoDisplay;
  std::vector<PickBox> boxes;  // in the sheet's pixels
};

// Runs a pick of the rectangles of `sheet` that lie within `width` x `height` (what can be cut),
// with `shown` (pieces already there, in the sheet's pixels) drawn in the pieces' colour. The
// display attached to the run shows it; afterwards the display is detached (the window closed,
// the terminal's normal screen back) and the adapter is in text mode, so that the caller can
// attach a display again for what follows.
PickResult PickOnDisplay(const PickSheet& sheet, int32_t width, int32_t height,
                         const std::vector<PickBox>& shown);

}  // namespace platform
