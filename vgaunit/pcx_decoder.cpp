// The PCX decoder: the header test, the palette trailer, the buffered byte reader and the
// run-length line decoder with its carry-over from one line to the next.
//
// Behind the end of the data. A block read that comes short ends the data (ReadBlock notes where):
// no block is read any more, and each later read hands out the unchanging buffer again, stale
// bytes and all, as the byte reader always did. Each starts a pass over the buffer, from its first
// byte or, after a run code at its last byte, from its second, and a pass from the same start
// always makes the same line bytes: EndPass counts each kind once a load, into a table of the
// bytes made before each place (BlockPass). The codes read from the two starts either meet, and
// then end alike, or never do, and then one kind ends at the buffer's end and the other at the run
// code at its last byte. So the counted part of a long line skips whole passes (CountEndPasses)
// and within a pass goes straight to the code it ends in (JumpInPass). Two passes in a row that
// make no byte mean that no later one will (RefillBlock): the line is endless, stops where it is,
// and its rest, as far as PCXline holds it, is 0 (EndLine); so does every later line.
#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vgaunit/vgaunit.h"

namespace vgaunit {

namespace {

constexpr int16_t kBlockSize = 4096;
constexpr int32_t kImageStart = kHeaderSize;
constexpr int kLineSize = static_cast<int>(std::tuple_size_v<line_array>);

int16_t Get16(const std::array<uint8_t, kHeaderSize>& b, size_t offset) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)));
}

// A block read of 4096 bytes into BlockData. A short read leaves the rest of the buffer as it was
// and ends the data (see the top); the count delivered only marks where the delivered bytes end.
void ReadBlock() {
  unit.BlockOffset += kBlockSize;
  if (unit.DeliveredEnd >= 0) return;
  const size_t got = unit.BlockFile.BlockRead(unit.BlockData.data(), kBlockSize);
  if (got < 4096) unit.DeliveredEnd = unit.BlockOffset + static_cast<int64_t>(got);
}

constexpr int32_t kWindow = 64;

// The fast step serves lines that leave a window's width of PCXline behind them.
constexpr int32_t kFastLineLimit = kLineSize - kWindow;

// Bit i set when byte i of the 64 has both top bits set (a run code, or a value byte >= 192). The
// portable form gathers bit 7 of byte i of each word into bit 56 + i by one multiplication; SSE2
// does 16 bytes at a time. VGAPAS_PORTABLE_DECODER takes the portable form everywhere (for tests).
inline uint64_t HighBytes(const uint8_t* bytes) {
  uint64_t mask = 0;
#if defined(__SSE2__) && !defined(VGAPAS_PORTABLE_DECODER)
  const __m128i top = _mm_set1_epi8(static_cast<char>(Compress_Num));
#pragma GCC unroll 4
  for (int i = 0; i < kWindow / 16; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const __m128i high = _mm_cmpeq_epi8(_mm_and_si128(v, top), top);
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(high))) << (16 * i);
  }
#else
  for (int i = 0; i < kWindow / 8; ++i) {
    uint64_t w;  // eight bytes, the first in the lowest bits whatever the machine's byte order
    std::memcpy(&w, bytes + 8 * i, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const uint64_t codes = (w & (w << 1) & 0x8080808080808080ull) >> 7;  // both top bits set
    mask |= ((codes * 0x0102040810204080ull) >> 56) << (8 * i);
  }
#endif
  return mask;
}

// Sixteen bytes copied, as one SSE2 load and store where there is SSE2 (a sanitizer then checks
// them in place instead of calling out for every copy), else as memcpy.
inline void Copy16(uint8_t* to, const uint8_t* from) {
#if defined(__SSE2__) && !defined(VGAPAS_PORTABLE_DECODER)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
  std::memcpy(to, from, 16);
#endif
}

// Copies `count` (0..64) bytes, writing 16 or 64; never more than 64 bytes of `to`.
inline void CopyUpTo64(uint8_t* to, const uint8_t* from, int32_t count) {
  Copy16(to, from);
  if (count > 16) [[unlikely]] {
    for (int i = 16; i < 64; i += 16) Copy16(to + i, from + i);
  }
}

// Sixteen bytes of each value: a run's fill is copies of its value's pattern.
alignas(16) constexpr auto kFills = [] {
  std::array<std::array<uint8_t, 16>, 256> fills{};
  for (size_t v = 0; v < fills.size(); ++v) fills[v].fill(static_cast<uint8_t>(v));
  return fills;
}();

// Fills `count` (0..63) bytes with `value`, writing 16 or 64; never more than 64 bytes of `to`.
inline void FillUpTo64(uint8_t* to, uint8_t value, int32_t count) {
  const uint8_t* const pattern = kFills[value].data();
  Copy16(to, pattern);
  if (count > 16) [[unlikely]] {
    for (int i = 16; i < 64; i += 16) Copy16(to + i, pattern);
  }
}

// A run's fill of `count` (0..63) bytes at `at`: 16 or 64 bytes where they stay inside the line,
// else exactly its own in overlapping 16-, 8- or 4-byte stores (behind the line only its overrun).
inline void FillInLine(uint8_t* line, uint64_t at, uint64_t bytes_per_line, uint8_t value,
                       uint32_t count) {
  uint8_t* const to = line + at;
  const uint8_t* const pattern = kFills[value].data();
  if (at + kWindow <= bytes_per_line) {
    FillUpTo64(to, value, static_cast<int32_t>(count));
  } else if (count >= 16) {
    for (uint32_t i = 16; i < count; i += 16) Copy16(to + i - 16, pattern);
    Copy16(to + count - 16, pattern);
  } else if (count >= 4) {
    const uint32_t wide = count >= 8 ? 8 : 4;
    std::memcpy(to, pattern, wide);
    std::memcpy(to + count - wide, pattern, wide);
  } else if (count != 0) {
    to[0] = to[count / 2] = to[count - 1] = value;
  }
}

std::array<uint8_t, kWindow> behind_line{};  // the bytes behind a line, as SaveBehind found them

// A line being decoded from the block buffer: where it goes, and the byte reader's state kept in
// locals for the loop and stored back at the end. It behaves exactly as ReadByte does.
struct LineDecode {
  uint8_t* line;
  const uint8_t* block;
  int32_t bytes_per_line;
  int32_t next;   // NextByte
  uint8_t data;   // Data: the last byte handed out
  int32_t index;  // Index: the line's next byte
  // The line's bytes at the last two block reads behind the end of the data (-1: none yet).
  int32_t index_at_pass[2] = {-1, -1};
  bool endless = false;  // Endless, kept here while the line is decoded
  // The 64 bytes behind the line saved, before the first step that may write there more than a
  // run's overrun (a window step, or a code at the block's last byte).
  bool saved = false;
  void SaveBehind() {
    if (!saved) std::memcpy(behind_line.data(), line + bytes_per_line, kWindow);
    saved = true;
  }
};

// A line's decode from the reader's state, begun with the carry-over: the run that overran the
// previous line goes on here, its bytes exactly where they may reach behind the line.
[[gnu::always_inline]] inline LineDecode StartLine(int32_t bytes_per_line) {
  LineDecode d{unit.PCXline.data(), unit.BlockData.data(), bytes_per_line, unit.NextByte, unit.Data,
               unit.Index};
  d.endless = unit.Endless;
  if (d.next < 0 || d.next > kBlockSize) d.next = kBlockSize;  // only ever 0..4096; spent otherwise
  if (d.index < 0) d.index = 0;  // 0..62 between lines; below 0 after an endless one
  if (d.index >= kWindow) {
    std::memset(d.line, d.data, static_cast<size_t>(std::min(d.index, kLineSize)));
  } else {
    FillInLine(d.line, 0, static_cast<uint64_t>(bytes_per_line), d.data,
               static_cast<uint32_t>(d.index));
  }
  return d;
}

// The state stored back after a line. The part of an endless line behind where it stopped, as far
// as PCXline holds it, is 0.
[[gnu::always_inline]] inline void EndLine(const LineDecode& d, int32_t bytes_per_line) {
  const int32_t end = std::min(d.bytes_per_line, kLineSize);
  if (d.endless && d.index < end) {
    std::memset(d.line + d.index, 0, static_cast<size_t>(end - d.index));
  }
  unit.Endless = d.endless;
  unit.NextByte = static_cast<int16_t>(d.next);
  unit.Data = d.data;
  unit.Index = static_cast<int16_t>(d.index - bytes_per_line);
}

// Bit i set when byte i of a window that starts at a code is a run's value: in each stretch of
// high bytes the first is a code, the second its value, and so on; a byte behind a stretch of odd
// length is the last run's value. An odd stretch that starts at an odd place carries into the bit
// behind it, which flips the stretch's codes and values against the even places.
constexpr uint64_t RunValues(uint64_t high) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  const uint64_t follows_high = high << 1;
  const uint64_t odd_starts = high & ~kEven & ~follows_high;
  return (kEven ^ ((odd_starts + high) << 1)) & follows_high;
}

// Where the window step stops a stretch of literals in a window of `len` (1..63) bytes: at each run
// code, up to the window's end, its last code (`len`, or `len` - 1 when byte `len` is the value of
// a run there), which is included and left to the next step.
inline uint64_t WindowStops(const uint8_t* window, uint32_t len) {
  const uint64_t end_place = uint64_t{1} << len;
  const uint64_t high = HighBytes(window) & (end_place - 1);
  if (high == 0) return end_place;  // all literals
  const uint64_t values = RunValues(high);
  const uint64_t end = end_place >> ((values >> len) & 1);
  return (high & ~values & (end - 1)) | end;
}

// The window step over `len` bytes from the reader's place, `window` (the block's bytes there or a
// copy of them): its run codes found at once (a run's value byte of 192 or more is never taken for
// a code), then a stretch of literals as one copy and a run as one fill, each writing 16 or 64
// bytes (127 bytes of `window` are read); what they write behind their own bytes is overwritten by
// the codes that follow or put back behind the line. A line that ends in a run is seen ending at
// the next stop. Without `kKeep` the bytes are only counted (64 read). Inlined wherever it is
// taken: a call for each window would cost the short lines a good part of their time.
template <bool kKeep>
[[gnu::always_inline]] inline void WindowStep(LineDecode& d, const uint8_t* window, uint32_t len) {
  // Locals of its own, which the copies through `line` cannot reach; places and counts unsigned.
  uint8_t* const line = d.line;
  const auto bytes_per_line = static_cast<uint64_t>(d.bytes_per_line);
  auto index = static_cast<uint64_t>(d.index);
  uint64_t from = 0;  // the next code's place in the window
  uint64_t stops = WindowStops(window, len);
  for (;;) {
    const uint64_t at = static_cast<unsigned>(std::countr_zero(stops));
    stops &= stops - 1;
    const uint64_t literals = at - from;
    if (index + literals >= bytes_per_line) [[unlikely]] {  // the line ends in them, or has ended
      if (index < bytes_per_line) {
        if constexpr (kKeep) {
          CopyUpTo64(line + index, window + from, static_cast<int32_t>(bytes_per_line - index));
        }
        from += bytes_per_line - index;
        index = bytes_per_line;
      }
      break;
    }
    if constexpr (kKeep) CopyUpTo64(line + index, window + from, static_cast<int32_t>(literals));
    index += literals;
    from = at;
    if (stops == 0) break;                             // the window's end
    const uint32_t count = window[at] - Compress_Num;  // a run code has both top bits set
    if constexpr (kKeep) FillUpTo64(line + index, window[at + 1], static_cast<int32_t>(count));
    index += count;
    from = at + 2;
  }
  d.index = static_cast<int32_t>(index);
  d.next += static_cast<int32_t>(from);
  d.data = window[from - 1];  // the last byte handed out: a literal or a run's value
}

// The line's runs straight from the block while the next code is a run whose value it holds: a code
// behind a run is a code, so no mask is needed; the fills are FillInLine's (nothing to put back).
template <bool kKeep>
[[gnu::always_inline]] inline void RunSteps(LineDecode& d) {
  const uint8_t* const block = d.block;
  const auto bytes_per_line = static_cast<uint64_t>(d.bytes_per_line);
  auto index = static_cast<uint64_t>(d.index);
  auto next = static_cast<uint64_t>(d.next);
  while (index < bytes_per_line && next < kBlockSize - 1 && block[next] >= Compress_Num) {
    const uint32_t count = block[next] - Compress_Num;
    if constexpr (kKeep) FillInLine(d.line, index, bytes_per_line, block[next + 1], count);
    index += count;
    next += 2;
  }
  if (next != static_cast<uint64_t>(d.next)) d.data = block[next - 1];
  d.index = static_cast<int32_t>(index);
  d.next = static_cast<int32_t>(next);
}

// The next byte as ReadByte hands it out, the block refilled when spent (once a block: out of the
// loops). Behind the end of the data the line is endless when the last two passes made none of it.
[[gnu::noinline]] void RefillBlock(LineDecode& d) {
  ReadBlock();
  d.next = 0;
  if (unit.DeliveredEnd < 0) return;
  if (d.index_at_pass[0] == d.index) d.endless = true;
  d.index_at_pass[0] = d.index_at_pass[1];
  d.index_at_pass[1] = d.index;
}

inline void TakeByte(LineDecode& d) {
  if (d.next == kBlockSize) RefillBlock(d);
  d.data = d.block[d.next++];
}

// One code byte by byte, as ReadByte hands them out: the line's bytes it makes, its value in data.
inline int32_t TakeCode(LineDecode& d) {
  TakeByte(d);
  if ((d.data & Compress_Num) != Compress_Num) return 1;
  const int32_t count = d.data & 0x3F;
  TakeByte(d);
  return count;
}

// The block's last 2 x 64 bytes, for a window step near the block's end, and 2 x 64 bytes that its
// copies may read behind them.
std::array<uint8_t, 4 * kWindow> block_end{};

// One step of a line: its runs, if it goes on with runs; then the window step over the block where
// it has room for the step's reads; near the block's end, over a copy of its last bytes up to the
// end; at the block's last byte, one code, the block buffer refilled as ReadByte does.
template <bool kKeep>
[[gnu::always_inline]] inline void LineStep(LineDecode& d) {
  RunSteps<kKeep>(d);
  if (d.index >= d.bytes_per_line) return;
  if constexpr (kKeep) d.SaveBehind();
  const int32_t rest = kBlockSize - d.next;
  if (rest >= (kKeep ? 2 : 1) * kWindow) {
    WindowStep<kKeep>(d, d.block + d.next, kWindow - 1);
  } else if (rest >= 2) {
    std::memcpy(block_end.data(), d.block + kBlockSize - 2 * kWindow, 2 * kWindow);
    WindowStep<kKeep>(d, block_end.data() + 2 * kWindow - rest,
                      static_cast<uint32_t>(std::min(rest, kWindow - 1)));
  } else {
    const int32_t count = TakeCode(d);
    if constexpr (kKeep) FillUpTo64(d.line + d.index, d.data, count);  // behind: put back
    d.index += count;
  }
}

// Decodes a line of up to kFastLineLimit bytes by the line steps; the 64 bytes behind it, saved
// before the first step that may write there, are put back at the end, then the last overrun.
void DecodeLine(int32_t bytes_per_line) {
  LineDecode d = StartLine(bytes_per_line);
  while (d.index < bytes_per_line && !d.endless) LineStep<true>(d);
  if (d.saved) {
    const int32_t overrun = std::clamp(d.index - bytes_per_line, 0, kWindow);
    std::memcpy(d.line + bytes_per_line, behind_line.data(), kWindow);
    std::memset(d.line + bytes_per_line, d.data, static_cast<size_t>(overrun));
  }
  EndLine(d, bytes_per_line);
}

// A pass's table, code by code: from the buffer's first code (or, `from_last_code`, from the run
// code at its last byte, whose value is the first byte) to its end or a run code at its last byte.
void CountPass(bool from_last_code, BlockPass& pass) {
  const uint8_t* const block = unit.BlockData.data();
  int32_t made = 0;
  int32_t at = 0;
  pass.code_starts.reset();
  if (from_last_code) {
    pass.made_before[0] = 0;
    made = block[kBlockSize - 1] & 0x3F;
    at = 1;
  }
  while (at < kBlockSize) {
    pass.made_before[at] = made;
    pass.code_starts.set(static_cast<size_t>(at));
    if ((block[at] & Compress_Num) != Compress_Num) {
      ++made;
      ++at;
    } else if (at == kBlockSize - 1) {
      break;  // the run's value is the next pass's first byte
    } else {
      made += block[at] & 0x3F;
      pass.made_before[at + 1] = made;
      at += 2;
    }
  }
  pass.made_before[at] = made;
  pass.end = at;
  pass.counted = true;
}

const BlockPass& EndPass(bool from_last_code) {
  BlockPass& pass = unit.EndPasses[from_last_code ? 1 : 0];
  if (!pass.counted) CountPass(from_last_code, pass);
  return pass;
}

// At a pass's start behind the end of the data (the buffer's end, or before the run code at its
// last byte): the whole passes the line does not end in, if such a pass ends there and makes any.
void CountEndPasses(LineDecode& d) {
  const bool from_last_code = d.next != kBlockSize;
  const bool at_last_code = d.next == kBlockSize - 1 && d.block[d.next] >= Compress_Num;
  if (unit.DeliveredEnd < 0 || (from_last_code && !at_last_code)) return;
  const BlockPass& pass = EndPass(from_last_code);
  const int32_t bytes = pass.Bytes();
  if (pass.EndsAtLastCode() != from_last_code || bytes == 0) return;
  const int32_t passes = (d.bytes_per_line - 1 - d.index) / bytes;
  d.index += passes * bytes;
  unit.BlockOffset += static_cast<int64_t>(passes) * kBlockSize;
}

// From a code of a pass straight on to the code the line ends in, or to the pass's end (true): the
// codes from a place on are the same in either pass that has a code there. The reader then takes
// that code, or reads the block at the pass's end, as usual.
bool JumpInPass(LineDecode& d) {
  const auto at = static_cast<size_t>(d.next);
  const BlockPass* pass = &EndPass(false);
  if (!pass->code_starts[at]) pass = &EndPass(true);
  if (!pass->code_starts[at] || d.next >= pass->end) return false;
  const auto& made = pass->made_before;
  const int32_t target = made[at] + (d.bytes_per_line - d.index);
  const int32_t* const first = made.data() + d.next;
  const int32_t* const last = made.data() + pass->end + 1;
  const int32_t* const reached =
      std::partition_point(first, last, [target](int32_t m) { return m < target; });
  const bool to_end = reached == last;
  const int32_t to = to_end ? pass->end : static_cast<int32_t>(reached - made.data()) - 1;
  d.index += made[static_cast<size_t>(to)] - made[at];
  if (to > d.next) d.data = d.block[to - 1];
  d.next = to;
  return to_end;
}

// Decodes a longer line. Only its first 4001 bytes are kept, so that nothing is written outside
// PCXline: up to kFastLineLimit by the line steps (what they write behind that is put back), then
// code by code. The rest is only counted by the same steps, so that the following lines stay in
// step with the file; behind the end of the data, by whole passes and jumps (see the top).
void DecodeLongLine(int32_t bytes_per_line) {
  LineDecode d = StartLine(kFastLineLimit);
  uint8_t* const line = d.line;
  d.SaveBehind();
  while (d.index < kFastLineLimit && !d.endless) LineStep<true>(d);
  if (d.index < kFastLineLimit) {  // an endless line stopped early
    std::memcpy(line + kFastLineLimit, behind_line.data(), kWindow);
  } else if (d.index < kLineSize) {
    std::memcpy(line + d.index, behind_line.data() + (d.index - kFastLineLimit),
                static_cast<size_t>(kLineSize - d.index));
  }

  d.bytes_per_line = bytes_per_line;
  while (d.index < bytes_per_line && d.index < kLineSize && !d.endless) {
    const int32_t count = TakeCode(d);
    std::memset(line + d.index, d.data, static_cast<size_t>(std::min(count, kLineSize - d.index)));
    d.index += count;
  }

  while (d.index < bytes_per_line && !d.endless) {
    if (unit.DeliveredEnd >= 0 && d.next < kBlockSize && JumpInPass(d)) continue;
    CountEndPasses(d);
    LineStep<false>(d);
  }
  EndLine(d, bytes_per_line);
}

}  // namespace

pcx_header DecodeHeader(const std::array<uint8_t, kHeaderSize>& b) {
  pcx_header h;
  h.Manufacturer = b[0];
  h.Version = b[1];
  h.Encoding = b[2];
  h.Bits_per_pixel = b[3];
  h.Xmin = Get16(b, 4);
  h.Ymin = Get16(b, 6);
  h.Xmax = Get16(b, 8);
  h.Ymax = Get16(b, 10);
  h.Hdpi = Get16(b, 12);
  h.Vdpi = Get16(b, 14);
  std::copy_n(b.begin() + 16, 48, h.ColorMap.begin());
  h.Reserved = b[64];
  h.Nplanes = b[65];
  h.Bytes_per_line_per_plane = Get16(b, 66);
  h.PaletteInfo = Get16(b, 68);
  h.HscreenSize = Get16(b, 70);
  h.VscreenSize = Get16(b, 72);
  std::copy_n(b.begin() + 74, 54, h.Filler.begin());
  return h;
}

int16_t BytesPerLine(const pcx_header& header) {
  const int32_t product = static_cast<int32_t>(header.Nplanes) * header.Bytes_per_line_per_plane;
  return static_cast<int16_t>(static_cast<uint16_t>(product & 0xFFFF));
}

bool HeaderAccepted(const pcx_header& header) {
  return header.Manufacturer == 10 && header.Encoding == 1;
}

int64_t ReaderOffset() {
  return unit.BlockOffset + unit.NextByte;
}

void ReadHeader() {
  // A short read keeps the earlier bytes where the file has none; the test is made on the mixture.
  unit.HeaderRead = ReadHeaderBytes(unit.BlockFile, unit.HeaderBytes);
  unit.Header = DecodeHeader(unit.HeaderBytes);
  if (!HeaderAccepted(unit.Header)) unit.BlockFile.Close();
  unit.Index = 0;
  unit.NextByte = kBlockSize;
  unit.BlockOffset = kImageStart - kBlockSize;  // the first block is read at offset 128
  unit.DeliveredEnd = -1;
  for (BlockPass& pass : unit.EndPasses) pass.counted = false;
  unit.Endless = false;
}

void Read256palette() {
  Read256palette(unit.BlockFile.Size());
}

void Read256palette(int64_t size) {
  unit.PaletteFound = false;
  if (FindTrailerMarker(unit.BlockFile, size)) {
    // Entries that a short read does not reach keep their colours.
    static_assert(sizeof(pal_array) == 768, "the entries lie end to end");
    unit.PaletteFound = unit.BlockFile.ReadExact(unit.Palette256.data(), 768) == 768;
  }
  unit.BlockFile.Seek(kImageStart);
}

void ReadByte() {
  if (unit.NextByte < 0 || unit.NextByte >= kBlockSize) {
    ReadBlock();
    unit.NextByte = 0;
  }
  unit.Data = unit.BlockData[static_cast<size_t>(unit.NextByte++)];
}

// A line is Nplanes x Bytes_per_line_per_plane bytes. Lines of up to 4001 - 64 bytes take the
// fast decoder; longer ones are decoded code by code, and of those longer than 4001 - 62 bytes only
// the first 4001 are kept. A line length of 0 or less (a product of 32768 or more is negative)
// decodes nothing: no code is read and PCXline, Index and the reader stay as they are.
void Read_PCX_Line() {
  const int16_t bytes_per_line = BytesPerLine(unit.Header);
  if (bytes_per_line <= 0) return;
  if (bytes_per_line <= kFastLineLimit) {
    DecodeLine(bytes_per_line);
  } else {
    DecodeLongLine(bytes_per_line);
  }
}

}  // namespace vgaunit
