// What a converter's command line asks for, as one value: the answers given, the pieces, the
// form and the options beside them. The parser (options.h) makes it; nothing changes it after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  int key = -1;                     // --key N: the index that is transparent; -1: none given
  sprites::Kind sprite = sprites::Kind::kNone;  // --sprite KIND
  Given table;          // --table FILE: the bin form's table of the pieces, written beside it
  bool planar = false;  // --layout planar: the unchained mode's four planes
  int phases = 1;       // --phases 4: each piece in the four alignments of the planes

  // The pieces come from the command line (-r or --grid): no rectangle is asked.
  bool PiecesGiven() const { return !pieces.empty(); }
};

}  // namespace converters
