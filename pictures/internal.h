// What the readers of this library share: the surface they write rows into, the mapping of a
// colour onto a palette, and the reasons they give.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pictures/values.h"
#include "platform/binary_file.h"
#include "platform/memory.h"

namespace pictures::internal {

// libspng, loaded when the first PNG is read or written: a program linked with it would load it,
// and zlib and libm, at every start, and most runs read no PNG. Its header gives the types at build
// time; nothing of the library is linked.
constexpr const char* kSpngLibraryFile = "libspng.so.0";

// The UTF-8 byte-order mark an editor may put before a palette file's text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr int32_t kScreenWidth = platform::kSurfaceWidth;
constexpr int32_t kScreenHeight = platform::kSurfaceHeight;

// A row of the surface at `segment`.
uint8_t* SurfaceRow(uint16_t segment, int32_t y);

// Colours onto one palette: the lowest entry that shows the same colour at 6 bits a component,
// else (with `nearest`, or for the picture's preview) the closest by squared distance in 6-bit
// RGB, lowest index on a tie. A small cache keeps the colours met last.
class Mapper {
 public:
  Mapper(const Palette& onto, const Mapping& mapping) : onto_(onto), mapping_(mapping) {}

  // The index for the colour of pixel (x, y); the first pixel of the regions checked that the
  // palette does not hold is kept, and with Mapping::mark_inexact every such pixel is marked in
  // the image's mask (MarkInto).
  uint8_t Map(int32_t x, int32_t y, platform::Rgb8 colour);
  // Where pixels the palette does not hold are marked: `image`'s mask, made width x rows_decoded.
  void MarkInto(Image& image);
  const Unmatched& unmatched() const { return unmatched_; }

  struct Found {
    uint8_t index;
    bool exact;  // the palette holds the colour itself
  };
  Found Find(platform::Rgb8 colour);
  // Pixel (x, y) lies in one of the regions checked.
  bool Checked(int32_t x, int32_t y) const;

 private:
  const Palette& onto_;
  const Mapping& mapping_;
  Unmatched unmatched_;
  uint8_t* inexact_ = nullptr;  // the mask marked, null: none
  size_t inexact_width_ = 0;
  struct Slot {
    uint32_t key = 0;  // 1 + the 18-bit colour; 0: empty
    Found found{};
  };
  std::array<Slot, 1024> cache_{};
};

}  // namespace pictures::internal

#include "platform/binary_file.h"
#include "platform/iolatch.h"

namespace pictures::internal {

// Leaves the I/O latch as it was found: a reader's failed reads are its own refusals.
class LatchKept {
 public:
  LatchKept() : was_set_(platform::IoLatched()) {}
  ~LatchKept() {
    if (!was_set_) platform::ClearIoLatch();
  }
  LatchKept(const LatchKept&) = delete;
  LatchKept& operator=(const LatchKept&) = delete;

 private:
  bool was_set_;
};

// The file opened through the file layer, or why not (for a reader's refusal).
std::string OpenFailure(platform::BinaryFile& file, std::string_view path);

// Why a picture of `width` x `height` (as its header gives them, at least 1 x 1) is not read:
// beyond kLargestSide on either side. Empty when it is read.
std::string SizeRefusal(int64_t width, int64_t height);

// A PCX file: the header, the run-length encoded lines, and for 256 colours the palette trailer at
// the end: the marker, then 256 entries of red, green, blue.
constexpr int32_t kPcxHeaderSize = 128;
constexpr int32_t kPcxTrailerSize = 769;
constexpr uint8_t kPcxPaletteMarker = 12;

// The PCX header's fields the pictures are read by; the window and the line's length are
// unsigned.
struct PcxHead {
  int bits = 0;
  int planes = 0;
  int32_t bytes_per_plane = 0;  // per line
  int32_t width = 0;            // Xmax - Xmin + 1
  int32_t height = 0;           // Ymax - Ymin + 1
  std::array<uint8_t, 48> colour_map{};
};
PcxHead ParsePcxHead(const std::array<uint8_t, kPcxHeaderSize>& bytes);

// The PCX layouts: the colours an indexed layout has (0: none of its own, 24 bits; -1: a layout
// that is not read).
int PcxColours(const PcxHead& head);

// The readers, each over a file opened by the caller and read from its start.
Layout InspectPcx(platform::BinaryFile& file);
Image DecodePcx(platform::BinaryFile& file, const Mapping& mapping, int32_t rows_needed);
// The palette of an indexed PCX: the trailer's for 8 bits, else the header's.
PaletteRead PcxPalette(platform::BinaryFile& file);

Layout InspectPng(platform::BinaryFile& file);
Image DecodePng(platform::BinaryFile& file, const Mapping& mapping, int32_t rows_needed);
PaletteRead PngPalette(platform::BinaryFile& file);

}  // namespace pictures::internal
