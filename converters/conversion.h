// One run of a converter, the same for both: the front end's start, the answers, the picture's
// load and its checks, the preview, the generated file. A Converter says what one converter adds
// to it; its run state is a Conversion with the converter's own fields beside.
//
//   main:        RunConverter(c, argc, argv)
//   RunConverter StartConversion(c); ParseArguments -> Request (front.given);
//                RunProgram(Body)
//   Body:        OpenFrontEnd(); Convert()
//   Convert:     AnswerPicture -> Picture; AnswerPascalFile(Picture); AnswerProcName;
//                c.answer_rest(Picture) -> the rectangle; LoadPicture (or, for a converter
//                that needs no pixels when nothing shows them, LoadPalette) -> LoadReport;
//                CheckLoad(Picture, LoadReport); c.check_load(LoadReport); CopyRowsToScreen
//                where the preview can be seen (a dialogue, or --show);
//                c.pieces -> the pieces; T.Create, WriteSource(form, pieces); FinishConversion
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converters/checks.h"
#include "converters/frontend.h"
#include "srcgen/forms.h"
#include "srcgen/srcgen.h"
#include "vgaunit/vgaunit.h"

namespace converters {

// What every converter's run holds: the answers as typed, the rectangle the preview copies (for
// Brakto the one that holds every piece), the generated file's emitter.
struct Conversion {
  std::string PcxFile;   // the picture file's name, as typed
  std::string PasFile;   // the output file's name, as typed ("" the standard output)
  std::string ProcName;  // the generated procedure's name, as typed
  int16_t x1 = 0;        // left column, inclusive
  int16_t y1 = 0;        // top row, inclusive
  int16_t x2 = 0;        // right column, inclusive
  int16_t y2 = 0;        // bottom row, inclusive
  srcgen::Emitter emitter;
};

// What one converter adds to the run. Every hook gets the run's Conversion.
struct Converter {
  const Tool* tool;
  Conversion* state;  // the converter's run state
  void (*start)();    // makes the converter's own run state fresh
  // The answers behind the three text answers, given or asked, before the picture is loaded: the
  // rectangle into x1..y2, and what the converter checks of it. Null: the whole surface.
  void (*answer_rest)(Conversion& s, const Picture& picture);
  // What the converter refuses of a load beyond what every converter refuses. Null: nothing.
  std::optional<Refusal> (*check_load)(const Conversion& s, const vgaunit::LoadReport& load);
  // The generated file's variant, and its pieces in the order they are written, taken once the
  // picture is loaded (a refusal ends the run when none is left).
  srcgen::Variant variant;
  std::vector<srcgen::Piece> (*pieces)(const Conversion& s);
  // The pieces are made of the picture's pixels. When not, and nothing shows the picture (a quiet
  // run without --show), no line of it is decoded: only its palette is loaded.
  bool needs_pixels = true;
};

// A fresh run of `c`: its state (an output file left open abandoned), the picture library and the
// front end.
void StartConversion(const Converter& c);

// The whole program: a fresh run, the command line, then the run through platform::RunProgram.
// Returns the exit code.
int RunConverter(const Converter& c, int argc, char** argv);

// For RunProgram: the front end's start (console and display where a person watches, nothing in a
// quiet run), then Convert().
void Body();
// The run of the started converter once the front end is up: answers (given or asked), picture,
// preview, file.
void Convert();

}  // namespace converters
