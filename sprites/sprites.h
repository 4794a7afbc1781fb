// Sprites a game draws over a background: a piece's pixels with one colour index, the key, meaning
// "transparent". Three kinds, each of a piece cut row by row:
//
//   mask      the pixels with the key's as 0, and beside them an AND mask of the same size ($FF
//             where transparent, $00 where drawn): screen := (screen and mask) or pixel.
//   rle       each row as skip/draw runs: a skip byte (0..254 pixels left as they are), a draw
//             byte (0..255), that many pixels; the skip byte 255 ends the row. A row is over when
//             its code 255 comes, whatever of it is left is skipped, so a row all key is the one
//             byte 255. A skip beyond 254 is written as 254 and a draw of 0, then the rest; a draw
//             beyond 255 as 255 pixels, then a skip of 0 and the rest. Two bytes a run is the
//             least a run takes that holds both counts of any row up to 255 wide in one byte each.
//   compiled  code that draws the sprite, one store per drawn pixel at its offset: a Pascal
//             procedure over the 320 x 200 screen (const and asm forms) or a C function over a
//             destination and its stride (c form).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "srcgen/forms.h"

namespace sprites {

enum class Kind : uint8_t { kNone, kMask, kRle, kCompiled };

// "mask", "rle" or "compiled"; nothing for any other word.
std::optional<Kind> KindNamed(std::string_view word);

constexpr uint8_t kEndOfRow = 255;
constexpr uint8_t kLongestSkip = 254;
constexpr uint8_t kLongestDraw = 255;

// A piece's pixels, row after row, as the mask kind has them.
struct Masked {
  std::vector<uint8_t> pixels;  // the key's pixels as 0
  std::vector<uint8_t> mask;    // 0xFF where the key stands, 0x00 elsewhere
};
Masked Mask(std::span<const uint8_t> values, uint8_t key);

// The runs of a piece `width` pixels wide, row after row.
std::vector<uint8_t> Runs(std::span<const uint8_t> values, int32_t width, uint8_t key);

// The unchained 256-colour mode's order of a piece `width` pixels wide: plane 0 (columns 0, 4,
// 8 ...), then planes 1, 2 and 3, each row by row; plane p is (width - p + 3) / 4 columns wide.
std::vector<uint8_t> Planar(std::span<const uint8_t> values, int32_t width);

// Each piece in the four alignments a planar sprite drawn at any X needs: NAMEPhase0 to
// NAMEPhase3, phase s the piece behind s columns of `pad` (the key), s + its width wide. Drawn
// at X, phase X mod 4 goes to X - X mod 4. The table's entries likewise, four to a piece. The
// phases of a source are made one at a time from its pieces, as a writer asks for them.
srcgen::PieceSource Phases(const srcgen::PieceSource& pieces, uint8_t pad);
std::vector<srcgen::Piece> Phases(const std::vector<srcgen::Piece>& pieces, uint8_t pad);
std::vector<struct Entry> PhaseEntries(const std::vector<struct Entry>& table);

// The blocks of values the forms write for `pieces` as `kind` (the mask kind's two a piece), in
// the layout asked, made one at a time: for the asm form's limit on a block.
srcgen::PieceSource Blocks(const srcgen::PieceSource& pieces, Kind kind, uint8_t key, bool planar);

// The names a sprite of `kind` defines in `form` for a piece called `name` (beside what the form
// defines for it): the mask's piece, the compiled procedure.
std::vector<std::string> SpriteNames(srcgen::Form form, Kind kind, std::string_view name);

// Whether `form` can hold sprites of `kind`: compiled sprites are source code.
bool FormTakes(srcgen::Form form, Kind kind);

// One entry of the table of the pieces: a piece in the order cut, or a grid cell --skip-blank
// left out (`present` false: nil / NULL, width and height 0). A piece trimmed to its drawing
// stands at (x, y) within the rectangle or cell it was cut from.
struct Entry {
  std::string name;
  int16_t width = 0;
  int16_t height = 0;
  bool present = false;
  int16_t x = 0;
  int16_t y = 0;
};

// What a file holds beside its pieces.
struct Extras {
  Kind kind = Kind::kNone;
  uint8_t key = 0;
  std::vector<Entry> table;  // empty: no table (the const and c forms write one of several)
  bool planar = false;       // --layout planar: the four planes one after another
  bool trimmed = false;      // the pieces were trimmed: each entry also holds its X and Y
};

// The names the table defines for a file named `name`: NameCount and NameTable (and the C form's
// NameEntry).
std::vector<std::string> TableNames(srcgen::Form form, std::string_view name);

// Writes a whole file: each piece as `extras.kind` with `extras.key` transparent (as the form
// writes it without a kind), then the table of the pieces. `name` names the file as a whole: the
// C include guard, the table.
// The pieces are made one at a time as they are written.
void WriteFile(srcgen::Emitter& e, srcgen::Form form, srcgen::Variant variant,
               std::string_view PcxFile, std::string_view name, const srcgen::PieceSource& pieces,
               const Extras& extras);

// The bin form's table of the pieces, a file of its own: each entry's offset and size in bytes
// in the bin file (a cell left out: size 0, at the offset the next piece has), its width and
// height; in the c form (`c`) or as Pascal constants.
void WriteBinTable(srcgen::Emitter& e, bool c, std::string_view name,
                   const srcgen::PieceSource& pieces, const Extras& extras);

}  // namespace sprites
