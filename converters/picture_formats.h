// The pictures the converters read beside the 256-colour PCX that the picture library loads
// itself (through the pictures library), the palette of --palette that a picture is mapped onto,
// and a picture read from the standard input ("-" as PICTURE).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converters/checks.h"
#include "converters/frontend.h"
#include "pictures/pictures.h"
#include "vgaunit/vgaunit.h"

namespace converters {

// What a picture read from the standard input may hold.
constexpr size_t kInputLimit = size_t{16} << 20;

// The name the picture is opened by: for "-" given as PICTURE the standard input's copy.
std::string PictureOpenName(const std::string& PcxFile);

// What the picture's check needs before it looks at the picture: the palette of --palette read,
// and the standard input taken for "-" given as PICTURE.
std::optional<Refusal> PrepareSource(const std::string& PcxFile);

// The probe's first bytes say the picture is one the pictures library reads: a PNG, or a PCX of
// any layout but the picture library's 256 colours (a 24-bit one only with a palette to map onto;
// without one it is refused as not of 256 colours).
bool IsOtherFormat(const vgaunit::PictureProbe& probe);

// A picture of another format, judged from its header (`name` the one it is opened by); accepted,
// its size goes into `picture`.
std::optional<Refusal> CheckOtherPicture(const std::string& PcxFile, const std::string& name,
                                         Picture& picture);

// A rectangle beyond the top-left 320 x 200 of a larger picture: "the picture is 640 × 480; only
// its top-left 320 × 200 can be cut". Empty when the picture is no larger than the screen in that
// direction (`columns`: across).
std::string BeyondTheScreen(const Picture& picture, bool columns);

// The load of the checked picture into the off-screen surface, and its colours (or those of
// --palette) into the colour table; each pixel of the rectangles `checked` must be a colour of the
// palette mapped onto. A refusal ends the run. The report's look is taken as the load opens the
// file. Without `lines`, a 256-colour PCX without --palette gets its palette alone: no line of
// it is decoded (vgaunit::LoadPalette).
vgaunit::LoadReport LoadAnyPicture(const std::string& PcxFile, const Picture& picture,
                                   const std::vector<pictures::Region>& checked, bool lines);

// After the checks of the load: a 256-colour PCX that the picture library loaded, mapped onto the
// palette of --palette, which the colour table is then loaded with. Nothing without --palette.
void MapOntoPalette(const std::string& PcxFile, const Picture& picture,
                    const std::vector<pictures::Region>& checked);

}  // namespace converters
