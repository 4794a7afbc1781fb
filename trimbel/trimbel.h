// The palette converter: writes the 256 colours of a PCX picture, as the VGA colour table holds
// them after the picture was loaded (6-bit red, green and blue), as a generated Pascal source file
// (the palette variant).
//
// The run's state is the one object `state`, zero at the start; StartRun() gives a fresh run.
#pragma once

#include <cstdint>
#include <string>

#include "srcgen/srcgen.h"

namespace trimbel {

struct TrimbelState {
  std::string PcxFile;   // the picture file's name, as typed
  std::string PasFile;   // the output file's name, as typed
  std::string ProcName;  // the generated procedure's name, as typed
  int16_t x1 = 0;        // the rectangle the preview copies: the whole surface
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
  uint8_t Teller1 = 0;  // the preview's row counter, then the colour table entry
  uint8_t R = 0;        // the entry just read, 6-bit
  uint8_t G = 0;
  uint8_t B = 0;
  srcgen::Emitter emitter;
};

extern TrimbelState state;

// A fresh run: every field zero, an output file left open abandoned, the picture library and the
// front end fresh.
void StartRun();

// The whole run, for platform::RunProgram: the front end's start (console and display where a
// person watches, nothing in a quiet run), then Convert().
void Body();
// The run once the front end is up: answers (given or asked), picture, preview, file.
void Convert();

}  // namespace trimbel
