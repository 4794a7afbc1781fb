// The converters' shared front end: what the command line gave and whether a dialogue runs. Both
// converters describe themselves with a Tool; the front end's state is the one object `front`,
// zero at the start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "converters/request.h"
#include "pictures/pictures.h"
#include "platform/standard_input.h"

namespace converters {

// What sets one converter apart in the front end.
struct Tool {
  const char* name;         // "brakto": diagnostics, usage, version
  const char* Title;        // "Brakto": the banner
  const char* proc_prompt;  // the procedure question
  bool rectangle;           // asks for a rectangle (X1, Y1, X2, Y2)
  bool needs_palette;       // refuses a picture without a palette trailer
};

extern const Tool kBrakto;
extern const Tool kTrimbel;

// Where the picture comes from and the palette it is mapped onto, once read (picture_formats.h).
struct PictureSource {
  platform::InputCopy input;  // "-" given as PICTURE: the standard input, read whole
  bool palette_read = false;
  pictures::Palette onto;  // --palette's colours
};

struct Converter;

struct FrontEndState {
  const Tool* tool = nullptr;
  const Converter* converter = nullptr;  // the run's converter (see conversion.h)
  Request given;
  // True when every answer was given: no console, no banner, no dialogue; failures go to the
  // standard error as "prog: file: reason".
  bool quiet = false;
  PictureSource source;
};

extern FrontEndState front;

// A fresh run for `tool`: every field zero.
void StartRun(const Tool& tool);

// Whether a person sees the picture and its preview: in a dialogue, and in a quiet run with --show.
inline bool PictureSeen(const FrontEndState& run) {
  return !run.quiet || run.given.show;
}

// Whether the name (-n, or the procedure question) names anything: not when every piece given is
// a rectangle with a name of its own.
bool NameNeeded(const Request& given);

// The front end's start of a run with what the command line gave (`given`): with every answer
// given the run is quiet, and the display is attached only for --show; else, with a terminal on
// the standard input, the console is opened (or the run ends with exit code 2) and the display is
// attached; without one the run ends at once with exit code 2, naming every answer missing.
void OpenFrontEnd();

}  // namespace converters
