// PCX pictures of the layouts beside the picture library's 256 colours: 1, 2 or 4 bits with one
// plane, 1 bit with 2, 3 or 4 planes (the colours from the header's 16 entries), and 24 bits in
// three planes of red, green and blue (only onto a palette). The lines are run-length encoded as
// for 256 colours; a run may go on into the next line.
#include <algorithm>
#include <vector>

#include "pictures/internal.h"

namespace pictures::internal {

namespace {

constexpr int64_t kImageStart = kPcxHeaderSize;
constexpr int64_t kTrailerSize = kPcxTrailerSize;

int16_t Get16(const std::array<uint8_t, 128>& b, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)));
}

// The run-length codes from byte 128 on, read a block at a time.
class CodeReader {
 public:
  explicit CodeReader(platform::BinaryFile& file) : file_(file) { file_.Seek(kImageStart); }
  // The next decoded byte and how many times it stands; false at the end of the file.
  bool Next(uint8_t& value, int& count) {
    uint8_t code = 0;
    if (!Byte(code)) return false;
    count = 1;
    if ((code & 0xC0) == 0xC0) {
      count = code & 0x3F;
      if (!Byte(code)) return false;
    }
    value = code;
    return true;
  }

 private:
  bool Byte(uint8_t& b) {
    if (at_ == size_) {
      size_ = file_.BlockRead(block_.data(), block_.size());
      at_ = 0;
      if (size_ == 0) return false;
    }
    b = block_[at_++];
    return true;
  }
  platform::BinaryFile& file_;
  std::array<uint8_t, 4096> block_{};
  size_t at_ = 0;
  size_t size_ = 0;
};

std::string LayoutText(const PcxHead& h) {
  return std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits") + " per pixel, " +
         std::to_string(h.planes) + (h.planes == 1 ? " plane" : " planes");
}

}  // namespace

PcxHead ParsePcxHead(const std::array<uint8_t, 128>& b) {
  PcxHead h;
  h.bits = b[3];
  h.planes = b[65];
  h.bytes_per_plane = Get16(b, 66);
  h.width = int32_t{Get16(b, 8)} - Get16(b, 4) + 1;
  h.height = int32_t{Get16(b, 10)} - Get16(b, 6) + 1;
  std::copy_n(b.begin() + 16, 48, h.colour_map.begin());
  return h;
}

int PcxColours(const PcxHead& h) {
  if (h.planes == 1 && (h.bits == 1 || h.bits == 2 || h.bits == 4 || h.bits == 8)) {
    return 1 << h.bits;
  }
  if (h.bits == 1 && h.planes >= 2 && h.planes <= 4) return 1 << h.planes;
  if (h.bits == 8 && h.planes == 3) return 0;
  return -1;
}

Layout InspectPcx(platform::BinaryFile& file) {
  Layout layout;
  layout.format = Format::kPcx;
  std::array<uint8_t, 128> bytes{};
  file.Seek(0);
  if (file.ReadExact(bytes.data(), bytes.size()) != bytes.size()) {
    layout.refusal = "is too short to hold a header (" + std::to_string(file.Size()) +
                     " bytes, a PCX header has 128)";
    return layout;
  }
  const PcxHead h = ParsePcxHead(bytes);
  layout.width = h.width;
  layout.height = h.height;
  const int colours = PcxColours(h);
  layout.seed_pcx = h.bits == 8 && h.planes == 1;
  layout.true_colour = colours == 0;
  layout.kind = colours == 0 ? std::string("a 24-bit PCX picture")
                             : "a PCX picture of " + std::to_string(colours) + " colours";
  if (colours < 0) {
    layout.refusal = "is a PCX picture of a layout that is not read (" + LayoutText(h) +
                     "; read are 1, 2, 4 or 8 bits with 1 plane, 1 bit with 2, 3 or 4 planes, "
                     "and 8 bits with 3 planes)";
  } else if (h.width < 1 || h.height < 1) {
    layout.refusal = "holds no pixels (its header gives " + std::to_string(h.width) + " x " +
                     std::to_string(h.height) + ")";
  } else if (int64_t{h.bytes_per_plane} * 8 < int64_t{std::min(h.width, kScreenWidth)} * h.bits) {
    layout.refusal = "is damaged: its lines hold " + std::to_string(h.bytes_per_plane) +
                     " bytes, fewer than its width of " + std::to_string(h.width) + " needs";
  }
  return layout;
}

PaletteRead PcxPalette(platform::BinaryFile& file) {
  PaletteRead read;
  const Layout layout = InspectPcx(file);
  if (!layout.refusal.empty()) {
    read.refusal = layout.refusal;
    return read;
  }
  std::array<uint8_t, 128> bytes{};
  file.Seek(0);
  file.ReadExact(bytes.data(), bytes.size());
  const PcxHead h = ParsePcxHead(bytes);
  const int colours = PcxColours(h);
  if (colours == 256) {
    const int64_t size = file.Size();
    std::array<uint8_t, kTrailerSize> trailer{};
    file.Seek(size - kTrailerSize);
    if (size < kImageStart + kTrailerSize ||
        file.ReadExact(trailer.data(), trailer.size()) != trailer.size() ||
        trailer[0] != kPcxPaletteMarker) {
      read.refusal = "holds no 256-colour palette";
      return read;
    }
    for (size_t i = 0; i < 256; ++i) {
      read.palette.entries[i] = {trailer[1 + 3 * i], trailer[2 + 3 * i], trailer[3 + 3 * i]};
    }
    read.palette.count = 256;
    return read;
  }
  if (colours == 0) {
    read.refusal = "holds no palette (it is a 24-bit picture)";
    return read;
  }
  for (size_t i = 0; i < static_cast<size_t>(colours); ++i) {
    read.palette.entries[i] = {h.colour_map[3 * i], h.colour_map[3 * i + 1],
                               h.colour_map[3 * i + 2]};
  }
  // Two colours with both entries black: black and white.
  if (colours == 2 && std::all_of(h.colour_map.begin(), h.colour_map.begin() + 6,
                                  [](uint8_t v) { return v == 0; })) {
    read.palette.entries[1] = {255, 255, 255};
  }
  read.palette.count = colours;
  return read;
}

Loaded LoadPcx(platform::BinaryFile& file, const Mapping& mapping, uint16_t segment) {
  Loaded loaded;
  const Layout layout = InspectPcx(file);
  if (!layout.refusal.empty()) {
    loaded.refusal = layout.refusal;
    return loaded;
  }
  if (layout.true_colour && mapping.onto == nullptr) {
    loaded.refusal = NeedsPalette(layout.kind);
    return loaded;
  }
  std::array<uint8_t, 128> bytes{};
  file.Seek(0);
  file.ReadExact(bytes.data(), bytes.size());
  const PcxHead h = ParsePcxHead(bytes);
  Palette own;
  if (!layout.true_colour) {
    PaletteRead read = PcxPalette(file);
    if (!read.refusal.empty() && PcxColours(h) != 256) {
      loaded.refusal = read.refusal;
      return loaded;
    }
    own = read.palette;  // 8 bits without a trailer: the indices stand, the colours are black
  }

  // Of each plane's line only the bytes of the first 320 pixels are kept.
  const int32_t width = std::min(h.width, kScreenWidth);
  const int32_t rows = std::min(h.height, kScreenHeight);
  const int32_t per_plane = h.bytes_per_plane;
  const int32_t pixel_bits = h.bits;  // in each plane
  const int32_t kept = std::min(per_plane, (width * pixel_bits + 7) / 8);
  std::vector<uint8_t> line(static_cast<size_t>(kept) * static_cast<size_t>(h.planes));
  uint8_t* const bytes_of = line.data();
  const int64_t line_bytes = int64_t{per_plane} * h.planes;

  CodeReader codes(file);
  uint8_t value = 0;
  int left = 0;  // of the current run
  const Palette* onto = mapping.onto;
  Mapper mapper(onto != nullptr ? *onto : own, mapping);
  for (int32_t y = 0; y < rows; ++y) {
    bool complete = true;
    for (int64_t at = 0; at < line_bytes; ++at) {
      while (left == 0) {
        if (!codes.Next(value, left)) {
          complete = false;
          break;
        }
      }
      if (!complete) break;
      --left;
      const auto plane = static_cast<int32_t>(at / per_plane);
      const auto offset = static_cast<int32_t>(at % per_plane);
      if (offset < kept) bytes_of[plane * kept + offset] = value;
    }
    if (!complete) {
      loaded.first_row_past_end = static_cast<int16_t>(y);
      std::fill(line.begin(), line.end(), uint8_t{0});
    }
    uint8_t* row = SurfaceRow(segment, y);
    for (int32_t x = 0; x < width; ++x) {
      if (layout.true_colour) {
        const platform::Rgb8 colour{bytes_of[x], bytes_of[kept + x], bytes_of[2 * kept + x]};
        row[x] = mapper.Map(x, y, colour);
        continue;
      }
      unsigned index = 0;
      if (h.planes == 1) {
        const int32_t bit = x * h.bits;
        const uint8_t byte = bytes_of[bit / 8];
        index = (byte >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
      } else {
        for (int32_t p = 0; p < h.planes; ++p) {
          const uint8_t byte = bytes_of[p * kept + x / 8];
          index |= ((byte >> (7 - x % 8)) & 1u) << p;
        }
      }
      row[x] = onto != nullptr ? mapper.Map(x, y, own.entries[index]) : static_cast<uint8_t>(index);
    }
    if (!complete) break;
  }
  loaded.unmatched = mapper.unmatched();
  loaded.palette = onto != nullptr ? *onto : own;
  return loaded;
}

}  // namespace pictures::internal
