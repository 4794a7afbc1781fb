// PNG pictures through libspng, row by row: only the rows needed are decoded (an interlaced
// picture's passes are read once, each pass's pixels put where they belong, and the last pass no
// further than the rows needed), so beside its indices a picture costs one of its rows. Indexed
// pictures of 1, 2, 4 or 8 bits keep their indices and their palette's order; grey and truecolour
// ones, with or without alpha, are mapped onto a palette. Transparency is the colour key: an
// indexed picture's tRNS that makes one index fully transparent names it, and a pixel of alpha
// below 128 becomes the key the mapping gives (without one it keeps its colour, and the first such
// pixel is told).
#include <spng.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "pictures/internal.h"
#include "pictures/pictures.h"
#include "platform/break_request.h"
#include "platform/shared_library.h"

namespace pictures::internal {

namespace {

constexpr uint8_t kIndexed = SPNG_COLOR_TYPE_INDEXED;
// The largest chunk libspng takes, and what it keeps of the chunks beside the image.
constexpr size_t kChunkLimit = size_t{1} << 26;

struct SpngFunctions {
  decltype(&spng_ctx_new) ctx_new = nullptr;
  decltype(&spng_ctx_free) ctx_free = nullptr;
  decltype(&spng_set_chunk_limits) set_chunk_limits = nullptr;
  decltype(&spng_set_png_stream) set_png_stream = nullptr;
  decltype(&spng_set_png_buffer) set_png_buffer = nullptr;
  decltype(&spng_get_ihdr) get_ihdr = nullptr;
  decltype(&spng_get_plte) get_plte = nullptr;
  decltype(&spng_get_trns) get_trns = nullptr;
  decltype(&spng_strerror) strerror = nullptr;
  decltype(&spng_decode_image) decode_image = nullptr;
  decltype(&spng_get_row_info) get_row_info = nullptr;
  decltype(&spng_decode_row) decode_row = nullptr;
  decltype(&spng_decode_chunks) decode_chunks = nullptr;
  decltype(&spng_set_crc_action) set_crc_action = nullptr;
  // zlib's checksum, found through libspng's own libraries; null where that library has none:
  // then every row is decoded, for libspng to check each chunk to the end.
  unsigned long (*crc32)(unsigned long, const unsigned char*, unsigned int) = nullptr;
};

// The process's libspng, tried once; null when it cannot be loaded or lacks a function.
const SpngFunctions* SpngLibrary() {
  return platform::LoadedOnce<SpngFunctions>(
      kSpngLibraryFile, [](void* library, SpngFunctions& found) {
        platform::FindFunction(library, "crc32", found.crc32);  // may be missing
#define VGAPAS_FIND(function) platform::FindFunction(library, "spng_" #function, found.function)
        return VGAPAS_FIND(ctx_new) && VGAPAS_FIND(ctx_free) && VGAPAS_FIND(set_chunk_limits) &&
               VGAPAS_FIND(set_png_stream) && VGAPAS_FIND(set_png_buffer) &&
               VGAPAS_FIND(get_ihdr) && VGAPAS_FIND(get_plte) && VGAPAS_FIND(get_trns) &&
               VGAPAS_FIND(strerror) && VGAPAS_FIND(decode_image) && VGAPAS_FIND(get_row_info) &&
               VGAPAS_FIND(decode_row) && VGAPAS_FIND(decode_chunks) && VGAPAS_FIND(set_crc_action);
#undef VGAPAS_FIND
      });
}

// Why a PNG picture cannot be read at all here.
std::string NoLibrary() {
  return std::string("cannot be read: the PNG library ") + kSpngLibraryFile + " cannot be loaded";
}

Image Refused(std::string reason) {
  Image image;
  image.refusal = std::move(reason);
  return image;
}

struct CtxFree {
  decltype(&spng_ctx_free) free;
  void operator()(spng_ctx* ctx) const { free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

// A decoder, and the file's bytes it decodes from where the file is held whole in memory.
struct Decoder {
  // Before the decoder: it outlives it. No initialiser: the file's bytes are copied over it.
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  Ctx ctx;
  spng_ctx* get() const { return ctx.get(); }
};

int ReadFromFile(spng_ctx* /*ctx*/, void* user, void* dest, size_t length) {
  auto* file = static_cast<platform::BinaryFile*>(user);
  return file->BlockRead(dest, length) == length ? 0 : SPNG_IO_EOF;
}

std::string Damaged(const SpngFunctions& spng, int error) {
  return std::string("is a damaged PNG picture: ") + spng.strerror(error);
}

// A decoder at the start of the file, its header read; `error` says why not. A file that the
// read-ahead holds whole is handed to libspng as it stands (copied out of the read-ahead into a
// buffer with no initialiser, with no read of the file), which inflates straight from it; through
// a stream libspng copies every chunk into a buffer of its own and inflates it from there, about
// 10 % slower for a screen's picture. A larger file, or one cut short since it was opened, is read
// as a stream, as far as the rows decoded need.
Decoder Open(const SpngFunctions& spng, platform::BinaryFile& file, spng_ihdr& ihdr, int& error) {
  file.Seek(0);
  Decoder d{nullptr, 0, Ctx(spng.ctx_new(0), CtxFree{spng.ctx_free})};
  error = d.ctx == nullptr ? SPNG_EMEM : 0;
  if (error == 0) error = spng.set_chunk_limits(d.get(), kChunkLimit, kChunkLimit);
  // A wrong checksum refuses the file in any chunk read, an ancillary one too (libspng would
  // drop that chunk and go on).
  if (error == 0) error = spng.set_crc_action(d.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  const int64_t size = file.IsOpen() ? file.Size() : 0;
  if (error == 0 && size > 0 && size <= static_cast<int64_t>(file.ReadAhead())) {
    d.size = static_cast<size_t>(size);
    d.bytes = std::make_unique_for_overwrite<uint8_t[]>(d.size);
    if (file.ReadExact(d.bytes.get(), d.size) != d.size) {
      d.bytes.reset();
      file.Seek(0);
    }
  }
  if (error == 0) {
    error = d.bytes == nullptr ? spng.set_png_stream(d.get(), ReadFromFile, &file)
                               : spng.set_png_buffer(d.get(), d.bytes.get(), d.size);
  }
  if (error == 0) error = spng.get_ihdr(d.get(), &ihdr);
  return d;
}

std::string KindText(const spng_ihdr& ihdr) {
  const bool grey = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                    ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  return std::string(grey ? "a grey" : "a truecolour") + " PNG picture (" +
         std::to_string(ihdr.bit_depth) + " bits a channel)";
}

// Every chunk of the file from the signature to the end chunk, each one's checksum checked, for a
// picture whose decode stopped before its last row: what libspng would have read on to, and
// refused as it refuses them behind the image data (image data after another chunk, a second
// header, a critical chunk it does not know). Nothing is inflated: the image data behind the rows
// needed are only summed. 0, or libspng's error code.
int CheckEveryChunk(const SpngFunctions& spng, platform::BinaryFile& file) {
  constexpr size_t kSignature = 8;
  file.Seek(kSignature);
  std::vector<uint8_t> buffer(size_t{1} << 16);
  bool image_data = false;  // an image data chunk was met
  bool behind = false;      // and a chunk of another type behind it
  for (bool first = true;; first = false) {
    uint8_t head[8];
    if (file.ReadExact(head, sizeof head) != sizeof head) return SPNG_IO_EOF;
    const auto is = [&head](const char* type) { return std::equal(head + 4, head + 8, type); };
    const uint32_t length = uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 |
                            uint32_t{head[2]} << 8 | uint32_t{head[3]};
    if (length > INT32_MAX) return SPNG_ECHUNK_SIZE;
    unsigned long crc = spng.crc32(0, head + 4, 4);
    for (uint32_t left = length; left > 0;) {
      if (platform::BreakRequested()) return SPNG_IO_ERROR;
      const auto part = static_cast<uint32_t>(std::min<size_t>(left, buffer.size()));
      if (file.ReadExact(buffer.data(), part) != part) return SPNG_IO_EOF;
      crc = spng.crc32(crc, buffer.data(), part);
      left -= part;
    }
    uint8_t stored[4];
    if (file.ReadExact(stored, sizeof stored) != sizeof stored) return SPNG_IO_EOF;
    const uint32_t expected = uint32_t{stored[0]} << 24 | uint32_t{stored[1]} << 16 |
                              uint32_t{stored[2]} << 8 | uint32_t{stored[3]};
    if (expected != static_cast<uint32_t>(crc)) return SPNG_ECHUNK_CRC;
    if (is("IEND")) return 0;
    if (is("IDAT")) {
      if (behind) return SPNG_ECHUNK_POS;
      image_data = true;
    } else {
      behind = image_data;
    }
    if (is("IHDR") && !first) return SPNG_ECHUNK_POS;
    const bool critical = (head[4] & 0x20) == 0;
    if (critical && !is("IHDR") && !is("PLTE") && !is("IDAT")) {
      return SPNG_ECHUNK_UNKNOWN_CRITICAL;
    }
  }
}

// Where the pixels of an interlaced pass lie in a row: the first column and the step.
constexpr int kPassStart[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The rows 0 .. rows_needed - 1 of the picture decoded: into the image given back (`keep`), or
// decoded and dropped, nothing allocated for them and the colour kind not judged (for the look at
// a header, which finds a damaged file then). The size is judged before anything is allocated.
Image Read(const SpngFunctions& spng, platform::BinaryFile& file, const Mapping& mapping,
           int32_t rows_needed, bool keep) {
  spng_ihdr ihdr{};
  int error = 0;
  const Decoder ctx = Open(spng, file, ihdr, error);
  if (error != 0) return Refused(Damaged(spng, error));
  if (std::string size = SizeRefusal(ihdr.width, ihdr.height); !size.empty()) {
    return Refused(std::move(size));
  }
  const bool indexed = ihdr.color_type == kIndexed;
  if (!indexed && mapping.onto == nullptr && keep) return Refused(NeedsPalette(KindText(ihdr)));
  Palette own;
  if (indexed) {
    spng_plte plte{};
    error = spng.get_plte(ctx.get(), &plte);
    if (error != 0) return Refused(Damaged(spng, error));
    for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
      own.entries[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
    }
    own.count = static_cast<int>(std::min<uint32_t>(plte.n_entries, 256));
  }
  int transparent_index = -1;
  if (indexed) {
    spng_trns trns{};
    if (spng.get_trns(ctx.get(), &trns) == 0) {
      int clear = 0;
      for (uint32_t i = 0; i < trns.n_type3_entries && i < 256; ++i) {
        if (trns.type3_alpha[i] == 0 && clear++ == 0) transparent_index = static_cast<int>(i);
      }
      if (clear != 1) transparent_index = -1;
    }
  }
  const auto width = static_cast<int32_t>(ihdr.width);
  const auto height = static_cast<int32_t>(ihdr.height);
  // Without a checksum of its own here, every row is decoded for the whole file's check, for
  // libspng to read to the end.
  const bool every_row = mapping.check_every_chunk && spng.crc32 == nullptr;
  const int32_t rows = every_row ? height : std::clamp(rows_needed, 0, height);
  Image image;
  if (keep) {
    image.width = width;
    image.height = height;
    image.indices.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
  }
  const Palette* onto = mapping.onto;
  Mapper mapper(onto != nullptr ? *onto : own, mapping);
  if (keep) mapper.MarkInto(image);
  image.palette = onto != nullptr ? *onto : own;
  image.rows_decoded = rows;
  // Onto another palette the file's index means nothing: its pixels are transparent ones.
  image.transparent_index = onto == nullptr ? transparent_index : -1;
  if (rows == 0) return image;
  // Indices as the file packs them; every other kind as 8-bit red, green, blue and alpha.
  const int format = indexed ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
  const size_t row_bytes =
      indexed ? (size_t{ihdr.width} * ihdr.bit_depth + 7) / 8 : size_t{ihdr.width} * 4;
  error = spng.decode_image(ctx.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE);
  if (error != 0) return Refused(Damaged(spng, error));
  std::vector<uint8_t> row(row_bytes);
  const bool interlaced = ihdr.interlace_method == SPNG_INTERLACE_ADAM7;
  const unsigned bits = ihdr.bit_depth;
  for (;;) {
    if (platform::BreakRequested()) return Refused(std::string(kBrokenOff));
    spng_row_info info{};
    // Pixels of less than a byte are put into the row among the bytes already there.
    if (indexed && bits < 8) std::fill(row.begin(), row.end(), uint8_t{0});
    error = spng.get_row_info(ctx.get(), &info);
    const auto y = static_cast<int32_t>(info.row_num);
    const int pass = interlaced ? info.pass : 6;
    // A whole row of 8-bit indices as they stand is the image's row itself: decoded straight there.
    const bool whole_row =
        error == 0 && y < rows && keep && indexed && bits == 8 && onto == nullptr && pass == 6;
    uint8_t* const into =
        whole_row ? image.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width)
                  : row.data();
    if (error == 0) error = spng.decode_row(ctx.get(), into, row.size());
    if (error != 0 && error != SPNG_EOI) return Refused(Damaged(spng, error));
    if (!whole_row && y < rows && keep) {
      uint8_t* out = image.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int32_t x = kPassStart[pass]; x < width; x += kPassStep[pass]) {
        if (indexed) {
          const size_t bit = size_t{static_cast<uint32_t>(x)} * bits;
          const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
          if (onto != nullptr && static_cast<int>(index) == transparent_index) {
            if (mapping.key >= 0) {
              out[x] = static_cast<uint8_t>(mapping.key);
              continue;
            }
            if (Unmatched& first = image.translucent;
                !first.found || y < first.y || (y == first.y && x < first.x)) {
              first = {true, x, y, own.entries[index]};
            }
          }
          out[x] =
              onto != nullptr ? mapper.Map(x, y, own.entries[index]) : static_cast<uint8_t>(index);
        } else {
          const uint8_t* p = &row[static_cast<size_t>(x) * 4];
          if (p[3] < 128 && mapping.key >= 0) {
            out[x] = static_cast<uint8_t>(mapping.key);
            continue;
          }
          // Without a key a transparent pixel keeps its colour, and the first one is told.
          if (Unmatched& first = image.translucent;
              p[3] < 128 && (!first.found || y < first.y || (y == first.y && x < first.x))) {
            first = {true, x, y, {p[0], p[1], p[2]}};
          }
          out[x] = mapper.Map(x, y, {p[0], p[1], p[2]});
        }
      }
    }
    if (error == SPNG_EOI) break;
    // Rows arrive from the top, pass after pass; nothing needed comes behind the last pass's row
    // at the last row needed (a picture without passes has only that one).
    if (pass == 6 && y + 1 >= rows) break;
  }
  // Decoded to its last row, the file is read on to its end: the rest of the image data, whose
  // checksums the rows do not wait for, and every chunk behind them, each checked. Short of it,
  // for the whole file's check, every chunk from the start is summed here, nothing behind the
  // rows needed inflated.
  if (rows == height) {
    error = spng.decode_chunks(ctx.get());
  } else if (mapping.check_every_chunk) {
    error = CheckEveryChunk(spng, file);
    if (platform::BreakRequested()) return Refused(std::string(kBrokenOff));
  }
  if (error != 0) return Refused(Damaged(spng, error));
  image.unmatched = mapper.unmatched();
  return image;
}

}  // namespace

Layout InspectPng(platform::BinaryFile& file) {
  Layout layout;
  layout.format = Format::kPng;
  const SpngFunctions* spng = SpngLibrary();
  if (spng == nullptr) {
    layout.refusal = NoLibrary();
    return layout;
  }
  spng_ihdr ihdr{};
  int error = 0;
  const Decoder ctx = Open(*spng, file, ihdr, error);
  if (error != 0) {
    layout.refusal = Damaged(*spng, error);
    return layout;
  }
  layout.width = static_cast<int32_t>(std::min<uint32_t>(ihdr.width, INT32_MAX));
  layout.height = static_cast<int32_t>(std::min<uint32_t>(ihdr.height, INT32_MAX));
  // The rows the screen shows decoded once without being kept: a damaged file is refused here
  // already, when its name is given.
  const std::string damage = Read(*spng, file, {}, kScreenHeight, false).refusal;
  if (!damage.empty()) {
    layout.refusal = damage;
    return layout;
  }
  layout.true_colour = ihdr.color_type != kIndexed;
  layout.kind = layout.true_colour ? KindText(ihdr)
                                   : "an indexed PNG picture (" + std::to_string(ihdr.bit_depth) +
                                         " bits a pixel)";
  return layout;
}

PaletteRead PngPalette(platform::BinaryFile& file) {
  PaletteRead read;
  const SpngFunctions* spng = SpngLibrary();
  if (spng == nullptr) {
    read.refusal = NoLibrary();
    return read;
  }
  spng_ihdr ihdr{};
  int error = 0;
  const Decoder ctx = Open(*spng, file, ihdr, error);
  if (error == 0 && ihdr.color_type != kIndexed) {
    read.refusal = "holds no palette (it is " + KindText(ihdr) + ")";
    return read;
  }
  spng_plte plte{};
  if (error == 0) error = spng->get_plte(ctx.get(), &plte);
  if (error != 0) {
    read.refusal = Damaged(*spng, error);
    return read;
  }
  for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
    read.palette.entries[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
  }
  read.palette.count = static_cast<int>(std::min<uint32_t>(plte.n_entries, 256));
  return read;
}

Image DecodePng(platform::BinaryFile& file, const Mapping& mapping, int32_t rows_needed) {
  const SpngFunctions* spng = SpngLibrary();
  if (spng == nullptr) return Refused(NoLibrary());
  return Read(*spng, file, mapping, rows_needed, true);
}

}  // namespace pictures::internal
