// What the picture's check learnt of an accepted picture: the look at the file (its identity,
// size and header, against which the Pascal file and the load are checked), which reader reads it,
// and its own size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pictures/pictures.h"
#include "platform/binary_file.h"
#include "vgaunit/vgaunit.h"

namespace converters {

// Which library reads the picture.
enum class PictureKind : uint8_t {
  kSeed,   // a PCX of 256 colours (8 bits, 1 plane): the picture library's own, as ShowPcx reads it
  kOther,  // a PNG, or a PCX of another layout: the pictures library's
  kPaletteFile,  // a GIMP, JASC or RIFF palette (Trimbel's): colours, no pixels
};

struct Picture {
  PictureKind kind = PictureKind::kSeed;
  vgaunit::PictureProbe probe;  // the look at the file
  pictures::Layout layout;      // kOther: what its header says
  int32_t width = 0;            // its own size, in pixels; pieces are cut anywhere within it
  int32_t height = 0;
  // kOther: the picture as its check decoded it, once; the load takes it from here.
  std::shared_ptr<const pictures::Image> image;
  // The run's other inputs, each refused as the output as the picture is: the file the standard
  // input is ("-" given as PICTURE), and the palette file of --palette.
  std::optional<platform::FileIdentity> standard_input;
  std::optional<platform::FileIdentity> palette_file;
  // kPaletteFile: its colours, as many as it holds.
  pictures::Palette palette;
};

}  // namespace converters
