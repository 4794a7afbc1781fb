// What a display draws over the picture while a rectangle is picked (picker.h): frames and a
// cursor in screen pixels, and a status line. It is drawn over the presented frame, never into the
// emulated frame buffer: the picture beneath stays as the program put it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/picker.h"

namespace platform {

enum class FrameStyle : uint8_t {
  kPicking,  // the rectangle being picked: black or white, whichever stands out from beneath
  kPiece,    // a piece already there (given, or added): green, or purple over a green pixel
};

struct OverlayFrame {
  PickBox box;  // in screen pixels; a side beyond the screen is not drawn
  FrameStyle style = FrameStyle::kPicking;
  friend bool operator==(const OverlayFrame&, const OverlayFrame&) = default;
};

struct PickOverlay {
  std::vector<OverlayFrame> frames;
  bool cursor = false;  // the cursor's pixel outlined (the keys move it)
  int32_t cursor_x = 0;
  int32_t cursor_y = 0;
  std::string status;  // the coordinates and the keys: the window's title, the terminal's last row
  friend bool operator==(const PickOverlay&, const PickOverlay&) = default;
};

// The colour a frame of `style` takes over a pixel of colour `beneath`.
Rgb8 FrameColour(FrameStyle style, Rgb8 beneath);

// Draws `overlay` into a picture of `width` x `height` 32-bit pixels (0xAARRGGBB), `pitch` pixels
// a row, that shows the 320 x 200 screen scaled (a window's canvas): each frame one window pixel
// wide on the outermost window pixels of its box's pixels, the cursor's pixel outlined.
void DrawOverlay(uint32_t* pixels, int width, int height, int pitch, const PickOverlay& overlay);

}  // namespace platform
