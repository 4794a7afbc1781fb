// The values the pictures library gives and takes: a file's format, a palette, a header's layout,
// the mapping onto a palette, and a picture decoded at its own size. Plain values, no calls: the
// library's interface (pictures.h) and its readers (internal.h) both stand on them.
#pragma once

#include <array>
#include <cstdint>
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
  kRiffPalette,  // "RIFF", its size, "PAL ": a Windows palette
};

// A palette file, not a picture: GIMP's, JASC's or a RIFF palette.
constexpr bool IsPaletteFile(Format format) {
  return format == Format::kGimpPalette || format == Format::kJascPalette ||
         format == Format::kRiffPalette;
}

// The largest width and height read. A picture beyond it on either side is refused by its header,
// before anything of its size is allocated: its pixels would take more than 256 MiB.
constexpr int32_t kLargestSide = 16384;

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

// The refusal of a decode that a break (Ctrl-C) ended between two rows: every decoder looks for
// the break request at each row, so that no picture keeps a break waiting.
constexpr std::string_view kBrokenOff = "was not read to its end: a break came";

// A palette read from FILE for --palette, or why not.
struct PaletteRead {
  Palette palette;
  std::string refusal;  // empty: read
};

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
  // Onto a palette without `nearest`: every pixel whose colour the palette lacks is marked in the
  // image's `inexact`, so that regions chosen after the decode can be checked without another.
  bool mark_inexact = false;
  // Indices a game keeps for itself: never the nearest entry, nor an exact match where an equal
  // entry outside them exists.
  std::array<bool, 256> reserved{};
  // The index a pixel of alpha below 128 becomes (a truecolour picture with alpha mapped onto
  // the palette); -1: none, such a pixel keeps its colour and the first is the image's
  // `translucent` one.
  int key = -1;
  // A PNG whose rows needed end before its last row is read on to its end chunk all the same, each
  // chunk's checksum checked and nothing behind the rows inflated, so that it is refused as a
  // damaged file wherever a decode of every row would refuse it for a checksum or its end.
  bool check_every_chunk = false;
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

// A picture decoded at its own size: one index a pixel, into its own palette or the one mapped
// onto. A refused picture has none (0 x 0).
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  // width * rows_decoded, row after row from the top; rows behind them are not held.
  std::vector<uint8_t> indices;
  Palette palette;  // the picture's own colours, or the palette mapped onto
  // Rows 0 .. rows_decoded - 1 are decoded: the rows needed, or of a PCX of another layout than 256
  // colours whose data end early, those up to the row they end in (that row as all bytes 0).
  int32_t rows_decoded = 0;
  int32_t first_row_past_end = -1;  // the first row whose data the file lacks; -1: none
  Unmatched unmatched;              // within the rows decoded
  // With Mapping::mark_inexact: width * rows_decoded, 1 where the pixel's colour is none of the
  // palette's; else empty.
  std::vector<uint8_t> inexact;
  std::string refusal;  // empty: decoded
  // An indexed PNG whose tRNS makes exactly one index fully transparent: that index (onto another
  // palette -1: its pixels are then the key's, or `translucent`); else -1.
  int transparent_index = -1;
  // Mapped without a key: the first pixel, in reading order, of alpha below 128 (its colour the
  // pixel's own), within the rows decoded; not found when there is none or a key took them.
  Unmatched translucent;

  uint8_t At(int32_t x, int32_t y) const {
    return indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

}  // namespace pictures
