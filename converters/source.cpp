#include "converters/source.h"

#include <algorithm>
#include <climits>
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
  pictures::Mapping mapping{request.palette.set ? &source.onto : nullptr, request.nearest, checked};
  mapping.key = request.key;
  return mapping;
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

std::optional<Refusal> CheckOtherPicture(const Tool& tool, const Request& request,
                                         const PictureSource& source, const std::string& PcxFile,
                                         platform::BinaryFile& file, Picture& picture) {
  pictures::Mapping mapping = MappingFor(request, source, {});
  mapping.mark_inexact = true;
  // Brakto cuts its pieces anywhere in the picture; Trimbel shows no more than the screen.
  const int32_t rows = tool.rectangle ? pictures::kLargestSide : kScreenHeight;
  auto image = std::make_shared<pictures::Image>(pictures::Decode(file, mapping, rows));
  if (!image->refusal.empty()) return Refusal::OfPicture(PcxFile, image->refusal);
  // A transparent pixel is never written as an opaque colour: without a key it has none.
  if (const pictures::Unmatched& t = image->translucent; tool.rectangle && t.found) {
    return Refusal::OfPicture(PcxFile, "pixel (" + std::to_string(t.x) + ", " +
                                           std::to_string(t.y) +
                                           ") is transparent; --key N names the index it becomes");
  }
  picture.kind = PictureKind::kOther;
  picture.width = image->width;
  picture.height = image->height;
  picture.image = std::move(image);
  return std::nullopt;
}

bool OnScreen(const std::vector<pictures::Region>& regions) {
  return std::all_of(regions.begin(), regions.end(), [](const pictures::Region& r) {
    return r.x2 < kScreenWidth && r.y2 < kScreenHeight;
  });
}

namespace {

// The first pixel of the regions, from the top row and in a row from the left, that the image
// marks as a colour the palette lacks. Its colour is what a decode of the rows down to it finds,
// from the start of the open file (a refusal's only second look).
pictures::Unmatched FirstInexact(const pictures::Image& image,
                                 const std::vector<pictures::Region>& checked,
                                 platform::BinaryFile& file, const pictures::Mapping& mapping) {
  if (image.inexact.empty()) return {};
  int32_t top = INT32_MAX;
  int32_t bottom = -1;
  for (const pictures::Region& r : checked) {
    top = std::min(top, std::max(r.y1, 0));
    bottom = std::max(bottom, std::min(r.y2, image.rows_decoded - 1));
  }
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = image.inexact.data() + static_cast<size_t>(y) * image.width;
    int32_t first = INT32_MAX;
    for (const pictures::Region& r : checked) {
      if (y < r.y1 || y > r.y2) continue;
      const int32_t to = std::min(r.x2, image.width - 1);
      for (int32_t x = std::max(r.x1, 0); x <= to && x < first; ++x) {
        if (row[x] != 0) first = x;
      }
    }
    if (first == INT32_MAX) continue;
    pictures::Mapping one = mapping;
    one.mark_inexact = false;
    one.checked = {{first, y, first, y}};
    file.Rewind();
    return pictures::Decode(file, one, y + 1).unmatched;
  }
  return {};
}

// The picture's top-left screen on the surface and its colours in the colour table, for the
// preview.
void Show(const pictures::Image& image) {
  pictures::PutOnSurface(image, platform::kOffscreenSegment);
  pictures::LoadColourTable(image.palette);
}

}  // namespace

Checked<LoadedPicture> LoadAnyPicture(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const std::vector<pictures::Region>& checked, bool lines) {
  const std::string name = PictureOpenName(request, source, PcxFile);
  const pictures::Mapping mapping = MappingFor(request, source, checked);
  LoadedPicture loaded;
  // The picture library's own load, as it has always been; onto a palette its colours are not
  // loaded (MapOntoPalette loads that palette's).
  if (picture.kind == PictureKind::kSeed && OnScreen(checked)) {
    if (!lines && mapping.onto == nullptr) {
      loaded.report = vgaunit::LoadPalette(name, true);
    } else {
      loaded.report = vgaunit::LoadPicture(name, mapping.onto == nullptr);
    }
    return loaded;
  }
  // Every other load goes on from the file the check opened, while the name leads to it unchanged;
  // else a new look, which CheckLoad compares with the one checked.
  platform::BinaryFile& file = vgaunit::unit.BlockFile;
  if (!file.UnchangedSinceOpen(name)) {
    loaded.report.probe = vgaunit::ProbePicture(name);
    const vgaunit::PictureProbe& then = picture.probe;
    const vgaunit::PictureProbe& now = loaded.report.probe;
    if (now.identity == then.identity && now.size == then.size &&
        now.header_bytes == then.header_bytes) {
      return Refusal::OfPicture(PcxFile, "has changed since it was checked");
    }
    return loaded;  // CheckLoad says how it changed
  }
  loaded.report.probe = picture.probe;
  if (picture.kind == PictureKind::kOther) {
    const pictures::Unmatched u = FirstInexact(*picture.image, checked, file, mapping);
    file.Close();
    if (u.found) return Unmatched(PcxFile, u);
    loaded.image = picture.image;
  } else {
    // A 256-colour PCX with a rectangle beyond the screen: decoded at its own size, once, down to
    // the lowest row a rectangle reaches.
    int32_t rows = 0;
    for (const pictures::Region& r : checked) rows = std::max(rows, r.y2 + 1);
    file.Rewind();
    auto image = std::make_shared<pictures::Image>(pictures::Decode(file, mapping, rows));
    file.Close();
    if (!image->refusal.empty()) return Refusal::OfPicture(PcxFile, image->refusal);
    if (image->unmatched.found) return Unmatched(PcxFile, image->unmatched);
    loaded.image = std::move(image);
  }
  loaded.report.first_row_past_end = static_cast<int16_t>(loaded.image->first_row_past_end);
  Show(*loaded.image);
  return loaded;
}

std::optional<Refusal> MapOntoPalette(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const LoadedPicture& loaded,
                                      const std::vector<pictures::Region>& checked) {
  const pictures::Mapping mapping = MappingFor(request, source, checked);
  if (picture.kind != PictureKind::kSeed || loaded.image != nullptr || mapping.onto == nullptr) {
    return std::nullopt;
  }
  const pictures::Unmatched u =
      pictures::MapSurface(platform::kOffscreenSegment, std::clamp(picture.width, 0, kScreenWidth),
                           std::clamp(picture.height, 0, kScreenHeight), LibraryPalette(), mapping);
  if (u.found) return Unmatched(PcxFile, u);
  pictures::LoadColourTable(*mapping.onto);
  return std::nullopt;
}

}  // namespace converters
