#include "converters/source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <span>

#include "palettes/palettes.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/text_file.h"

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
  mapping.reserved = request.reserved.index;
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

// A picture decoded as far as a break let it: the break takes effect now (exit code 255), as it
// would have behind the decode.
pictures::Image Decoded(pictures::Image image) {
  if (image.refusal == pictures::kBrokenOff) platform::console::NoticeBreak();
  return image;
}

Refusal Unmatched(const std::string& PcxFile, const pictures::Unmatched& u) {
  return Refusal::OfPicture(PcxFile, "pixel (" + std::to_string(u.x) + ", " + std::to_string(u.y) +
                                         ") is " + pictures::HexColour(u.colour) +
                                         ", which the palette does not hold");
}

}  // namespace

std::string CollisionText(const std::string& collisions) {
  return "has entries equal at 6 bits: " + collisions + "; the lower index is taken for both";
}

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
    source.palette_identity = platform::TextFile::TargetIdentity(palette.value);
    std::vector<platform::Rgb6> six;
    for (int i = 0; i < read.palette.count; ++i) {
      const platform::Rgb8 c = read.palette.entries[static_cast<size_t>(i)];
      six.push_back({static_cast<uint8_t>(c.r >> 2), static_cast<uint8_t>(c.g >> 2),
                     static_cast<uint8_t>(c.b >> 2)});
    }
    for (const auto& [low, high] : palettes::Collisions(six)) {
      if (!source.collisions.empty()) source.collisions += ", ";
      source.collisions += std::to_string(low) + " and " + std::to_string(high);
    }
    if (request.strict && !source.collisions.empty()) {
      return Refusal::OfPaletteFile(palette.value, CollisionText(source.collisions));
    }
  }
  if (FromStandardInput(request, PcxFile) && !source.input.taken()) {
    // A person types no picture: a terminal would be waited on in silence.
    if (::isatty(STDIN_FILENO) != 0) {
      return Refusal::OfStandardInput(
          "is a terminal: a picture is not read from one (give it by '<' or a pipe)");
    }
    struct stat st = {};
    if (::fstat(STDIN_FILENO, &st) == 0) {
      source.input_identity = platform::FileIdentity{st.st_dev, st.st_ino};
    }
    std::string reason;
    if (!source.input.Take(kInputLimit, reason)) {
      return Refusal::OfStandardInput(reason);
    }
  }
  return std::nullopt;
}

namespace {

pictures::Format FormatOfProbe(const vgaunit::PictureProbe& probe) {
  const size_t got = static_cast<size_t>(
      std::clamp<int64_t>(probe.size, 0, static_cast<int64_t>(probe.header_bytes.size())));
  return pictures::FormatOf(std::span<const uint8_t>(probe.header_bytes.data(), got));
}

bool Same6(platform::Rgb8 a, platform::Rgb8 b) {
  return (a.r >> 2) == (b.r >> 2) && (a.g >> 2) == (b.g >> 2) && (a.b >> 2) == (b.b >> 2);
}

}  // namespace

bool IsPaletteFile(const vgaunit::PictureProbe& probe) {
  return probe.opened && pictures::IsPaletteFile(FormatOfProbe(probe));
}

std::optional<Refusal> CheckPaletteFile(const Request& request, const PictureSource& source,
                                        const std::string& PcxFile, platform::BinaryFile& file,
                                        Picture& picture) {
  const pictures::PaletteRead read = pictures::ReadPalette(file);
  if (!read.refusal.empty()) return Refusal::OfPicture(PcxFile, read.refusal);
  if (request.palette.set && !request.nearest) {
    for (int i = 0; i < read.palette.count; ++i) {
      const platform::Rgb8 c = read.palette.entries[static_cast<size_t>(i)];
      bool held = false;
      for (int k = 0; k < source.onto.count && !held; ++k) {
        held = Same6(c, source.onto.entries[static_cast<size_t>(k)]);
      }
      if (!held) {
        return Refusal::OfPicture(PcxFile, "entry " + std::to_string(i) + " is " +
                                               pictures::HexColour(c) +
                                               ", which the palette does not hold");
      }
    }
  }
  picture.kind = PictureKind::kPaletteFile;
  picture.palette = read.palette;
  return std::nullopt;
}

int32_t RowsNeeded(const Request& request) {
  // The preview shows the picture at its size, and the pick shows all of it to choose from.
  if (request.pieces.empty() || !request.preview.empty() || request.pick) {
    return pictures::kLargestSide;
  }
  int64_t rows = kScreenHeight;
  for (const PieceOption& piece : request.pieces) {
    // A grid's cells, and the whole picture trimmed to its drawing, reach its last row.
    if (piece.grid || piece.whole) return pictures::kLargestSide;
    rows = std::max({rows, piece.rect[1] + 1, piece.rect[3] + 1});
  }
  return static_cast<int32_t>(std::min<int64_t>(rows, pictures::kLargestSide));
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
  // Brakto's pieces come from the picture's rows, down to any row: a damaged file is refused
  // whichever rows are cut.
  mapping.check_every_chunk = tool.rectangle;
  // Trimbel shows no more than the screen; Brakto cuts its pieces anywhere in the picture: down to
  // the lowest row of the rectangles given, the screen at least (--show shows it), or every row
  // when a grid or the dialogue chooses the pieces, or --preview draws the whole picture.
  const int32_t rows = tool.rectangle ? RowsNeeded(request) : kScreenHeight;
  auto image = std::make_shared<pictures::Image>(Decoded(pictures::Decode(file, mapping, rows)));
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
// marks as a colour the palette lacks, refused: its colour is what a decode of the rows down to it
// finds, from the start of the open file (a refusal's only second look).
std::optional<Refusal> FirstInexact(const std::string& PcxFile, const pictures::Image& image,
                                    const std::vector<pictures::Region>& checked,
                                    platform::BinaryFile& file, const pictures::Mapping& mapping) {
  if (image.inexact.empty()) return std::nullopt;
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
    const pictures::Unmatched u = Decoded(pictures::Decode(file, one, y + 1)).unmatched;
    // The pixel the check marked, not so by the second look: the file is not the one decoded then.
    if (!u.found || u.x != first || u.y != y) {
      return Refusal::OfPicture(PcxFile, "has changed since it was checked");
    }
    return Unmatched(PcxFile, u);
  }
  return std::nullopt;
}

// The picture's colours in the colour table where they are needed, and its top-left screen on the
// surface for the preview where anything shows it (the pieces are cut from the image itself).
void Show(const pictures::Image& image, const LoadNeeds& needs) {
  if (needs.shown) pictures::PutOnSurface(image, platform::kOffscreenSegment);
  if (needs.colours) pictures::LoadColourTable(image.palette);
}

}  // namespace

Checked<LoadedPicture> LoadAnyPicture(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const std::vector<pictures::Region>& checked,
                                      const LoadNeeds& needs, platform::BinaryFile& file) {
  const std::string name = PictureOpenName(request, source, PcxFile);
  const pictures::Mapping mapping = MappingFor(request, source, checked);
  LoadedPicture loaded;
  // --preview draws the picture at its size: a 256-colour PCX larger than the screen is decoded
  // whole, whatever its pieces.
  const bool whole =
      !request.preview.empty() && (picture.width > kScreenWidth || picture.height > kScreenHeight);
  // The picture library's own load, as it has always been; onto a palette its colours are not
  // loaded (MapOntoPalette loads that palette's).
  if (picture.kind == PictureKind::kSeed && OnScreen(checked) && !whole) {
    const bool palette_shown = needs.colours && mapping.onto == nullptr;
    if (!needs.lines && mapping.onto == nullptr) {
      loaded.report = vgaunit::LoadPalette(name, palette_shown);
    } else {
      loaded.report = vgaunit::LoadPicture(name, palette_shown);
    }
    return loaded;
  }
  // Every other load goes on from the file the check opened, while the name leads to it unchanged;
  // else a new look, which CheckLoad compares with the one checked. A picture that its check read
  // whole (another format decoded, a palette file) in a run where nothing waited since is what the
  // name led to then: it is not looked at again.
  const bool read_whole =
      picture.kind == PictureKind::kOther || picture.kind == PictureKind::kPaletteFile;
  if ((needs.waited || !read_whole) && !file.UnchangedSinceOpen(name)) {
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
  if (picture.kind == PictureKind::kPaletteFile) {
    file.Close();
    if (needs.colours) {
      pictures::LoadColourTable(mapping.onto != nullptr ? *mapping.onto : picture.palette);
    }
    return loaded;
  }
  if (picture.kind == PictureKind::kOther) {
    const std::optional<Refusal> unmatched =
        FirstInexact(PcxFile, *picture.image, checked, file, mapping);
    file.Close();
    if (unmatched) return *unmatched;
    loaded.image = picture.image;
  } else {
    // A 256-colour PCX with a rectangle beyond the screen: decoded at its own size, once, down to
    // the lowest row a rectangle reaches.
    int32_t rows = whole ? picture.height : 0;
    for (const pictures::Region& r : checked) rows = std::max(rows, r.y2 + 1);
    file.Rewind();
    auto image = std::make_shared<pictures::Image>(Decoded(pictures::Decode(file, mapping, rows)));
    file.Close();
    if (!image->refusal.empty()) return Refusal::OfPicture(PcxFile, image->refusal);
    if (image->unmatched.found) return Unmatched(PcxFile, image->unmatched);
    loaded.image = std::move(image);
  }
  loaded.report.first_row_past_end = static_cast<int16_t>(loaded.image->first_row_past_end);
  Show(*loaded.image, needs);
  return loaded;
}

std::optional<Refusal> MapOntoPalette(const Request& request, const PictureSource& source,
                                      const std::string& PcxFile, const Picture& picture,
                                      const LoadedPicture& loaded,
                                      const std::vector<pictures::Region>& checked, bool colours) {
  const pictures::Mapping mapping = MappingFor(request, source, checked);
  if (picture.kind != PictureKind::kSeed || loaded.image != nullptr || mapping.onto == nullptr) {
    return std::nullopt;
  }
  const pictures::Unmatched u =
      pictures::MapSurface(platform::kOffscreenSegment, std::clamp(picture.width, 0, kScreenWidth),
                           std::clamp(picture.height, 0, kScreenHeight), LibraryPalette(), mapping);
  if (u.found) return Unmatched(PcxFile, u);
  if (colours) pictures::LoadColourTable(*mapping.onto);
  return std::nullopt;
}

void RoundColourTable(const Request& request, const PictureSource& source, const Picture& picture,
                      const LoadedPicture& loaded) {
  if (request.rounding == palettes::Rounding::kFloor) return;
  pictures::Palette colours;
  if (request.palette.set) {
    colours = source.onto;
  } else if (picture.kind == PictureKind::kPaletteFile) {
    colours = picture.palette;
  } else if (loaded.image != nullptr) {
    colours = loaded.image->palette;
  } else {
    colours = LibraryPalette();
  }
  using platform::Port;
  for (size_t i = 0; i < colours.entries.size(); ++i) {
    const platform::Rgb6 c = palettes::To6(colours.entries[i], request.rounding);
    platform::PortOut(Port::DacWriteIndex, static_cast<uint8_t>(i));
    platform::PortOut(Port::DacData, c.r);
    platform::PortOut(Port::DacData, c.g);
    platform::PortOut(Port::DacData, c.b);
  }
}

}  // namespace converters
