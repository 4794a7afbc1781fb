// The pictures people's paint programs save: PCX of every layout read (1, 2, 4 bits with one
// plane, 1 bit with 2 to 4 planes, 24 bits in 3 planes, and 8 bits with one plane, the picture
// library's own kind, read as that library reads it), PNG of every kind (through libspng), and the
// palettes a picture can be mapped onto (a PCX trailer, an indexed PNG, a GIMP palette, a JASC
// palette). A picture is decoded as a value at its own size, one colour index a pixel (`Decode`),
// and put on the same machine as the library puts one: its top-left 320 x 200 into the off-screen
// surface and its colours into the colour table.
//
// Nothing here keeps state between calls: each call reads its file and returns what it found.
// The calls that take a name open it through the file layer and hand the open file on to the
// call of the same name that takes one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/values.h"
#include "platform/binary_file.h"
#include "platform/colour.h"

namespace pictures {

// The format of a file that begins with `head` (at least its first 16 bytes where it has them).
Format FormatOf(std::span<const uint8_t> head);

// Why a true-colour picture of this kind is refused without a palette to map onto.
std::string NeedsPalette(std::string_view kind);

// Looks at the header of the picture named `path` (opened through the file layer, which the
// caller has checked). The I/O latch is left as it was found.
Layout Inspect(std::string_view path);
// The same look at a file the caller has opened, read from its start.
Layout Inspect(platform::BinaryFile& file);

// A palette read from FILE for --palette, or why not.
PaletteRead ReadPalette(std::string_view path);
PaletteRead ReadPalette(platform::BinaryFile& file);

// Decodes the picture in `file`, opened by the caller, from its start: only its rows
// 0 .. rows_needed - 1, every column. Beside the image's width x rows bytes (twice that with
// Mapping::mark_inexact) this costs one of its lines. A picture beyond kLargestSide is refused by
// its header, and without a palette to map onto a true-colour picture is refused. A 256-colour PCX
// gives the rows the picture library's loader gives, also where its data run into the trailer or
// end early (the library's reader then goes on through what its block buffer holds, as the library
// does in a fresh run); its palette is the trailer's, or 256 black entries without one. The I/O
// latch is left as it was found.
Image Decode(platform::BinaryFile& file, const Mapping& mapping, int32_t rows_needed);

// The image's decoded rows into the surface at `segment`: rows 0..199 and columns 0..319 as far
// as it has them; the rest of the surface unchanged.
void PutOnSurface(const Image& image, uint16_t segment);

// Loads the picture named `path` into the surface at `segment`: its rows 0..199 and columns
// 0..319 as far as it has them (the rest of the surface unchanged), then its colours, or those of
// the palette mapped onto, into the colour table after one wait for the retrace. Only the rows the
// surface can show are decoded (Decode, PutOnSurface, LoadColourTable). Without a palette to map
// onto, a true-colour picture is refused. The I/O latch is left as it was found.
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
