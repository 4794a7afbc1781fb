#include "converters/source.h"

#include <algorithm>
#include <span>

#include "platform/memory.h"

namespace converters {

namespace {

constexpr int32_t kScreenWidth = platform::kSurfaceWidth;
constexpr int32_t kScreenHeight = platform::kSurfaceHeight;

bool FromStandardInput(const Request& request, const std::string& PcxFile) {
  return PcxFile == "-" && request.PcxFile.set && request.PcxFile.value == "-";
}

pictures::Mapping MappingFor(const Request& request, const PictureSource& source,
                             const std::vector<pictures::Region>& checked) {
  return {request.palette.set ? &source.onto : nullptr, request.nearest, checked};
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

Refusal Unmatched(const std::string& PcxFile, const pictures::Unmatched& u) {
  return Refusal::OfPicture(PcxFile, "pixel (" + std::to_string(u.x) + ", " + std::to_string(u.y) +
                                         ") is " + pictures::HexColour(u.colour) +
                                         ", which the palette does not hold");
}

}  // namespace

std::string PictureOpenName(const Request& request, const PictureSource& source,
                            const std::string& PcxFile) {
  if (FromStandardInput(request, PcxFile) && source.input.taken()) return source.input.name();
  return PcxFile;
}

std::optional<Refusal> PrepareSource(const Request& request, PictureSource& source,
                                     const std::string& PcxFile) {
  const Given& palette = request.palette;
  if (palette.set && !source.palette_read) {
    const pictures::PaletteRead read = pictures::ReadPalette(palette.value);
    if (!read.refusal.empty()) {
      return Refusal::OfPaletteFile(palette.value, read.refusal);
    }
    source.onto = read.palette;
    source.palette_read = true;
  }
  if (FromStandardInput(request, PcxFile) && !source.input.taken()) {
    std::string reason;
    if (!source.input.Take(kInputLimit, reason)) {
      return Refusal::OfStandardInput(reason);
    }
  }
  return std::nullopt;
}

bool IsOtherFormat(const Request& request, const vgaunit::PictureProbe& probe) {
  if (!probe.opened) return false;
  const size_t got = static_cast<size_t>(
      std::clamp<int64_t>(probe.size, 0, static_cast<int64_t>(probe.header_bytes.size())));
  const pictures::Format format =
      pictures::FormatOf(std::span<const uint8_t>(probe.header_bytes.data(), got));
  if (format == pictures::Format::kPng) return true;
  if (format != pictures::Format::kPcx || !probe.header_read) return false;
  if (probe.bits == 8 && probe.planes == 1) return false;  // the picture library's own
  return !(probe.bits == 8 && probe.planes == 3 && !request.palette.set);
}

std::optional<Refusal> CheckOtherPicture(const Request& request, const std::string& PcxFile,
                                         const std::string& name, Picture& picture) {
  const pictures::Layout layout = pictures::Inspect(name);
  if (!layout.refusal.empty()) return Refusal::OfPicture(PcxFile, layout.refusal);
  if (layout.true_colour && !request.palette.set) {
    return Refusal::OfPicture(PcxFile, pictures::NeedsPalette(layout.kind));
  }
  picture.kind = PictureKind::kOther;
  picture.layout = layout;
  picture.width = layout.width;
  picture.height = layout.height;
  return std::nullopt;
}

Checked<vgaunit::LoadReport> LoadAnyPicture(const Request& request, const PictureSource& source,
                                            const std::string& PcxFile, const Picture& picture,
                                            const std::vector<pictures::Region>& checked,
                                            bool lines) {
  const std::string name = PictureOpenName(request, source, PcxFile);
  const pictures::Mapping mapping = MappingFor(request, source, checked);
  // The picture library's own load, as it has always been; onto a palette its colours are not
  // loaded (MapOntoPalette loads that palette's).
  if (picture.kind == PictureKind::kSeed) {
    if (!lines && mapping.onto == nullptr) return vgaunit::LoadPalette(name, true);
    return vgaunit::LoadPicture(name, mapping.onto == nullptr);
  }
  vgaunit::LoadReport report;
  report.probe = vgaunit::ProbePicture(name);
  const pictures::Loaded loaded = pictures::Load(name, mapping, platform::kOffscreenSegment);
  if (!loaded.refusal.empty()) return Refusal::OfPicture(PcxFile, loaded.refusal);
  if (loaded.unmatched.found) return Unmatched(PcxFile, loaded.unmatched);
  report.first_row_past_end = loaded.first_row_past_end;
  return report;
}

std::optional<Refusal> MapOntoPalette(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const std::vector<pictures::Region>& checked) {
  const pictures::Mapping mapping = MappingFor(request, source, checked);
  if (picture.kind != PictureKind::kSeed || mapping.onto == nullptr) return std::nullopt;
  const pictures::Unmatched u =
      pictures::MapSurface(platform::kOffscreenSegment, std::clamp(picture.width, 0, kScreenWidth),
                           std::clamp(picture.height, 0, kScreenHeight), LibraryPalette(), mapping);
  if (u.found) return Unmatched(PcxFile, u);
  pictures::LoadColourTable(*mapping.onto);
  return std::nullopt;
}

}  // namespace converters
