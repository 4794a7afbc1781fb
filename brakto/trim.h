// Trimming a piece to its drawing: the smallest box that holds every pixel differing from the
// background. A pure function of the pixels, the rectangle looked at and the background's index.
#pragma once

#include <cstdint>
#include <optional>

#include "converters/conversion.h"

namespace brakto {

// A rectangle of the picture, its corners inclusive.
struct Box {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
};

// The background a piece is trimmed against: the key when there is one (`key` >= 0), else the
// index of the rectangle's own top-left pixel.
uint8_t BackgroundOf(const converters::Pixels& pixels, const Box& within, int key);

// The smallest box inside `within` (which lies inside `pixels`) that holds every pixel whose
// index is not `background`; nothing when every pixel of `within` is the background. The rows
// above the first drawn one and below the last are read whole, those between only outside the box
// found so far.
std::optional<Box> DrawingBox(const converters::Pixels& pixels, const Box& within,
                              uint8_t background);

}  // namespace brakto
