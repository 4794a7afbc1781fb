// The picture the window probe draws, known to the tests that look at it: blocks of 40 x 40
// pixels in 24 colours on a background of colour 0, with a line one pixel high and a column one
// pixel wide to show that no row or column is lost in the scaling.
#pragma once

#include <cstdint>
#include <string>

#include "platform/colour.h"

namespace probe {

constexpr int kLeft = 40;
constexpr int kTop = 20;
constexpr int kBlock = 40;
constexpr int kBlockCols = 6;
constexpr int kBlockRows = 4;
constexpr int kLineRow = 190;        // colour 30, columns 10..309
constexpr int kLineColumn = 5;       // colour 31, every row
constexpr int kRecolouredEntry = 3;  // what --recolour changes after the first line
constexpr platform::Rgb6 kRecoloured = {63, 0, 63};

inline uint8_t PixelAt(int x, int y) {
  if (x == kLineColumn) return 31;
  if (y == kLineRow && x >= 10 && x < 310) return 30;
  if (x < kLeft || x >= kLeft + kBlockCols * kBlock || y < kTop ||
      y >= kTop + kBlockRows * kBlock) {
    return 0;
  }
  return static_cast<uint8_t>(1 + (x - kLeft) / kBlock + kBlockCols * ((y - kTop) / kBlock));
}

// Entry 0 is no black, so that the background is told from an empty window.
inline platform::Rgb6 PaletteEntry(int i) {
  if (i == 0) return {5, 10, 15};
  return {static_cast<uint8_t>((i * 11) % 64), static_cast<uint8_t>((i * 23 + 7) % 64),
          static_cast<uint8_t>((i * 37 + 19) % 64)};
}

// The lines the probe writes to its text file while the picture is shown.
inline std::string FileLine(int i) {
  return "line " + std::to_string(i) + " of the probe's file";
}
constexpr int kFileLines = 400;
// What the probe writes to its standard output before the mode set.
constexpr const char* kStdoutText = "probe on standard output";

}  // namespace probe
