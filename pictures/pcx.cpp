// PCX pictures of every layout read: 1, 2 or 4 bits with one plane, 1 bit with 2, 3 or 4 planes
// (the colours from the header's 16 entries), 8 bits with one plane (256 colours, the palette in
// the trailer), and 24 bits in three planes of red, green and blue (only onto a palette). The
// lines are run-length encoded; a run may go on into the next line, and into the lines after it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "pictures/internal.h"
#include "pictures/pictures.h"
#include "platform/break_request.h"

namespace pictures::internal {

namespace {

constexpr int64_t kImageStart = kPcxHeaderSize;
constexpr int64_t kTrailerSize = kPcxTrailerSize;
constexpr int64_t kBlockSize = 4096;

uint16_t Get16(const std::array<uint8_t, kPcxHeaderSize>& b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

// What is left of the last run, carried on into the next line.
struct Run {
  uint8_t value = 0;
  int32_t left = 0;
};

// The run-length codes from byte 128 on, read a block of 4096 bytes at a time as the picture
// library reads them. A block read that delivers less than a whole block is the end of the file:
// no block is read behind it. For fewer than 256 colours the codes end there. For 256 colours
// (`repeating`) the reader goes on as the library's does in a fresh run: through the whole block
// buffer again and again, what earlier blocks left behind the bytes the last one delivered
// included (zeros behind a file shorter than a block), until a line can get no more bytes from it.
class CodeReader {
 public:
  CodeReader(platform::BinaryFile& file, bool repeating) : file_(file), repeating_(repeating) {
    file_.Seek(kImageStart);
  }

  // A line begins: the look for passes over the buffer that make nothing starts anew.
  void StartLine() { made_at_read_ = {-1, -1}; }

  // The next code, read through a block read where it needs one: its value and how many times it
  // stands, `made` the line's bytes before it; false when there is none.
  bool Next(uint8_t& value, int32_t& count, int32_t made) {
    uint8_t code = 0;
    if (!Byte(code, made)) return false;
    count = 1;
    if ((code & 0xC0) == 0xC0) {
      count = code & 0x3F;
      if (!Byte(code, made)) return false;
    }
    value = code;
    return true;
  }

  // The codes that lie wholly in the block from here on, into `line` from `at` up to `length`: a
  // run that goes on behind it is left in `run`. The line's bytes made, up to the first code that
  // needs a block read (or `length`).
  int32_t InBlock(uint8_t* line, int32_t at, int32_t length, Run& run) {
    while (at < length && at_ < limit_) {
      const uint8_t code = block_[static_cast<size_t>(at_)];
      if ((code & 0xC0) != 0xC0) {
        line[at++] = code;
        ++at_;
        continue;
      }
      if (at_ + 1 == limit_) break;  // its value lies behind a block read
      const int32_t count = code & 0x3F;
      const uint8_t value = block_[static_cast<size_t>(at_ + 1)];
      at_ += 2;
      const int32_t n = std::min(count, length - at);
      std::memset(line + at, value, static_cast<size_t>(n));
      at += n;
      run = {value, count - n};
    }
    return at;
  }

  // Behind the end of the file, two passes over the buffer in a row made no byte of the line (a
  // buffer of runs of length 0): no later pass makes one. The code that found it still counts.
  bool Endless() const { return endless_; }

  // The file offset of the next byte handed out, as if every block read had delivered a whole
  // block.
  int64_t Offset() const { return kImageStart + kBlockSize * (blocks_ - 1) + at_; }
  // Where the bytes the file delivered end; -1 while every block came whole.
  int64_t DeliveredEnd() const { return delivered_end_; }

 private:
  bool Byte(uint8_t& b, int32_t made) {
    if (at_ == limit_ && !Refill(made)) return false;
    b = block_[static_cast<size_t>(at_++)];
    return true;
  }

  bool Refill(int32_t made) {
    ++blocks_;
    at_ = 0;
    if (delivered_end_ < 0) {
      const auto got = static_cast<int64_t>(file_.BlockRead(block_.data(), block_.size()));
      if (got < kBlockSize) delivered_end_ = Offset() + got;
      limit_ = repeating_ ? kBlockSize : got;
      if (got == kBlockSize) return true;
    } else if (!repeating_) {
      limit_ = 0;
    }
    if (!repeating_) return limit_ > 0;
    if (made_at_read_[0] == made) endless_ = true;
    made_at_read_ = {made_at_read_[1], made};
    return true;
  }

  platform::BinaryFile& file_;
  const bool repeating_;
  std::array<uint8_t, kBlockSize> block_{};
  int64_t at_ = kBlockSize;  // spent: the first byte reads a block
  int64_t limit_ = kBlockSize;
  int64_t blocks_ = 0;
  int64_t delivered_end_ = -1;
  std::array<int32_t, 2> made_at_read_{-1, -1};  // the line's bytes at the last two block reads
  bool endless_ = false;
};

// One line of `line.size()` bytes; the bytes made, fewer than the line's when the codes ended
// before it or the reader is endless.
int32_t ReadLine(CodeReader& codes, Run& run, std::vector<uint8_t>& line) {
  const auto length = static_cast<int32_t>(line.size());
  codes.StartLine();
  int32_t at = 0;
  while (at < length) {
    if (run.left > 0) {
      const int32_t n = std::min(run.left, length - at);
      std::memset(line.data() + at, run.value, static_cast<size_t>(n));
      at += n;
      run.left -= n;
      continue;
    }
    if (codes.Endless()) break;
    at = codes.InBlock(line.data(), at, length, run);
    if (at == length || run.left > 0) continue;
    if (!codes.Next(run.value, run.left, at)) break;  // the code behind a block read
  }
  return at;
}

// The palette trailer of a file of 256 colours into `palette`: the marker kTrailerSize bytes
// before the end, then the entries; false when it is not there.
bool ReadTrailer(platform::BinaryFile& file, Palette& palette) {
  const int64_t size = file.Size();
  std::array<uint8_t, kTrailerSize> trailer{};
  if (size < kTrailerSize) return false;
  file.Seek(size - kTrailerSize);
  if (file.ReadExact(trailer.data(), trailer.size()) != trailer.size() ||
      trailer[0] != kPcxPaletteMarker) {
    return false;
  }
  for (size_t i = 0; i < 256; ++i) {
    palette.entries[i] = {trailer[1 + 3 * i], trailer[2 + 3 * i], trailer[3 + 3 * i]};
  }
  return true;
}

std::string LayoutText(const PcxHead& h) {
  return std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits") + " per pixel, " +
         std::to_string(h.planes) + (h.planes == 1 ? " plane" : " planes");
}

}  // namespace

PcxHead ParsePcxHead(const std::array<uint8_t, kPcxHeaderSize>& b) {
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
  // Each plane adds one bit to the index, so 4 planes give 1 << 4 = 16 colours.
  if (h.bits == 1 && h.planes >= 2 && h.planes <= 4) return 1 << h.planes;
  if (h.bits == 8 && h.planes == 3) return 0;
  return -1;
}

Layout InspectPcx(platform::BinaryFile& file) {
  Layout layout;
  layout.format = Format::kPcx;
  std::array<uint8_t, kPcxHeaderSize> bytes{};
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
  } else if (std::string size = SizeRefusal(h.width, h.height); !size.empty()) {
    layout.refusal = std::move(size);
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
  std::array<uint8_t, kPcxHeaderSize> bytes{};
  file.Seek(0);
  file.ReadExact(bytes.data(), bytes.size());
  const PcxHead h = ParsePcxHead(bytes);
  const int colours = PcxColours(h);
  if (colours == 256) {
    if (file.Size() < kImageStart + kTrailerSize || !ReadTrailer(file, read.palette)) {
      read.refusal = "holds no 256-colour palette";
      read.palette = {};
      return read;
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

Image DecodePcx(platform::BinaryFile& file, const Mapping& mapping, int32_t rows_needed) {
  Image image;
  const Layout layout = InspectPcx(file);
  if (!layout.refusal.empty()) {
    image.refusal = layout.refusal;
    return image;
  }
  if (layout.true_colour && mapping.onto == nullptr) {
    image.refusal = NeedsPalette(layout.kind);
    return image;
  }
  std::array<uint8_t, kPcxHeaderSize> bytes{};
  file.Seek(0);
  file.ReadExact(bytes.data(), bytes.size());
  const PcxHead h = ParsePcxHead(bytes);
  // 256 colours: the picture library's reader, the data up to the trailer; without a trailer the
  // indices stand and the colours are black.
  const bool seed = layout.seed_pcx;
  Palette own;
  int64_t data_end = file.Size();
  if (seed) {
    own.count = 256;
    if (ReadTrailer(file, own)) data_end -= kTrailerSize;
  } else if (!layout.true_colour) {
    own = PcxPalette(file).palette;
  }

  const int32_t width = h.width;
  const int32_t rows = std::clamp(rows_needed, 0, h.height);
  image.width = width;
  image.height = h.height;
  image.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);

  // A line as the file holds it, plane after plane. Where its planes hold fewer bytes than the
  // width needs (only behind the columns the screen shows), the pixels behind them read as 0.
  const int32_t per_plane = h.bytes_per_plane;
  const int32_t needed = (width * h.bits + 7) / 8;
  std::vector<uint8_t> line(static_cast<size_t>(per_plane) * static_cast<size_t>(h.planes));
  std::vector<uint8_t> padded;
  const uint8_t* planes = line.data();
  int32_t stride = per_plane;
  if (per_plane < needed) {
    padded.resize(static_cast<size_t>(needed) * static_cast<size_t>(h.planes));
    planes = padded.data();
    stride = needed;
  }

  CodeReader codes(file, seed);
  Run run;
  const Palette* onto = mapping.onto;
  Mapper mapper(onto != nullptr ? *onto : own, mapping);
  mapper.MarkInto(image);
  image.rows_decoded = rows;
  for (int32_t y = 0; y < rows; ++y) {
    if (platform::BreakRequested()) {
      Image broken;
      broken.refusal = kBrokenOff;
      return broken;
    }
    const int32_t made = ReadLine(codes, run, line);
    const bool complete = made == static_cast<int32_t>(line.size());
    if (seed) {
      // An endless reader leaves the rest of the line 0; the data end where the trailer begins,
      // or where a file cut short under the read stopped delivering.
      std::fill(line.begin() + made, line.end(), uint8_t{0});
      const int64_t delivered = codes.DeliveredEnd();
      const int64_t end = delivered >= 0 ? std::min(data_end, delivered) : data_end;
      if (image.first_row_past_end < 0 && codes.Offset() > end) image.first_row_past_end = y;
    } else if (!complete) {
      image.first_row_past_end = y;
      image.rows_decoded = y + 1;
      std::fill(line.begin(), line.end(), uint8_t{0});
    }
    if (planes != line.data()) {
      for (int32_t p = 0; p < h.planes; ++p) {
        std::copy_n(line.begin() + p * per_plane, per_plane, padded.begin() + p * stride);
      }
    }
    uint8_t* row = image.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (seed && onto == nullptr) {
      std::copy_n(planes, width, row);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      if (layout.true_colour) {
        const platform::Rgb8 colour{planes[x], planes[stride + x], planes[2 * stride + x]};
        row[x] = mapper.Map(x, y, colour);
        continue;
      }
      unsigned index = 0;
      if (h.planes == 1) {
        const int32_t bit = x * h.bits;
        const uint8_t byte = planes[bit / 8];
        index = (byte >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
      } else {
        for (int32_t p = 0; p < h.planes; ++p) {
          const uint8_t byte = planes[p * stride + x / 8];
          index |= ((byte >> (7 - x % 8)) & 1u) << p;
        }
      }
      row[x] = onto != nullptr ? mapper.Map(x, y, own.entries[index]) : static_cast<uint8_t>(index);
    }
    if (!seed && !complete) break;
  }
  image.unmatched = mapper.unmatched();
  image.palette = onto != nullptr ? *onto : own;
  // A file cut short holds fewer rows than were asked for: only those are kept.
  image.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(image.rows_decoded));
  if (!image.inexact.empty()) image.inexact.resize(image.indices.size());
  return image;
}

}  // namespace pictures::internal
