#include "brakto/trim.h"

namespace brakto {

namespace {

// The first column of `row` from `from` to `to` (inclusive) that is not the background, or
// `to` + 1.
int32_t FirstDrawn(const uint8_t* row, int32_t from, int32_t to, uint8_t background) {
  while (from <= to && row[from] == background) ++from;
  return from;
}

// The last column of `row` from `to` down to `from` that is not the background, or `from` - 1.
int32_t LastDrawn(const uint8_t* row, int32_t from, int32_t to, uint8_t background) {
  while (to >= from && row[to] == background) --to;
  return to;
}

}  // namespace

uint8_t BackgroundOf(const converters::Pixels& pixels, const Box& within, int key) {
  if (key >= 0) return static_cast<uint8_t>(key);
  return pixels.Row(within.y1)[within.x1];
}

std::optional<Box> DrawingBox(const converters::Pixels& pixels, const Box& within,
                              uint8_t background) {
  // The top row that holds a drawn pixel, and in it the first and last drawn columns.
  int32_t top = within.y1;
  int32_t left = within.x2 + 1;
  for (; top <= within.y2; ++top) {
    left = FirstDrawn(pixels.Row(top), within.x1, within.x2, background);
    if (left <= within.x2) break;
  }
  if (top > within.y2) return std::nullopt;
  int32_t right = LastDrawn(pixels.Row(top), left, within.x2, background);
  // The bottom row likewise, from below; it exists, since the top one does.
  int32_t bottom = within.y2;
  while (bottom > top &&
         FirstDrawn(pixels.Row(bottom), within.x1, within.x2, background) > within.x2) {
    --bottom;
  }
  // Every row from the top to the bottom may widen the box: only the columns outside it are read.
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = pixels.Row(y);
    if (left > within.x1) left = FirstDrawn(row, within.x1, left - 1, background);
    if (right < within.x2) {
      const int32_t last = LastDrawn(row, right + 1, within.x2, background);
      if (last > right) right = last;
    }
  }
  return Box{left, top, right, bottom};
}

}  // namespace brakto
