// A small PCX fixture writer for tests: a 128-byte header with any field values, image data as
// run-length encoded lines or as raw code bytes, an optional 769-byte palette trailer or any other
// tail, written to a file. Every byte of the file is under the test's control.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The header's fields, laid out as the file holds them (two-byte fields little-endian, signed).
// The defaults describe a 320 x 200 picture with one 8-bit plane.
struct PcxHeaderFields {
  uint8_t Manufacturer = 10;
  uint8_t Version = 5;
  uint8_t Encoding = 1;
  uint8_t Bits_per_pixel = 8;
  int16_t Xmin = 0;
  int16_t Ymin = 0;
  int16_t Xmax = 319;
  int16_t Ymax = 199;
  int16_t Hdpi = 320;
  int16_t Vdpi = 200;
  std::array<uint8_t, 48> ColorMap{};
  uint8_t Reserved = 0;
  uint8_t Nplanes = 1;
  int16_t Bytes_per_line_per_plane = 320;
  int16_t PaletteInfo = 1;
  int16_t HscreenSize = 0;
  int16_t VscreenSize = 0;
  std::array<uint8_t, 54> Filler{};
};

// The 128 header bytes of `fields`.
std::array<uint8_t, 128> EncodeHeader(const PcxHeaderFields& fields);

// Run-length codes of one line, as a simple encoder writes them: runs of up to 63 equal bytes
// become a run code and the value; a single byte below 192 stands for itself; a single byte of 192
// or more becomes $C1 and the value. Runs never cross the line's end.
std::vector<uint8_t> EncodeLine(const std::vector<uint8_t>& line);

// 256 entries of red, green, blue, 8-bit.
using PcxPalette = std::array<std::array<uint8_t, 3>, 256>;

// A palette whose entry i is (i, 255 - i, (i * 7) & 255): every entry and component differ.
PcxPalette TestPalette();

class PcxWriter {
 public:
  PcxWriter() = default;
  explicit PcxWriter(const PcxHeaderFields& fields) : header_(fields) {}

  PcxHeaderFields& header() { return header_; }
  // Uses these 128 bytes as the header instead of the fields (e.g. a header cut short later).
  PcxWriter& RawHeader(const std::vector<uint8_t>& bytes);
  // Appends one line, run-length encoded with EncodeLine.
  PcxWriter& Line(const std::vector<uint8_t>& line);
  // Appends `count` lines, each `width` bytes of value(x, y).
  template <typename F>
  PcxWriter& Lines(int width, int count, F value) {
    for (int y = 0; y < count; ++y) {
      std::vector<uint8_t> line(static_cast<size_t>(width));
      for (int x = 0; x < width; ++x)
        line[static_cast<size_t>(x)] = static_cast<uint8_t>(value(x, y));
      Line(line);
    }
    return *this;
  }
  // Appends code bytes exactly as given.
  PcxWriter& Codes(const std::vector<uint8_t>& codes);
  // Appends the 769-byte palette trailer: marker 12 and the 768 bytes of `palette`.
  PcxWriter& Palette(const PcxPalette& palette);
  // Appends any bytes behind the data (e.g. a damaged trailer).
  PcxWriter& Tail(const std::vector<uint8_t>& bytes);

  // The whole file: header, data, tail. When `truncate_to` >= 0, only that many first bytes.
  std::vector<uint8_t> Bytes(long truncate_to = -1) const;
  // Writes Bytes(truncate_to) to `path`; aborts the test (ADD_FAILURE) if it cannot.
  void Write(const std::string& path, long truncate_to = -1) const;

 private:
  PcxHeaderFields header_;
  std::vector<uint8_t> raw_header_;
  bool use_raw_header_ = false;
  std::vector<uint8_t> body_;
};

// A 256-colour sheet of `width` x `height` pixels with TestPalette's trailer, every pixel telling
// its place ((x * 7 + y * 3) & 255), written to `path`.
void WritePlaceSheet(const std::string& path, int width, int height);

// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace testsupport
