// What a converter's command line asks for, as one value: the answers given, the pieces, the
// form and the options beside them. The parser (options.h) makes it; nothing changes it after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palettes/palettes.h"
#include "platform/colour.h"
#include "sprites/sprites.h"
#include "srcgen/forms.h"

namespace converters {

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
  bool whole = false;    // the whole picture (-r auto or --trim without a rectangle or grid)
};

// What the command line asks for.
struct Request {
  Given PcxFile;
  Given PasFile;  // "-" on the command line is given here as "": the standard output
  Given ProcName;
  bool show = false;
  srcgen::Form form = srcgen::Form::kAsm;
  std::vector<PieceOption> pieces;  // in the order given
  bool skip_blank = false;          // grid cells of one colour are left out
  bool split = false;               // a piece over 24000 bytes is cut into strips of whole rows
  Given palette;                    // --palette FILE: the picture mapped onto FILE's palette
  bool nearest = false;             // --nearest: a colour FILE lacks takes its closest entry
  // Trimbel's tables beside the palette: at most one of them is asked for.
  int fade_steps = 0;           // --fade N: N + 1 colour tables; 0: none
  platform::Rgb6 fade_target;   // --fade N:R,G,B: the colour faded to (black by default)
  int shade_levels = 0;         // --shade N: N tables of indices; 0: none
  Given remap;                  // --remap OTHER: one table onto OTHER's palette
  palettes::Reserved reserved;  // --reserve: indices never chosen as the nearest colour
  bool allow_reserved = false;  // --allow-reserved: pieces may use reserved indices
  bool pad = false;             // --pad: a palette file's colours padded to 256
  bool strict = false;          // --strict: entries of --palette equal at 6 bits refused
  palettes::Rounding rounding = palettes::Rounding::kFloor;  // --rounding

  // What a build asks for beside the answers.
  bool name_from_output = false;  // no -n: ProcName is made of the output file's stem
  // Nothing is ever asked: a missing answer ends the run. Empty when the dialogue may open, else
  // what switched it off ("--no-dialogue" or the environment variable).
  std::string no_dialogue;
  bool check = false;           // --check: the output compared, nothing written
  bool dependencies = false;    // -MD: a make rule of the output and every input read is written
  std::string dependency_file;  // -MF FILE; empty: the output's name with ".d" for its extension
  std::vector<std::string> flag_files;  // the @FILE arguments read, in the order read
  bool verbose = false;                 // -v: one line per piece on the standard error
  std::string preview;                  // --preview FILE: a PNG of what was cut; empty: none
  int key = -1;                         // --key N: the index that is transparent; -1: none given
  sprites::Kind sprite = sprites::Kind::kNone;  // --sprite KIND
  Given table;          // --table FILE: the bin form's table of the pieces, written beside it
  bool planar = false;  // --layout planar: the unchained mode's four planes
  int phases = 1;       // --phases 4: each piece in the four alignments of the planes
  bool trim = false;    // --trim, -r auto: each piece trimmed to the box of its drawing
  bool pick = false;    // --pick: the rectangle chosen on the picture, with the mouse or the keys

  // The pieces come from the command line (-r or --grid): no rectangle is asked.
  bool PiecesGiven() const { return !pieces.empty(); }
  // No rectangle is asked: given, or picked on the picture.
  bool PiecesAnswered() const { return PiecesGiven() || pick; }
};

}  // namespace converters
