// The entry points: a picture's format from its first bytes, then its own reader; the palette
// files of --palette, a GIMP palette and a JASC palette read here.
#include "pictures/pictures.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <vector>

#include "pictures/internal.h"

namespace pictures {

namespace {

using internal::LatchKept;

// What a palette text file may hold: far more than 256 lines of colours.
constexpr size_t kTextLimit = size_t{1} << 20;

// A file shorter than 16 bytes gives a shorter span, which FormatOf handles by checking the length
// before each comparison. The file position is left behind the head, so whoever reads next has to
// seek.
Format HeadFormat(platform::BinaryFile& file) {
  std::array<uint8_t, 16> head{};
  file.Seek(0);
  const size_t got = file.BlockRead(head.data(), head.size());
  return FormatOf(std::span<const uint8_t>(head.data(), got));
}

// The lines of a palette file, behind a UTF-8 byte-order mark if it starts with one; a line ends
// with LF, CR LF or a CR alone (as old Mac editors end it).
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.starts_with(internal::kByteOrderMark)) {
    text.remove_prefix(internal::kByteOrderMark.size());
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    text = text.substr(next);
  }
  return lines;
}

// Whole numbers separated by blanks, as many as `values` holds; false when they are not there or
// not 0..255 (what follows them, a colour's name, is free).
template <size_t N>
bool ReadNumbers(std::string_view line, std::array<int, N>& values, int max) {
  for (int& v : values) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), v);
    // from_chars accepts a minus sign, hence the test for v < 0; a number too large for int comes
    // back as an error.
    if (error != std::errc{} || v < 0 || v > max) return false;
    line.remove_prefix(static_cast<size_t>(end - line.data()));
    // A number must end at a blank or at the end of the line, so "12x" is refused, while "255 128
    // 0 Orange" passes with the name unread.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t') return false;
  }
  return true;
}

PaletteRead Refused(std::string reason) {
  PaletteRead read;
  read.refusal = std::move(reason);
  return read;
}

// False when the palette is full, which leaves it unchanged.
bool AddColour(PaletteRead& read, const std::array<int, 3>& rgb) {
  if (read.palette.count == 256) return false;
  read.palette.entries[static_cast<size_t>(read.palette.count++)] = {
      static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])};
  return true;
}

std::string LineText(size_t number) {
  return "line " + std::to_string(number + 1);
}

// "GIMP Palette", then "Name:", "Columns:" and "#" comments, then one colour a line: red, green,
// blue 0..255 and a name.
PaletteRead GimpPalette(std::string_view text) {
  PaletteRead read;
  const std::vector<std::string_view> lines = Lines(text);
  // Starts at the second line, since FormatOf has already matched the first.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty() || line.front() == '#' || line.starts_with("Name:") ||
        line.starts_with("Columns:")) {
      continue;
    }
    std::array<int, 3> rgb{};
    if (!ReadNumbers(line, rgb, 255)) {
      return Refused("is a damaged GIMP palette: " + LineText(i) + " is no colour");
    }
    if (!AddColour(read, rgb)) return Refused("is a GIMP palette of more than 256 colours");
  }
  if (read.palette.count == 0) return Refused("is a GIMP palette without colours");
  return read;
}

// "JASC-PAL", "0100", the number of colours, then one colour a line: red, green, blue 0..255.
PaletteRead JascPalette(std::string_view text) {
  PaletteRead read;
  const std::vector<std::string_view> lines = Lines(text);
  std::array<int, 1> count{};
  if (lines.size() < 3 || !ReadNumbers(lines[2], count, 256) || count[0] == 0) {
    return Refused("is a damaged JASC palette: its third line is no number of colours 1..256");
  }
  // Empty lines at its end are none of its colours.
  size_t held = lines.size();
  while (held > 3 && lines[held - 1].empty()) --held;
  if (held - 3 < static_cast<size_t>(count[0])) {
    return Refused("is a damaged JASC palette: its third line gives " + std::to_string(count[0]) +
                   (count[0] == 1 ? " colour" : " colours") + ", but " + std::to_string(held - 3) +
                   " follow");
  }
  for (size_t i = 3; i < 3 + static_cast<size_t>(count[0]); ++i) {
    std::array<int, 3> rgb{};
    if (!ReadNumbers(lines[i], rgb, 255)) {
      return Refused("is a damaged JASC palette: " + LineText(i) + " is no colour");
    }
    AddColour(read, rgb);
  }
  return read;
}

uint32_t Little32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + k])) << (8 * k);
  return v;
}

// "RIFF", its size, "PAL ", then chunks; the "data" chunk holds the version (0x0300), the number
// of entries, and each entry as red, green, blue and a flags byte.
PaletteRead RiffPalette(std::string_view bytes) {
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string_view id = bytes.substr(at, 4);
    const uint32_t size = Little32(bytes, at + 4);
    const size_t body = at + 8;
    if (size > bytes.size() - body) break;
    if (id == "data") {
      if (size < 4) break;
      const size_t count = static_cast<uint8_t>(bytes[body + 2]) |
                           static_cast<size_t>(static_cast<uint8_t>(bytes[body + 3])) << 8;
      if (count == 0) return Refused("is a RIFF palette without colours");
      if (count > 256) return Refused("is a RIFF palette of more than 256 colours");
      if (4 + count * 4 > size) break;
      PaletteRead read;
      for (size_t i = 0; i < count; ++i) {
        const size_t e = body + 4 + i * 4;
        AddColour(read, {static_cast<uint8_t>(bytes[e]), static_cast<uint8_t>(bytes[e + 1]),
                         static_cast<uint8_t>(bytes[e + 2])});
      }
      return read;
    }
    at = body + size + (size & 1);  // chunks are padded to an even size
  }
  return Refused("is a damaged RIFF palette: its data chunk is missing or cut short");
}

}  // namespace

namespace internal {

// An empty result means the file is open. The reason comes from the I/O latch, so this has to run
// while the caller's LatchKept is alive, which clears the latch afterwards if it was not set
// before.
std::string OpenFailure(platform::BinaryFile& file, std::string_view path) {
  file.Open(path);
  if (file.IsOpen()) return {};
  const int error = platform::IoLatched() ? platform::IoLatchFailure().error : 0;
  return error == platform::kErrNotAFile ? "is not a regular file"
                                         : "cannot be opened: " + platform::IoReasonText(error);
}

std::string SizeRefusal(int64_t width, int64_t height) {
  if (width <= kLargestSide && height <= kLargestSide) return {};
  return "is " + std::to_string(width) + " × " + std::to_string(height) + " pixels; at most " +
         std::to_string(kLargestSide) + " × " + std::to_string(kLargestSide) + " are read";
}

}  // namespace internal

Layout Inspect(platform::BinaryFile& file) {
  const LatchKept latch;
  switch (HeadFormat(file)) {
    case Format::kPcx:
      return internal::InspectPcx(file);
    case Format::kPng:
      return internal::InspectPng(file);
    default: {
      Layout layout;
      layout.refusal = "is not a PCX or PNG picture";
      return layout;
    }
  }
}

Layout Inspect(std::string_view path) {
  const LatchKept latch;
  platform::BinaryFile file;
  Layout layout;
  layout.refusal = internal::OpenFailure(file, path);
  if (!layout.refusal.empty()) return layout;
  return Inspect(file);
}

Image Decode(platform::BinaryFile& file, const Mapping& mapping, int32_t rows_needed) {
  const LatchKept latch;
  switch (HeadFormat(file)) {
    case Format::kPcx:
      return internal::DecodePcx(file, mapping, rows_needed);
    case Format::kPng:
      return internal::DecodePng(file, mapping, rows_needed);
    default: {
      Image image;
      image.refusal = "is not a PCX or PNG picture";
      return image;
    }
  }
}

void PutOnSurface(const Image& image, uint16_t segment) {
  const int32_t width = std::min(image.width, internal::kScreenWidth);
  const int32_t rows = std::min(image.rows_decoded, internal::kScreenHeight);
  for (int32_t y = 0; y < rows; ++y) {
    std::copy_n(image.indices.begin() + static_cast<ptrdiff_t>(y) * image.width, width,
                internal::SurfaceRow(segment, y));
  }
}

Loaded Load(std::string_view path, const Mapping& mapping, uint16_t segment) {
  const LatchKept latch;
  platform::BinaryFile file;
  Loaded loaded;
  loaded.refusal = internal::OpenFailure(file, path);
  if (!loaded.refusal.empty()) return loaded;
  const Image image = Decode(file, mapping, internal::kScreenHeight);
  loaded.refusal = image.refusal;
  if (!loaded.refusal.empty()) return loaded;
  PutOnSurface(image, segment);
  LoadColourTable(image.palette);
  loaded.palette = image.palette;
  loaded.first_row_past_end = static_cast<int16_t>(image.first_row_past_end);
  loaded.unmatched = image.unmatched;
  return loaded;
}

PaletteRead ReadPalette(platform::BinaryFile& file) {
  const LatchKept latch;
  const Format format = HeadFormat(file);
  switch (format) {
    case Format::kPcx:
      return internal::PcxPalette(file);
    case Format::kPng:
      return internal::PngPalette(file);
    case Format::kGimpPalette:
    case Format::kJascPalette:
    case Format::kRiffPalette: {
      if (file.Size() > static_cast<int64_t>(kTextLimit)) {
        return Refused("is larger than a palette file may be (1 MiB)");
      }
      std::string text(static_cast<size_t>(file.Size()), '\0');
      file.Seek(0);
      text.resize(file.BlockRead(text.data(), text.size()));
      if (format == Format::kRiffPalette) return RiffPalette(text);
      return format == Format::kGimpPalette ? GimpPalette(text) : JascPalette(text);
    }
    case Format::kUnknown:
      break;
  }
  return Refused(
      "holds no palette that can be read (a PCX or PNG picture with one, a GIMP, JASC or RIFF "
      "palette)");
}

PaletteRead ReadPalette(std::string_view path) {
  const LatchKept latch;
  platform::BinaryFile file;
  const std::string failure = internal::OpenFailure(file, path);
  if (!failure.empty()) return Refused(failure);
  return ReadPalette(file);
}

}  // namespace pictures
