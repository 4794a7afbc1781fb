// The pictures the converters read beside the 256-colour PCX of the picture library: PCX of the
// other layouts (1, 2, 4 bits with one plane, 1 bit with 2 to 4 planes, 24 bits in 3 planes),
// PNG of every kind (through libspng), and the palettes a picture can be mapped onto (a PCX
// trailer, an indexed PNG, a GIMP palette, a JASC palette). A picture is put on the same
// machine as the library puts one: its top-left 320 x 200 into the off-screen surface, one colour
// index a pixel, and its colours into the colour table.
//
// Nothing here keeps state between calls: each call reads its file and returns what it found.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"

namespace pictures {

// What a file's first bytes say it is; a name is never asked.
enum class Format : uint8_t {
  kUnknown,
  kPcx,          // manufacturer 10, run-length encoding 1
  kPng,          // the eight-byte PNG signature
  kGimpPalette,  // "GIMP Palette"
  kJascPalette,  // "JASC-PAL"
};

// The format of a file that begins with `head` (at least its first 16 bytes where it has them).
Format FormatOf(std::span<const uint8_t> head);

// A palette: up to 256 colours, 8 bits a component; the entries behind `count` are zero.
struct Palette {
  std::array<platform::Rgb8, 256> entries{};
  int count = 0;
};

// What a look at a picture's header found: its size, and whether and how it can be read.
struct Layout {
  Format format = Format::kUnknown;
  int32_t width = 0;  // as the header gives it (a PCX's Xmax - Xmin + 1)
  int32_t height = 0;
  bool seed_pcx = false;     // 8 bits, 1 plane: the picture library's own kind
  bool true_colour = false;  // no palette of its own: converted only onto one
  std::string kind;          // "a 24-bit PCX picture", "a grey PNG picture (16 bits a channel)"
  std::string refusal;       // why it cannot be read at all; empty when it can
};

// Why a true-colour picture of this kind is refused without a palette to map onto.
std::string NeedsPalette(std::string_view kind);

// Looks at the header of the picture named `path` (opened through the file layer, which the
// caller has checked). The I/O latch is left as it was found.
Layout Inspect(std::string_view path);

// A palette read from FILE for --palette, or why not.
struct PaletteRead {
  Palette palette;
  std::string refusal;  // empty: read
};
PaletteRead ReadPalette(std::string_view path);

// Where the picture's pixels are checked against the palette mapped onto: a rectangle that is
// converted, corners inclusive.
struct Region {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = -1;
  int32_t y2 = -1;
};

struct Mapping {
  const Palette* onto = nullptr;  // null: the picture's own colours
  bool nearest = false;           // a colour the palette lacks takes its closest entry
  std::vector<Region> checked;    // none: no pixel is checked
};

// The first pixel, in rows from the top and columns from the left, whose colour the palette
// mapped onto does not hold (within the region checked).
struct Unmatched {
  bool found = false;
  int32_t x = 0;
  int32_t y = 0;
  platform::Rgb8 colour;
};

struct Loaded {
  std::string refusal;              // empty: loaded
  Palette palette;                  // what the colour table was loaded with
  int16_t first_row_past_end = -1;  // the first row whose data the file lacks; -1: none
  Unmatched unmatched;
};

// Loads the picture named `path` into the surface at `segment`: its rows 0..199 and columns
// 0..319 as far as it has them (the rest of the surface unchanged), then its colours, or those of
// the palette mapped onto, into the colour table after one wait for the retrace. Only the rows the
// surface can show are decoded. Without a palette to map onto, a true-colour picture is refused.
// The I/O latch is left as it was found.
Loaded Load(std::string_view path, const Mapping& mapping, uint16_t segment);

// Maps the surface at `segment`, `width` x `height` pixels of indices into `own`, onto the
// palette of `mapping` (for a picture that the library loaded itself).
Unmatched MapSurface(uint16_t segment, int32_t width, int32_t height, const Palette& own,
                     const Mapping& mapping);

// The colour table loaded with `palette`, each component >> 2, after one wait for the retrace.
void LoadColourTable(const Palette& palette);

// "#FF8000".
std::string HexColour(platform::Rgb8 colour);

}  // namespace pictures
