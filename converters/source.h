// Where the picture comes from: a file, or the standard input ("-" as PICTURE) read whole; the
// palette of --palette it is mapped onto; and the load of an accepted picture, by the picture
// library for a 256-colour PCX, by the pictures library for every other format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converters/checked.h"
#include "converters/picture.h"
#include "converters/refusal.h"
#include "converters/request.h"
#include "converters/tool.h"
#include "pictures/pictures.h"
#include "platform/binary_file.h"
#include "platform/standard_input.h"
#include "vgaunit/vgaunit.h"

namespace converters {

// What a picture read from the standard input may hold.
constexpr size_t kInputLimit = size_t{16} << 20;

// What the run has read of its inputs beside the picture, each once: the standard input's copy
// and the palette of --palette.
struct PictureSource {
  platform::InputCopy input;  // "-" given as PICTURE: the standard input, read whole
  bool palette_read = false;
  pictures::Palette onto;  // --palette's colours
  // What the inputs' names led to when they were read: refused as the output.
  std::optional<platform::FileIdentity> input_identity;
  std::optional<platform::FileIdentity> palette_identity;
  // Its entries equal at 6 bits, named ("8 and 170, 115 and 135"); empty when none are. Told
  // once, when the palette is read.
  std::string collisions;
  bool collisions_told = false;
};

// "has entries equal at 6 bits: 8 and 170, ...; the lower index is taken for both".
std::string CollisionText(const std::string& collisions);

// The name the picture is opened by: for "-" given as PICTURE the standard input's copy.
std::string PictureOpenName(const Request& request, const PictureSource& source,
                            const std::string& PcxFile);

// What the picture's check needs before it looks at the picture: the palette of --palette read,
// and the standard input taken for "-" given as PICTURE. A refusal ends the run, also in a
// dialogue: asking for another picture would not mend it.
std::optional<Refusal> PrepareSource(const Request& request, PictureSource& source,
                                     const std::string& PcxFile);

// The probe's first bytes say the picture is one the pictures library reads: a PNG, or a PCX of
// any layout but the picture library's 256 colours (a 24-bit one only with a palette to map onto;
// without one it is refused as not of 256 colours).
bool IsOtherFormat(const Request& request, const vgaunit::PictureProbe& probe);

// The probe's first bytes say the file is a palette file (GIMP, JASC, RIFF), not a picture.
bool IsPaletteFile(const vgaunit::PictureProbe& probe);

// A palette file as Trimbel's picture, read once from `file`, the probe's open file. Onto
// --palette each of its colours must be one of that palette's (at 6 bits), unless --nearest.
// Accepted, its colours go into `picture`.
std::optional<Refusal> CheckPaletteFile(const Request& request, const PictureSource& source,
                                        const std::string& PcxFile, platform::BinaryFile& file,
                                        Picture& picture);

// The rows of a picture Brakto's pieces need, known before the picture is decoded: down to the
// lowest row of the rectangles given (the screen's 200 at least); every row (kLargestSide) when a
// grid, the dialogue or --pick chooses the pieces, when the whole picture is trimmed to its
// drawing (-r auto, --trim alone), or --preview draws the whole picture. Whatever else looks at
// the picture's pixels beyond the rectangles given must make this every row too.
int32_t RowsNeeded(const Request& request);

// A picture of another format, judged by decoding it once from `file`, the probe's open file
// (`name` the one it is opened by): a Brakto picture down to RowsNeeded, a Trimbel picture as far
// as the screen shows it. Onto --palette without --nearest, the pixels the palette lacks are
// marked, for the rectangles chosen after. Accepted, its kind, size and image go into `picture`.
std::optional<Refusal> CheckOtherPicture(const Tool& tool, const Request& request,
                                         const PictureSource& source, const std::string& PcxFile,
                                         platform::BinaryFile& file, Picture& picture);

// Whether the rectangles all lie within the 320 x 200 screen, where the picture library's own
// load puts a 256-colour PCX.
bool OnScreen(const std::vector<pictures::Region>& regions);

// What the load gives the pieces: its report, and the picture at its own size where it was
// decoded so (another format, or a 256-colour PCX with a rectangle beyond the screen); without
// one the pieces come from the off-screen surface.
struct LoadedPicture {
  vgaunit::LoadReport report;
  std::shared_ptr<const pictures::Image> image;
};

// The load of the checked picture into the off-screen surface, and its colours (or those of
// --palette) into the colour table; each pixel of the rectangles `checked` must be a colour of the
// palette mapped onto. A 256-colour PCX whose rectangles lie on the screen is loaded by the picture
// library (without `lines` and --palette, its palette alone: no line decoded); one with a
// rectangle beyond it is decoded at its own size from the file the check opened, as far as the
// lowest rectangle reaches. Another format was decoded by its check: its image is put on the
// surface when the picture is `shown` (its pieces are cut from the image). A file that the name no
// longer leads to unchanged is looked at again, for CheckLoad: where a person could have changed
// it since its check (`waited`: a dialogue's prompts, a pick), and wherever the load reads the file
// again. `file` is the one the check left open (the picture library's `BlockFile`).
//
// What the run asks of the load beside the pixels of the rectangles.
struct LoadNeeds {
  bool lines = true;    // a 256-colour PCX on the screen decoded (else its palette alone)
  bool shown = true;    // the picture seen: another format's top-left screen put on the surface
  bool colours = true;  // the colour table loaded (someone sees it, or the converter reads it)
  bool waited = true;   // a person could have changed the picture since its check
};
Checked<LoadedPicture> LoadAnyPicture(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const std::vector<pictures::Region>& checked,
                                      const LoadNeeds& needs, platform::BinaryFile& file);

// After the checks of the load: a 256-colour PCX that the picture library loaded, mapped onto the
// palette of --palette, which the colour table is then loaded with where `colours` asks for it.
// Nothing without --palette.
std::optional<Refusal> MapOntoPalette(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const LoadedPicture& loaded,
                                      const std::vector<pictures::Region>& checked, bool colours);

// With --rounding nearest: the colour table loaded anew from the 8-bit colours the load took it
// from (--palette's, a palette file's, the picture's own), each component rounded to the nearest
// 6-bit value. Nothing with floor, the picture library's own rounding.
void RoundColourTable(const Request& request, const PictureSource& source, const Picture& picture,
                      const LoadedPicture& loaded);

}  // namespace converters
