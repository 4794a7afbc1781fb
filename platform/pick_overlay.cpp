/*
 * Draws thin frames over a picture already in the window's pixels. DrawOverlay takes the overlay's
 * frames in order and then the cursor; DrawFrame clips each box to the screen, scales it to window
 * pixels and plots its sides, and FrameColour picks each pixel's colour from the one beneath.
 */
#include "platform/pick_overlay.h"

#include <algorithm>

#include "platform/memory.h"

namespace platform {

namespace {

constexpr int kScreenWidth = static_cast<int>(kSurfaceWidth);
constexpr int kScreenHeight = static_cast<int>(kSurfaceHeight);

Rgb8 FromPixel(uint32_t p) {
  return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
}

uint32_t ToPixel(Rgb8 c) {
  return 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

// One window pixel of a frame, over what is drawn there.
void Plot(uint32_t* pixels, int width, int height, int pitch, int x, int y, FrameStyle style) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // The pitch counts pixels, not bytes, because the pointer steps by 32-bit values.
  uint32_t* const p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + x;
  *p = ToPixel(FrameColour(style, FromPixel(*p)));
}

// The frame of `box` (screen pixels) on the window's pixels.
void DrawFrame(uint32_t* pixels, int width, int height, int pitch, const PickBox& box,
               FrameStyle style) {
  // A box with x1 = -5 is clipped to 0 here; box.x1 then differs from on.x1, so no left side is
  // drawn.
  const PickBox on{std::max(box.x1, 0), std::max(box.y1, 0), std::min(box.x2, kScreenWidth - 1),
                   std::min(box.y2, kScreenHeight - 1)};
  if (on.x1 > on.x2 || on.y1 > on.y2) return;
  int32_t left = 0;
  int32_t unused = 0;
  int32_t right = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  ScreenToWindow(on.x1, width, kScreenWidth, left, unused);
  ScreenToWindow(on.x2, width, kScreenWidth, unused, right);
  ScreenToWindow(on.y1, height, kScreenHeight, top, unused);
  ScreenToWindow(on.y2, height, kScreenHeight, unused, bottom);
  if (right < left || bottom < top) return;
  // Each side only where the box ends on the screen.
  if (box.y1 == on.y1) {
    for (int x = left; x <= right; ++x) Plot(pixels, width, height, pitch, x, top, style);
  }
  // Plotting a row twice would undo it in the luma style: white turns black, then black turns
  // white.
  if (box.y2 == on.y2 && bottom != top) {
    for (int x = left; x <= right; ++x) Plot(pixels, width, height, pitch, x, bottom, style);
  }
  for (int y = top + 1; y < bottom; ++y) {
    if (box.x1 == on.x1) Plot(pixels, width, height, pitch, left, y, style);
    if (box.x2 == on.x2 && right != left) Plot(pixels, width, height, pitch, right, y, style);
  }
}

}  // namespace

Rgb8 FrameColour(FrameStyle style, Rgb8 beneath) {
  // The weights add up to 1000, so the result stays in 0..255; pure green gives 149.
  const int luma = (299 * beneath.r + 587 * beneath.g + 114 * beneath.b) / 1000;
  if (style == FrameStyle::kPiece) {
    return beneath.g >= 128 && beneath.r < 128 ? Rgb8{192, 0, 192} : Rgb8{0, 224, 0};
  }
  return luma >= 128 ? Rgb8{0, 0, 0} : Rgb8{255, 255, 255};
}

void DrawOverlay(uint32_t* pixels, int width, int height, int pitch, const PickOverlay& overlay) {
  for (const OverlayFrame& f : overlay.frames) {
    DrawFrame(pixels, width, height, pitch, f.box, f.style);
  }
  // Drawn last, so its colour is chosen against the frames too: over the green 0, 224, 0 the luma
  // is 131, which gives black.
  if (overlay.cursor) {
    DrawFrame(pixels, width, height, pitch,
              {overlay.cursor_x, overlay.cursor_y, overlay.cursor_x, overlay.cursor_y},
              FrameStyle::kPicking);
  }
}

}  // namespace platform
