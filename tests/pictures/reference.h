// The other decoders the picture tests compare against, and the pictures they read: a binary PPM,
// and the shell commands of the real encoders and decoders (ImageMagick, Pillow through
// encoders.py, netpbm).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pictures/pictures.h"
#include "platform/colour.h"

namespace pictures_test {

const std::string kTool = VGAPAS_PICTURES_TOOL;

// Pillow writes the source picture {src} into {out} in a format, after the options given.
#define TOOL_SAVE VGAPAS_PICTURES_TOOL " pillow-save {src} {out} "

struct Rgb {
  std::vector<uint8_t> pixels;  // red, green, blue per pixel, rows from the top
  int width = 0;
  int height = 0;
  platform::Rgb8 At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

// A binary PPM of 8-bit channels.
inline Rgb ParsePpm(const std::string& bytes) {
  Rgb image;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> image.width >> image.height >> maxval;
  if (magic != "P6" || maxval != 255 || !in) return {};
  const size_t start = static_cast<size_t>(in.tellg()) + 1;
  const size_t size = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3;
  if (bytes.size() < start + size) return {};
  image.pixels.assign(bytes.begin() + static_cast<long>(start),
                      bytes.begin() + static_cast<long>(start + size));
  return image;
}

// Runs a command of the shell with {src}, {out} and {in} replaced; true when it succeeded.
inline bool Shell(const std::string& command,
                  const std::vector<std::pair<std::string, std::string>>& names) {
  std::string line;
  for (size_t at = 0; at < command.size();) {
    bool replaced = false;
    for (const auto& [key, value] : names) {
      if (command.compare(at, key.size(), key) == 0) {
        line += "'" + value + "'";
        at += key.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) line += command[at++];
  }
  return std::system(("(" + line + ") 2>/dev/null").c_str()) == 0;
}

// Each distinct colour of the picture, in the order of their values: a palette to map onto.
inline pictures::Palette PaletteOf(const Rgb& image) {
  std::set<std::tuple<uint8_t, uint8_t, uint8_t>> colours;
  for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
    colours.insert({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
  }
  pictures::Palette palette;
  for (const auto& [r, g, b] : colours) {
    palette.entries[static_cast<size_t>(palette.count++)] = {r, g, b};
  }
  return palette;
}

enum class Decoder { kImageMagick, kPillow, kNetpbm };

// The colours `decoder` shows for the picture `in`, as a PPM into `out`.
inline bool DecodeWith(Decoder decoder, const std::string& in, const std::string& out) {
  switch (decoder) {
    case Decoder::kImageMagick:
      return Shell("/usr/bin/convert {in} -depth 8 ppm:{out}", {{"{in}", in}, {"{out}", out}});
    case Decoder::kPillow:
      return Shell(kTool + " pillow-rgb {in} {out}", {{"{in}", in}, {"{out}", out}});
    case Decoder::kNetpbm:
      return Shell("/usr/bin/pcxtoppm {in} > {out}", {{"{in}", in}, {"{out}", out}});
  }
  return false;
}

// A picture of `colours` distinct colours in runs and single pixels, as a PPM into `out`.
inline bool MakeSource(const std::string& out, int width, int height, int colours) {
  return Shell(kTool + " source {out} " + std::to_string(width) + " " + std::to_string(height) +
                   " " + std::to_string(colours) + " 7",
               {{"{out}", out}});
}

}  // namespace pictures_test
