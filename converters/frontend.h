// The converters' shared front end: what the command line gave and whether a dialogue runs. Both
// converters describe themselves with a Tool; the front end's state is the one object `front`,
// zero at the start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "platform/standard_input.h"
#include "srcgen/forms.h"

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

// An answer given on the command line; not asked in the dialogue.
struct Given {
  bool set = false;
  std::string value;
};

// A piece asked for on the command line: a rectangle (-r X1,Y1,X2,Y2[=NAME]) or a grid of cells
// (--grid WxH[+X+Y]).
struct PieceOption {
  bool grid = false;
  int64_t rect[4] = {};  // a rectangle: X1, Y1, X2, Y2 as written; a grid: W, H, X, Y
  std::string name;      // a rectangle's "=NAME"; empty without one
  int number = 0;        // a rectangle's number among the rectangles given, from 1
};

// What the command line gave.
struct CommandLine {
  Given PcxFile;
  Given PasFile;  // "-" on the command line is given here as "": the standard output
  Given ProcName;
  bool rect_given = false;
  int64_t rect[4] = {};  // X1, Y1, X2, Y2 as written, not cut to any width
  bool show = false;
  srcgen::Form form = srcgen::Form::kAsm;
  std::vector<PieceOption> pieces;  // in the order given; the first rectangle is also `rect`
  bool skip_blank = false;          // grid cells of one colour are left out
  bool split = false;               // a piece over 24000 bytes is cut into strips of whole rows
  Given palette;                    // --palette FILE: the picture mapped onto FILE's palette
  bool nearest = false;             // --nearest: a colour FILE lacks takes its closest entry
};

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
  CommandLine given;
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
bool NameNeeded(const CommandLine& given);

// The front end's start of a run with what the command line gave (`given`): with every answer
// given the run is quiet, and the display is attached only for --show; else, with a terminal on
// the standard input, the console is opened (or the run ends with exit code 2) and the display is
// attached; without one the run ends at once with exit code 2, naming every answer missing.
void OpenFrontEnd();

}  // namespace converters
