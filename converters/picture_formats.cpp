/*
 * Chooses between two decoders for a picture, refuses what cannot be converted, and brings pixels
 * and colours into the off-screen surface and the colour table. PrepareSource has to run first,
 * since the later steps take the palette and the name to open from `front.source`, which it fills.
 * IsOtherFormat sorts by the probed bytes, CheckOtherPicture records the result in `Picture`, and
 * LoadAnyPicture and MapOntoPalette branch on its `other` flag. Trouble found before the load
 * comes back as a Refusal; trouble found by the load or the mapping ends the run.
 */
#include "converters/picture_formats.h"

#include <algorithm>
#include <span>

#include "converters/diagnostics.h"
#include "platform/memory.h"

namespace converters {

namespace {

constexpr int32_t kScreenWidth = platform::kSurfaceWidth;
constexpr int32_t kScreenHeight = platform::kSurfaceHeight;

// Both the name asked about and the PICTURE argument must be "-"; a "-" that came any other way is
// opened as an ordinary file name.
bool FromStandardInput(const std::string& PcxFile) {
  return PcxFile == "-" && front.given.PcxFile.set && front.given.PcxFile.value == "-";
}

// A null first member means that no mapping is wanted. Otherwise it points into `front.source`,
// which holds the palette only once PrepareSource has succeeded.
pictures::Mapping MappingFor(const std::vector<pictures::Region>& checked) {
  return {front.given.palette.set ? &front.source.onto : nullptr, front.given.nearest, checked};
}

// The 8-bit palette the picture library read, as the pictures library holds one.
pictures::Palette LibraryPalette() {
  pictures::Palette own;
  for (size_t i = 0; i < 256; ++i) {
    const auto& e = vgaunit::unit.Palette256[i];
    own.entries[i] = {e[vgaunit::Red], e[vgaunit::Green], e[vgaunit::Blue]};
  }
  own.count = 256;
  return own;
}

[[noreturn]] void RefuseUnmatched(const std::string& PcxFile, const pictures::Unmatched& u) {
  End(Refusal::OfPicture(PcxFile, "pixel (" + std::to_string(u.x) + ", " + std::to_string(u.y) +
                                      ") is " + pictures::HexColour(u.colour) +
                                      ", which the palette does not hold"));
}

}  // namespace

std::string PictureOpenName(const std::string& PcxFile) {
  if (FromStandardInput(PcxFile) && front.source.input.taken()) return front.source.input.name();
  return PcxFile;
}

std::optional<Refusal> PrepareSource(const std::string& PcxFile) {
  PictureSource& s = front.source;
  const Given& palette = front.given.palette;
  // The flag, like taken() below, lets this be called again without a second read. It is set only
  // after a good read, so a refused palette file is read anew next time.
  if (palette.set && !s.palette_read) {
    const pictures::PaletteRead read = pictures::ReadPalette(palette.value);
    if (!read.refusal.empty()) {
      return Refusal::OfPaletteFile(palette.value, read.refusal);
    }
    s.onto = read.palette;
    s.palette_read = true;
  }
  if (FromStandardInput(PcxFile) && !s.input.taken()) {
    std::string reason;
    if (!s.input.Take(kInputLimit, reason)) {
      return Refusal::OfStandardInput(reason);
    }
  }
  return std::nullopt;
}

bool IsOtherFormat(const vgaunit::PictureProbe& probe) {
  if (!probe.opened) return false;
  // Only bytes the file really has are judged: a size of 5 gives a span of 5 bytes, a negative one
  // an empty span.
  const size_t got = static_cast<size_t>(
      std::clamp<int64_t>(probe.size, 0, static_cast<int64_t>(probe.header_bytes.size())));
  const pictures::Format format =
      pictures::FormatOf(std::span<const uint8_t>(probe.header_bytes.data(), got));
  if (format == pictures::Format::kPng) return true;
  if (format != pictures::Format::kPcx || !probe.header_read) return false;
  if (probe.bits == 8 && probe.planes == 1) return false;  // the picture library's own
  // Of the PCX layouts left, only 8 bits in 3 planes without a palette is turned away; 1 bit in 4
  // planes, say, gives true.
  return !(probe.bits == 8 && probe.planes == 3 && !front.given.palette.set);
}

std::optional<Refusal> CheckOtherPicture(const std::string& PcxFile, const std::string& name,
                                         Picture& picture) {
  const pictures::Layout layout = pictures::Inspect(name);
  if (!layout.refusal.empty()) return Refusal::OfPicture(PcxFile, layout.refusal);
  if (layout.true_colour && !front.given.palette.set) {
    return Refusal::OfPicture(PcxFile, pictures::NeedsPalette(layout.kind));
  }
  // Nothing is written to `picture` until both refusals are past, so a refused picture leaves it
  // as it was.
  picture.other = true;
  picture.layout = layout;
  picture.width = layout.width;
  picture.height = layout.height;
  // Clamped before the cast, as a width of 40000 would not fit in 16 bits. W and H are the part
  // that fits the surface; `width` and `height` keep the full size for BeyondTheScreen's message.
  picture.W = static_cast<int16_t>(std::clamp(layout.width, 0, kScreenWidth));
  picture.H = static_cast<int16_t>(std::clamp(layout.height, 0, kScreenHeight));
  return std::nullopt;
}

std::string BeyondTheScreen(const Picture& picture, bool columns) {
  if (columns ? picture.width <= kScreenWidth : picture.height <= kScreenHeight) return {};
  return "the picture is " + std::to_string(picture.width) + " × " +
         std::to_string(picture.height) + "; only its top-left " + std::to_string(kScreenWidth) +
         " × " + std::to_string(kScreenHeight) + " can be cut";
}

vgaunit::LoadReport LoadAnyPicture(const std::string& PcxFile, const Picture& picture,
                                   const std::vector<pictures::Region>& checked, bool lines) {
  const std::string name = PictureOpenName(PcxFile);
  const pictures::Mapping mapping = MappingFor(checked);
  // The picture library's own load, as it has always been; onto a palette its colours are not
  // loaded (MapOntoPalette loads that palette's).
  if (!picture.other && !lines && mapping.onto == nullptr) return vgaunit::LoadPalette(name, true);
  // A palette to map onto leads here even without `lines`, because MapOntoPalette needs the
  // decoded pixels.
  if (!picture.other) return vgaunit::LoadPicture(name, mapping.onto == nullptr);
  vgaunit::LoadReport report;
  report.probe = vgaunit::ProbePicture(name);
  const pictures::Loaded loaded = pictures::Load(name, mapping, platform::kOffscreenSegment);
  if (!loaded.refusal.empty()) End(Refusal::OfPicture(PcxFile, loaded.refusal));
  if (loaded.unmatched.found) RefuseUnmatched(PcxFile, loaded.unmatched);
  report.first_row_past_end = loaded.first_row_past_end;
  return report;
}

void MapOntoPalette(const std::string& PcxFile, const Picture& picture,
                    const std::vector<pictures::Region>& checked) {
  const pictures::Mapping mapping = MappingFor(checked);
  // For the other formats pictures::Load was already given the mapping, so a second pass here
  // would map indices that are already mapped.
  if (picture.other || mapping.onto == nullptr) return;
  const pictures::Unmatched u = pictures::MapSurface(platform::kOffscreenSegment, picture.W,
                                                     picture.H, LibraryPalette(), mapping);
  // Checked before the colour table is loaded, so a pixel without a match ends the run with the
  // table not yet changed.
  if (u.found) RefuseUnmatched(PcxFile, u);
  pictures::LoadColourTable(*mapping.onto);
}

}  // namespace converters
