/*
 * Builds PCX files in memory and writes them to disk for tests. Body bytes collect in body_ in the
 * order the calls are made, so a palette trailer has to be added after the lines it belongs to.
 * The header stays apart until Bytes joins it to the body, so field changes made after the lines
 * still count. Bytes builds a new vector and leaves the writer unchanged, so one writer can give
 * both a whole file and cut-off ones.
 */
#include "tests/support/pcx_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace testsupport {
namespace {

void Put16(std::array<uint8_t, 128>& bytes, size_t offset, int16_t value) {
  // Going through the unsigned type keeps the bit pattern of negative values: -2 becomes 0xFFFE,
  // stored as FE FF, and 319 is stored as 3F 01.
  const auto u = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(u & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

std::array<uint8_t, 128> EncodeHeader(const PcxHeaderFields& f) {
  std::array<uint8_t, 128> b{};
  b[0] = f.Manufacturer;
  b[1] = f.Version;
  b[2] = f.Encoding;
  b[3] = f.Bits_per_pixel;
  Put16(b, 4, f.Xmin);
  Put16(b, 6, f.Ymin);
  Put16(b, 8, f.Xmax);
  Put16(b, 10, f.Ymax);
  Put16(b, 12, f.Hdpi);
  Put16(b, 14, f.Vdpi);
  for (size_t i = 0; i < 48; ++i) b[16 + i] = f.ColorMap[i];
  b[64] = f.Reserved;
  b[65] = f.Nplanes;
  Put16(b, 66, f.Bytes_per_line_per_plane);
  Put16(b, 68, f.PaletteInfo);
  Put16(b, 70, f.HscreenSize);
  Put16(b, 72, f.VscreenSize);
  for (size_t i = 0; i < 54; ++i) b[74 + i] = f.Filler[i];
  return b;
}

std::vector<uint8_t> EncodeLine(const std::vector<uint8_t>& line) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < line.size()) {
    const uint8_t value = line[i];
    // A run stops at 63 because the count has only the low six bits of the code byte. Seventy
    // bytes of 5 become FF 05 C7 05: a run of 63, then one of 7.
    size_t run = 1;
    while (i + run < line.size() && line[i + run] == value && run < 63) ++run;
    if (run == 1 && value < 0xC0) {
      out.push_back(value);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(value);
    }
    i += run;
  }
  return out;
}

PcxPalette TestPalette() {
  PcxPalette p{};
  for (int i = 0; i < 256; ++i) {
    p[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                 static_cast<uint8_t>((i * 7) & 255)};
  }
  return p;
}

void WritePlaceSheet(const std::string& path, int width, int height) {
  PcxHeaderFields fields;
  // Xmax and Ymax are the last column and row, inclusive, hence one less than the size.
  fields.Xmax = static_cast<int16_t>(width - 1);
  fields.Ymax = static_cast<int16_t>(height - 1);
  fields.Bytes_per_line_per_plane = static_cast<int16_t>(width);
  PcxWriter sheet(fields);
  sheet.Lines(width, height, [](int x, int y) { return (x * 7 + y * 3) & 255; })
      .Palette(TestPalette());
  sheet.Write(path);
}

PcxWriter& PcxWriter::RawHeader(const std::vector<uint8_t>& bytes) {
  // Any length is accepted, and from here on the header fields no longer affect the output.
  raw_header_ = bytes;
  use_raw_header_ = true;
  return *this;
}

PcxWriter& PcxWriter::Line(const std::vector<uint8_t>& line) {
  const auto codes = EncodeLine(line);
  body_.insert(body_.end(), codes.begin(), codes.end());
  return *this;
}

PcxWriter& PcxWriter::Codes(const std::vector<uint8_t>& codes) {
  body_.insert(body_.end(), codes.begin(), codes.end());
  return *this;
}

PcxWriter& PcxWriter::Palette(const PcxPalette& palette) {
  body_.push_back(12);
  for (const auto& entry : palette) body_.insert(body_.end(), entry.begin(), entry.end());
  return *this;
}

PcxWriter& PcxWriter::Tail(const std::vector<uint8_t>& bytes) {
  return Codes(bytes);
}

std::vector<uint8_t> PcxWriter::Bytes(long truncate_to) const {
  std::vector<uint8_t> out;
  if (use_raw_header_) {
    out = raw_header_;
  } else {
    const auto h = EncodeHeader(header_);
    out.assign(h.begin(), h.end());
  }
  out.insert(out.end(), body_.begin(), body_.end());
  // The limit counts from the start of the header, so 128 leaves just an encoded header and 0
  // gives no bytes. A limit beyond the end adds no padding.
  if (truncate_to >= 0 && static_cast<size_t>(truncate_to) < out.size()) {
    out.resize(static_cast<size_t>(truncate_to));
  }
  return out;
}

void PcxWriter::Write(const std::string& path, long truncate_to) const {
  // ADD_FAILURE marks the test as failed but does not return from it, so the statements after this
  // call still run.
  if (!WriteFileBytes(path, Bytes(truncate_to))) ADD_FAILURE() << "cannot write fixture " << path;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An empty file gives the same result as one that cannot be opened.
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
