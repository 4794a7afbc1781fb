// The picture converter: cuts a rectangle, or several pieces, out of a 320 x 200 PCX picture with
// 256 colours and writes them as a generated source file (the picture variant), each piece's
// pixels row after row.
//
// The run's state is the one object `state`, zero at the start; a run is converters'
// RunConverter (or StartConversion and Convert) with kConverter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converters/conversion.h"

namespace brakto {

constexpr int32_t MaxSize = 24000;  // the largest asm piece in bytes: Pascal's statement limit

// One piece of the file before its values are read: its name and its rectangle (inclusive),
// and whether it is a grid cell (which --skip-blank may leave out).
struct Cut {
  std::string name;
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
  bool cell = false;
};

// The answers and, as x1..y2, the rectangle that holds every piece (the preview's).
struct BraktoState : converters::Conversion {
  int32_t PicSize = 0;    // the pieces' size in bytes
  std::vector<Cut> cuts;  // the pieces in the order they are written
};

extern BraktoState state;

// What the picture converter adds to a converter's run: the pieces and their size limit, the rows
// it needs of the load, the pieces' pixels.
extern const converters::Converter kConverter;

}  // namespace brakto
