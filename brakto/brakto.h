// The picture converter: cuts a rectangle out of a 320 x 200 PCX picture with 256 colours and
// writes it as a generated Pascal source file (the picture variant), the rectangle's pixels row
// after row.
//
// The run's state is the one object `state`, zero at the start; StartRun() gives a fresh run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "srcgen/srcgen.h"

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

struct BraktoState {
  std::string PcxFile;    // the picture file's name, as typed
  std::string PasFile;    // the output file's name, as typed
  std::string ProcName;   // the generated procedure's name, as typed
  int16_t x1 = 0;         // left column, inclusive
  int16_t y1 = 0;         // top row, inclusive
  int16_t x2 = 0;         // right column, inclusive
  int16_t y2 = 0;         // bottom row, inclusive
  int32_t PicSize = 0;    // the rectangle's size in bytes
  uint8_t Teller1 = 0;    // the row counter
  int16_t Teller2 = 0;    // the column counter
  std::vector<Cut> cuts;  // the pieces in the order they are written
  srcgen::Emitter emitter;
};

extern BraktoState state;

// A fresh run: every field zero, an output file left open abandoned, the picture library and the
// front end fresh.
void StartRun();

// The whole run, for platform::RunProgram: the front end's start (console and display where a
// person watches, nothing in a quiet run), then Convert().
void Body();
// The run once the front end is up: answers (given or asked), size check, picture, preview, file.
void Convert();

}  // namespace brakto
