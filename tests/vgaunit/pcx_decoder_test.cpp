// The PCX decoder: header decoding and test, the palette trailer, the line decoder with its
// carry-over, and the decoder's behaviour on short, damaged and oversized files.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>

#include "tests/support/case_name.h"
#include "tests/vgaunit/fresh_run.h"
#include "tests/vgaunit/reference_decoder.h"

namespace vgaunit_test {
namespace {

using testsupport::PcxHeaderFields;
using testsupport::PcxWriter;
using vgaunit::unit;

class Decoder : public FreshRun {
 protected:
  // Opens the file and runs the two steps the loader runs before the first line.
  static void Begin(const std::string& path) {
    unit.BlockFile.Open(path);
    vgaunit::ReadHeader();
    vgaunit::Read256palette();
  }
  static std::vector<uint8_t> LinePrefix(size_t n) {
    return std::vector<uint8_t>(unit.PCXline.begin(), unit.PCXline.begin() + static_cast<long>(n));
  }
};

PcxHeaderFields LineHeader(uint8_t planes, int16_t bytes_per_plane) {
  PcxHeaderFields h;
  h.Nplanes = planes;
  h.Bytes_per_line_per_plane = bytes_per_plane;
  return h;
}

// ---- Lines from exact code bytes --------------------------------------------------------------

struct LineStep {
  std::vector<uint8_t> prefix;  // what PCXline begins with after the line
  int16_t index;                // the carry-over left for the next line
  int16_t next_byte;            // the block buffer's next element
};

struct LineCase {
  const char* name;
  uint8_t planes;
  int16_t bytes_per_plane;
  std::vector<uint8_t> codes;  // the image data from byte 128 on; the rest of the block is zero
  std::vector<LineStep> steps;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name << ": " << int{c.planes} << " planes of " << c.bytes_per_plane << " bytes, "
      << c.codes.size() << " code bytes, " << c.steps.size() << " lines";
}

class DecodeLines : public Decoder, public ::testing::WithParamInterface<LineCase> {};

TEST_P(DecodeLines, GiveTheLinesCarryOverAndReaderState) {
  const LineCase& c = GetParam();
  Begin(Save(PcxWriter(LineHeader(c.planes, c.bytes_per_plane)).Codes(c.codes)));
  for (size_t i = 0; i < c.steps.size(); ++i) {
    vgaunit::Read_PCX_Line();
    EXPECT_EQ(LinePrefix(c.steps[i].prefix.size()), c.steps[i].prefix) << "line " << i;
    EXPECT_EQ(unit.Index, c.steps[i].index) << "line " << i;
    EXPECT_EQ(unit.NextByte, c.steps[i].next_byte) << "line " << i;
  }
}

// Runs of bytes, `count` of `value` each, one after the other.
std::vector<uint8_t> Repeated(std::initializer_list<std::pair<int, uint8_t>> runs) {
  std::vector<uint8_t> bytes;
  for (const auto& [count, value] : runs)
    bytes.insert(bytes.end(), static_cast<size_t>(count), value);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DecodeLines,
    ::testing::Values(
        // A run of 6 over a line of 4: its surplus lies behind the line and starts the next.
        LineCase{"RunCrossesLineEnd",
                 1,
                 4,
                 {0xC6, 7, 5, 1, 2},
                 {{{7, 7, 7, 7, 7, 7}, 2, 2}, {{7, 7, 5, 1}, 0, 4}}},
        // $C0 takes its value byte and writes nothing.
        LineCase{"ZeroLengthRun", 1, 3, {0xC0, 9, 1, 2, 3}, {{{1, 2, 3}, 0, 5}}},
        // Bytes of 192 and more come only from a run code of length 1.
        LineCase{"HighValuesThroughC1", 1, 2, {0xC1, 200, 0xC1, 255}, {{{200, 255}, 0, 4}}},
        // A surplus longer than the next lines fills them without reading a code.
        LineCase{"CarryLongerThanLine",
                 1,
                 2,
                 {0xC7, 5, 3, 4},
                 {{{5, 5}, 5, 2}, {{5, 5}, 3, 2}, {{5, 5}, 1, 2}, {{5, 3}, 0, 3}, {{4, 0}, 0, 5}}},
        // The planes of one line are decoded as one line.
        LineCase{"PlanesMakeOneLine", 2, 2, {1, 2, 3, 4, 0xC2, 6}, {{{1, 2, 3, 4}, 0, 4}}},
        // Data ending exactly at the line's end leaves no carry-over.
        LineCase{"ExactEndNoCarry",
                 1,
                 4,
                 {0xC4, 9, 0xC2, 8, 1, 2},
                 {{{9, 9, 9, 9}, 0, 2}, {{8, 8, 1, 2}, 0, 6}}},
        // A line of runs alone writes nothing behind itself: the second line's run 63 bytes
        // before its end leaves the byte behind the line as it was, and so does the last, which
        // ends the line. (The first code of a block is read on its own, the first line's way.)
        LineCase{"RunsLeaveTheByteBehindTheLine",
                 1,
                 80,
                 {0xC0 | 63, 5, 0xC0 | 17, 5, 0xC0 | 17, 1, 0xC0 | 20, 2, 0xC0 | 43, 3},
                 {{Repeated({{80, 5}, {1, 0}}), 0, 4},
                  {Repeated({{17, 1}, {20, 2}, {43, 3}, {1, 0}}), 0, 10}}}),
    [](const auto& item) { return std::string(item.param.name); });

// ---- Against the step-by-step model -----------------------------------------------------------

// Random code streams (literals, runs of every length, $C0) over many block boundaries, lines of
// many lengths, long enough or ending early; every line must match the model's. Mostly literals
// give stretches longer than the fast step's window; mostly runs give carry-overs line after line.
struct StreamCase {
  int bytes_per_line;
  size_t code_bytes;
  unsigned seed;
  unsigned literals_in_16 = 9;  // the share of literal codes, in sixteenths; the rest are runs
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << "lines of " << c.bytes_per_line << " bytes, " << c.code_bytes << " code bytes, seed "
      << c.seed << ", " << c.literals_in_16 << "/16 literals";
}

class DecodeStream : public Decoder, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(DecodeStream, MatchesTheModelLineForLine) {
  const StreamCase c = GetParam();
  std::mt19937 rng(c.seed);
  std::vector<uint8_t> codes;
  while (codes.size() < c.code_bytes) {
    if (rng() % 16 < c.literals_in_16) {
      codes.push_back(static_cast<uint8_t>(rng() % 192));
    } else {
      const auto kind = static_cast<unsigned>(rng() % 7);
      const auto len =
          static_cast<unsigned>(kind == 0 ? 0 : (kind < 4 ? 1 + rng() % 4 : rng() % 64));
      codes.push_back(static_cast<uint8_t>(0xC0 | len));
      codes.push_back(static_cast<uint8_t>(rng()));
    }
  }
  PcxWriter pcx(LineHeader(1, static_cast<int16_t>(c.bytes_per_line)));
  pcx.Codes(codes).Palette(testsupport::TestPalette());
  const std::string path = Save(pcx);

  ReferenceDecoder model;
  model.file = pcx.Bytes();
  Begin(path);
  const size_t kept = 4001;  // all of PCXline: the line, the overrun, what earlier lines left
  for (int k = 0; k < 200; ++k) {
    vgaunit::Read_PCX_Line();
    model.ReadLine(c.bytes_per_line);
    ASSERT_EQ(LinePrefix(kept), std::vector<uint8_t>(model.line.begin(),
                                                     model.line.begin() + static_cast<long>(kept)))
        << "line " << k;
    ASSERT_EQ(unit.Index, model.index) << "line " << k;
    ASSERT_EQ(unit.Data, model.data) << "line " << k;
    ASSERT_EQ(unit.NextByte, model.next) << "line " << k;
    ASSERT_EQ(vgaunit::ReaderOffset(), model.Offset()) << "line " << k;
  }
  // Running out of data is no failure of the decoder's own.
  EXPECT_FALSE(platform::IoLatched());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeStream,
    ::testing::Values(StreamCase{320, 70000, 1}, StreamCase{320, 9000, 2},  // ends early
                      StreamCase{1, 300, 3}, StreamCase{3, 2000, 4}, StreamCase{61, 9000, 5},
                      StreamCase{63, 9000, 11}, StreamCase{64, 9000, 12}, StreamCase{65, 9000, 13},
                      StreamCase{333, 50000, 6}, StreamCase{3937, 300000, 14},
                      StreamCase{3938, 300000, 15}, StreamCase{3939, 300000, 7},
                      // Longer than PCXline: clipped, but in step with the file.
                      StreamCase{3940, 300000, 8}, StreamCase{5000, 200000, 9},
                      StreamCase{32767, 100000, 10},
                      // Literals only, nearly only, and few.
                      StreamCase{320, 70000, 16, 16}, StreamCase{3937, 300000, 17, 15},
                      StreamCase{61, 9000, 18, 14}, StreamCase{320, 30000, 19, 2},
                      StreamCase{3940, 300000, 20, 15},
                      // Runs only: lines that no window step decodes, short ones and long ones.
                      StreamCase{320, 30000, 21, 0}, StreamCase{61, 9000, 22, 0},
                      StreamCase{3940, 300000, 23, 0}),
    [](const ::testing::TestParamInfo<StreamCase>& case_info) {
      const StreamCase& c = case_info.param;
      return "Line" + std::to_string(c.bytes_per_line) + "Codes" + std::to_string(c.code_bytes) +
             "Seed" + std::to_string(c.seed) + "Literals" + std::to_string(c.literals_in_16);
    });

// ---- Behind the end of the data -----------------------------------------------------------------

// Once a block read has come short, the block buffer holds what it holds to the end: the reader
// hands out its 4096 bytes again and again, and a long line is counted a whole pass over them at a
// time. A pass starts at the buffer's first code, or with the value of a run code at its last
// byte; the codes from the two starts meet or never do. The code bytes below make each of these
// ways, with lines that end inside a pass, at its end, or after many short passes; each line must
// be the model's, the reader in the same place of the file. The model beside the plain one keeps
// only PCXline's bytes: behind them it jumps within the passes it has stepped once.
struct EndCase {
  const char* name;
  int bytes_per_line;
  std::vector<uint8_t> codes;  // the image data from byte 128 on; no trailer
  int lines = 200;
  bool endless = false;  // behind the end of the data no pass makes a byte
  bool jumps = true;     // the model that keeps 4001 bytes jumps within passes it has noted
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name << ": lines of " << c.bytes_per_line << " bytes, " << c.codes.size()
      << " code bytes";
}

// `count` literals, each below 192.
std::vector<uint8_t> Literals(size_t count) {
  std::vector<uint8_t> codes(count);
  for (size_t i = 0; i < count; ++i) codes[i] = static_cast<uint8_t>(i % 191);
  return codes;
}

std::vector<uint8_t> With(std::vector<uint8_t> codes, size_t at, uint8_t byte) {
  codes[at] = byte;
  return codes;
}

std::vector<uint8_t> Then(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// In every 64 bytes 31 runs of length 0 ($C0 $C0), then two literals: a pass makes 128 bytes.
std::vector<uint8_t> FewBytesAPass() {
  std::vector<uint8_t> codes(4096, 0xC0);
  for (size_t i = 0; i < 4096; i += 64) {
    codes[i + 62] = static_cast<uint8_t>(i / 64);
    codes[i + 63] = 5;
  }
  return codes;
}

// 2048 runs of 1 to 63 bytes, one after the other: the block's passes make 65,472 bytes each.
std::vector<uint8_t> RunsOfEveryLength() {
  std::vector<uint8_t> codes(4096);
  for (size_t i = 0; i < 2048; ++i) {
    codes[2 * i] = static_cast<uint8_t>(0xC1 + i % 63);
    codes[2 * i + 1] = static_cast<uint8_t>(i);
  }
  return codes;
}

class EndOfData : public Decoder, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfData, LinesMatchTheModelPassAfterPass) {
  const EndCase& c = GetParam();
  const PcxWriter pcx(LineHeader(1, static_cast<int16_t>(c.bytes_per_line)));
  PcxWriter with_codes = pcx;
  with_codes.Codes(c.codes);
  // The plain model, and one that looks at PCXline's 4001 bytes only and so skips the passes
  // that make nothing but bytes behind them, as the fuzz target's model does behind its 320.
  ReferenceDecoder model;
  ReferenceDecoder skipping;
  skipping.kept = 4001;
  model.file = skipping.file = with_codes.Bytes();
  Begin(Save(with_codes));
  for (int k = 0; k < c.lines; ++k) {
    vgaunit::Read_PCX_Line();
    for (ReferenceDecoder* m : {&model, &skipping}) {
      m->ReadLine(c.bytes_per_line);
      ASSERT_EQ(LinePrefix(4001), std::vector<uint8_t>(m->line.begin(), m->line.begin() + 4001))
          << "line " << k << ", kept " << m->kept;
      ASSERT_EQ(unit.Index, m->index) << "line " << k << ", kept " << m->kept;
      ASSERT_EQ(unit.Data, m->data) << "line " << k << ", kept " << m->kept;
      ASSERT_EQ(unit.NextByte, m->next) << "line " << k << ", kept " << m->kept;
      ASSERT_EQ(vgaunit::ReaderOffset(), m->Offset()) << "line " << k << ", kept " << m->kept;
    }
  }
  EXPECT_GE(unit.DeliveredEnd, 0) << "the data ended";
  EXPECT_EQ(unit.Endless, model.endless);
  EXPECT_EQ(unit.Endless, skipping.endless);
  EXPECT_EQ(unit.Endless, c.endless) << "no line can end: the reader makes no more bytes";
  EXPECT_EQ(skipping.jumps > 0, c.jumps) << skipping.jumps << " jumps";
  EXPECT_EQ(model.jumps, 0) << "the plain model steps every code";
}

INSTANTIATE_TEST_SUITE_P(
    Passes, EndOfData,
    ::testing::Values(
        // No data: the buffer as the run began, all zero.
        EndCase{"NothingButTheHeader", 32767, {}},
        // A short block: its literals, then the zeros of the fresh buffer.
        EndCase{"LiteralsThenZeros", 32767, Literals(1000)},
        EndCase{"LiteralsFillTheBlock", 32767, Literals(4096)},
        // A line of four passes ends at a pass's end; the next starts at the buffer's start.
        EndCase{"LinesOfFourPasses", 16384, Literals(4096)},
        // Runs of one ($C1 $C1) from the buffer's start: each pass ends at the buffer's end.
        EndCase{"RunsOfOneInStep", 32767, std::vector<uint8_t>(4096, 0xC1)},
        // One literal before them: the reader is a byte behind, and every pass ends at the run
        // code at the last byte, whose value is the next pass's first byte.
        EndCase{"RunsOfOneOutOfStep", 32767, Then({7}, std::vector<uint8_t>(4096, 0xC1))},
        // A run code at the last byte: the data end there, and so does every later pass.
        EndCase{"RunCodeAtTheLastByte", 32767, With(Literals(4096), 4095, 0xC5)},
        EndCase{"RunCodeAtTheLastByteShortLines", 5000, With(Literals(4096), 4095, 0xFF)},
        // Many passes a line.
        EndCase{"FewBytesAPass", 5000, FewBytesAPass(), 20},
        // The data end in the second block, which the third read leaves as it is.
        EndCase{"SecondBlockThenItsEnd", 32767,
                Then(std::vector<uint8_t>(4096, 0xC1), With(Literals(4096), 4095, 0xC2))},
        // Runs of length 0 ($C0 $C0) fill the block: behind the end of the data no pass makes a
        // byte, and the first line that needs one stops instead of reading for ever, the rest of
        // it 0; so does every later one. Through short lines and long ones, and with the reader a
        // byte out of step, every later pass beginning with the run code at the last byte.
        EndCase{"ZeroRunsShortLines", 320, std::vector<uint8_t>(4096, 0xC0), 200, true, false},
        EndCase{"ZeroRunsLongLines", 32767, std::vector<uint8_t>(4096, 0xC0), 200, true, false},
        EndCase{"ZeroRunsOutOfStep", 32767, Then({7}, std::vector<uint8_t>(4095, 0xC0)), 200, true,
                false},
        // Two lines and a part from the first block, then a short second block of zero runs over
        // the first one's last literal: the third line stops part of the way.
        EndCase{"ZeroRunsInTheSecondBlock", 2000,
                Then(Literals(4096), std::vector<uint8_t>(4095, 0xC0)), 200, true, false},
        // The same behind the kept bytes: the second pass of zero runs is jumped to its end, or to
        // the run code at the last byte, and the read after it finds the line stopped.
        EndCase{"ZeroRunsBehindTheKeptBytes", 32767,
                Then(Literals(4096), std::vector<uint8_t>(4095, 0xC0)), 200, true},
        EndCase{"ZeroRunsOutOfStepBehindTheKeptBytes", 32767,
                Then(With(Literals(4096), 4095, 0xC0), std::vector<uint8_t>(4095, 0xC0)), 200,
                true},
        // Lines as long as a pass, each jumped from its kept bytes to the pass's last code, the
        // line's end in that code's run: a run of 9 at byte 4094, its last byte the line's (the
        // next line begins at the block read), and the run code at the last byte, whose value
        // begins the next pass (the next line begins with the run's surplus, a byte into it).
        EndCase{"LineEndsInThePassLastRun", 4094 + 9, With(Literals(4096), 4094, 0xC9)},
        EndCase{"LineEndsInTheRunCodeAtTheLastByte", 4094 + 5, With(Literals(4096), 4095, 0xC5)},
        // The first pass behind the end begins with a run's value, every later one at the
        // buffer's start: a short block that takes the reader out of step over the first block's
        // last three run codes, so that it ends at the buffer's end.
        EndCase{"FromTheValueThenFromTheStart", 32767,
                Then(Then(Literals(4093), {0xC1, 0xC1, 0xC1}), With(Literals(4093), 4092, 0xC1))},
        // Runs of every length: lines begin with a surplus, inside a pass.
        EndCase{"RunsOfEveryLength", 32767, RunsOfEveryLength()}),
    [](const auto& item) { return std::string(item.param.name); });

// ---- Line lengths outside the buffer --------------------------------------------------------

struct LengthCase {
  uint8_t planes;
  int16_t bytes_per_plane;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << int{c.planes} << " planes of " << c.bytes_per_plane << " bytes";
}

class NoLine : public Decoder, public ::testing::WithParamInterface<LengthCase> {};

// A line length of 0 or less (as a signed 16-bit product) decodes nothing at all.
TEST_P(NoLine, DecodesNothingAndReadsNoCode) {
  const auto [planes, bytes] = GetParam();
  Begin(Save(PcxWriter(LineHeader(planes, bytes)).Codes({0xC5, 1, 2, 3})));
  unit.PCXline.fill(0xAB);
  for (int k = 0; k < 200; ++k) vgaunit::Read_PCX_Line();
  EXPECT_TRUE(
      std::all_of(unit.PCXline.begin(), unit.PCXline.end(), [](uint8_t b) { return b == 0xAB; }));
  EXPECT_EQ(unit.Index, 0);
  EXPECT_EQ(unit.NextByte, 4096);
  EXPECT_EQ(unit.BlockData[0], 0);  // no block was read
}

INSTANTIATE_TEST_SUITE_P(Lengths, NoLine,
                         ::testing::Values(LengthCase{1, 0}, LengthCase{0, 320}, LengthCase{1, -5},
                                           LengthCase{2, 16384},   // 32768
                                           LengthCase{255, 200}),  // 51000: negative
                         testsupport::PrintedName());

// The test below looks at the byte behind PCXline through PaletteFound, its neighbour.
static_assert(offsetof(vgaunit::VgaUnitState, PaletteFound) ==
              offsetof(vgaunit::VgaUnitState, PCXline) + sizeof(vgaunit::line_array));

TEST_F(Decoder, LineLongerThanTheBufferIsClippedAtItsEnd) {
  // A line of 3940 bytes whose last run overruns it by 62 would end one byte behind PCXline.
  std::vector<uint8_t> codes;
  codes.reserve(3939 + 3);
  for (int i = 0; i < 3939; ++i) codes.push_back(static_cast<uint8_t>(i % 191));
  codes.push_back(0xFF);  // 63 times
  codes.push_back(9);
  codes.push_back(4);
  Begin(Save(PcxWriter(LineHeader(1, 3940)).Codes(codes)));
  unit.PaletteFound = true;  // the byte behind PCXline in the state
  uint8_t behind = 0;
  std::memcpy(&behind, &unit.PaletteFound, 1);
  vgaunit::Read_PCX_Line();
  EXPECT_EQ(unit.PCXline[3938], 3938 % 191);
  for (size_t i = 3939; i < 4001; ++i) EXPECT_EQ(unit.PCXline[i], 9) << i;
  uint8_t after = 0;
  std::memcpy(&after, &unit.PaletteFound, 1);
  EXPECT_EQ(after, behind);
  EXPECT_EQ(unit.Index, 62);
  vgaunit::Read_PCX_Line();  // 62 carried over, then the literal 4
  EXPECT_EQ(unit.PCXline[61], 9);
  EXPECT_EQ(unit.PCXline[62], 4);
}

// ---- The header ---------------------------------------------------------------------------

TEST_F(Decoder, HeaderIsDecodedLittleEndianAndSigned) {
  PcxHeaderFields f;
  f.Version = 3;
  f.Bits_per_pixel = 1;
  f.Xmin = -2;
  f.Ymin = 0x1234;
  f.Xmax = -32768;
  f.Ymax = 32767;
  f.Hdpi = -300;
  f.Vdpi = 0x0102;
  for (size_t i = 0; i < 48; ++i) f.ColorMap[i] = static_cast<uint8_t>(i + 100);
  f.Reserved = 0xEE;
  f.Nplanes = 200;
  f.Bytes_per_line_per_plane = -7;
  f.PaletteInfo = 0x7F80;
  f.HscreenSize = -1;
  f.VscreenSize = 0x00FF;
  for (size_t i = 0; i < 54; ++i) f.Filler[i] = static_cast<uint8_t>(200 - i);
  Begin(Save(PcxWriter(f)));
  const vgaunit::pcx_header& h = unit.Header;
  EXPECT_EQ(h.Manufacturer, 10);
  EXPECT_EQ(h.Version, 3);
  EXPECT_EQ(h.Encoding, 1);
  EXPECT_EQ(h.Bits_per_pixel, 1);
  EXPECT_EQ(h.Xmin, -2);
  EXPECT_EQ(h.Ymin, 0x1234);
  EXPECT_EQ(h.Xmax, -32768);
  EXPECT_EQ(h.Ymax, 32767);
  EXPECT_EQ(h.Hdpi, -300);
  EXPECT_EQ(h.Vdpi, 0x0102);
  EXPECT_EQ(h.ColorMap, f.ColorMap);
  EXPECT_EQ(h.Reserved, 0xEE);
  EXPECT_EQ(h.Nplanes, 200);
  EXPECT_EQ(h.Bytes_per_line_per_plane, -7);
  EXPECT_EQ(h.PaletteInfo, 0x7F80);
  EXPECT_EQ(h.HscreenSize, -1);
  EXPECT_EQ(h.VscreenSize, 0x00FF);
  EXPECT_EQ(h.Filler, f.Filler);
  EXPECT_EQ(vgaunit::BytesPerLine(h), static_cast<int16_t>(200 * -7));
  EXPECT_TRUE(unit.BlockFile.IsOpen());
  EXPECT_EQ(unit.Index, 0);
  EXPECT_EQ(unit.NextByte, 4096);
}

struct HeaderTest {
  uint8_t manufacturer;
  uint8_t encoding;
  uint8_t version;
  uint8_t bits;
  uint8_t planes;
  bool accepted;
};

void PrintTo(const HeaderTest& t, std::ostream* os) {
  *os << "manufacturer " << int{t.manufacturer} << " encoding " << int{t.encoding} << " version "
      << int{t.version} << " bits " << int{t.bits} << " planes " << int{t.planes}
      << (t.accepted ? " accepted" : " refused");
}

class HeaderCheck : public Decoder, public ::testing::WithParamInterface<HeaderTest> {};

// Only the two fields the manufacturer and the encoding decide whether a header is taken.
TEST_P(HeaderCheck, OnlyTwoFieldsDecide) {
  const HeaderTest t = GetParam();
  PcxHeaderFields f;
  f.Manufacturer = t.manufacturer;
  f.Encoding = t.encoding;
  f.Version = t.version;
  f.Bits_per_pixel = t.bits;
  f.Nplanes = t.planes;
  unit.BlockFile.Open(Save(PcxWriter(f).Codes({1, 2, 3})));
  unit.Index = 5;
  vgaunit::ReadHeader();
  EXPECT_EQ(unit.BlockFile.IsOpen(), t.accepted);
  EXPECT_FALSE(platform::IoLatched());
  EXPECT_EQ(unit.Index, 0);
  EXPECT_EQ(unit.NextByte, 4096);
  if (t.accepted) {
    vgaunit::ReadByte();
    EXPECT_EQ(unit.Data, 1);  // the file stands at byte 128
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderCheck,
    ::testing::Values(HeaderTest{10, 1, 5, 8, 1, true}, HeaderTest{10, 1, 0, 1, 4, true},
                      HeaderTest{10, 1, 99, 24, 3, true}, HeaderTest{11, 1, 5, 8, 1, false},
                      HeaderTest{10, 0, 5, 8, 1, false}, HeaderTest{10, 2, 5, 8, 1, false},
                      HeaderTest{0, 0, 0, 0, 0, false}),
    testsupport::PrintedName());

TEST_F(Decoder, ShortHeaderKeepsTheEarlierBytesItLacks) {
  PcxHeaderFields first = LineHeader(3, 2);
  first.Xmax = 99;
  Begin(Save(PcxWriter(first).Codes({1, 2}), "first.pcx"));
  unit.BlockFile.Close();

  PcxHeaderFields second = LineHeader(1, 8);  // Nplanes at 65 lies behind the cut
  second.Xmax = 7;
  second.Xmin = 2;
  unit.BlockFile.Open(Save(PcxWriter(second), "second.pcx", 60));
  vgaunit::ReadHeader();
  EXPECT_EQ(unit.Header.Xmax, 7);
  EXPECT_EQ(unit.Header.Xmin, 2);
  EXPECT_EQ(unit.Header.Nplanes, 3);
  EXPECT_EQ(unit.Header.Bytes_per_line_per_plane, 2);
  EXPECT_TRUE(unit.BlockFile.IsOpen());  // the mixture passes the test
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, platform::kErrFileEndsEarly);
}

TEST_F(Decoder, ShortHeaderInARunsFirstPictureIsRejected) {
  unit.BlockFile.Open(Save(PcxWriter(LineHeader(1, 8)), "pic.pcx", 1));  // only Manufacturer
  vgaunit::ReadHeader();
  EXPECT_EQ(unit.Header.Manufacturer, 10);
  EXPECT_EQ(unit.Header.Encoding, 0);
  EXPECT_FALSE(unit.BlockFile.IsOpen());
  EXPECT_TRUE(platform::IoLatched());
}

// ---- The palette trailer --------------------------------------------------------------------

struct TrailerCase {
  const char* name;
  std::vector<uint8_t> tail;  // behind 8 bytes of image data
  uint8_t bits_per_pixel;
  bool found;
  bool latched;
};

void PrintTo(const TrailerCase& c, std::ostream* os) {
  *os << c.name << ": " << c.tail.size() << " bytes behind the data, " << int{c.bits_per_pixel}
      << " bits per pixel";
}

class Trailer : public Decoder, public ::testing::WithParamInterface<TrailerCase> {};

TEST_P(Trailer, IsReadOnlyBehindMarkerTwelve) {
  const TrailerCase& c = GetParam();
  testsupport::PcxPalette before{};
  for (auto& e : before) e = {1, 2, 3};
  unit.Palette256 = before;
  PcxHeaderFields f = LineHeader(1, 8);
  f.Bits_per_pixel = c.bits_per_pixel;
  Begin(Save(PcxWriter(f).Codes({5, 6, 7, 8, 9, 10, 11, 12}).Tail(c.tail)));
  EXPECT_EQ(unit.PaletteFound, c.found);
  EXPECT_EQ(unit.Palette256, c.found ? testsupport::TestPalette() : before);
  EXPECT_EQ(platform::IoLatched(), c.latched);
  vgaunit::Read_PCX_Line();  // decoding starts at byte 128 in every case
  EXPECT_EQ(LinePrefix(8), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
}

std::vector<uint8_t> TrailerBytes(uint8_t marker) {
  std::vector<uint8_t> t = PcxWriter().Palette(testsupport::TestPalette()).Bytes();
  t.erase(t.begin(), t.begin() + 128);
  t[0] = marker;
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Tails, Trailer,
    ::testing::Values(TrailerCase{"Marker12", TrailerBytes(12), 8, true, false},
                      TrailerCase{"Marker12InAOneBitFile", TrailerBytes(12), 1, true, false},
                      TrailerCase{"OtherMarker", TrailerBytes(13), 8, false, false},
                      TrailerCase{"NoTrailer", std::vector<uint8_t>(800, 1), 8, false, false},
                      // The file is shorter than a trailer: the marker read fails.
                      TrailerCase{"FileShorterThanTrailer", std::vector<uint8_t>(500, 12), 8, false,
                                  true}),
    [](const auto& item) { return std::string(item.param.name); });

// A picture of exactly 2^31 bytes (sparse: the header, a hole, the trailer) has its palette read;
// the trailer's offset does not fit a 32-bit size.
TEST_F(Decoder, TrailerBehindTwoGibibytesIsRead) {
  const std::string path = dir_ / "huge.pcx";
  std::vector<uint8_t> head =
      PcxWriter(LineHeader(1, 8)).Codes({5, 6, 7, 8, 9, 10, 11, 12}).Bytes();
  head.resize(128);
  const std::vector<uint8_t> trailer = TrailerBytes(12);
  ASSERT_EQ(trailer.size(), 769u);
  constexpr off_t kSize = off_t{1} << 31;
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const bool made = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                    fseeko(f, kSize - 769, SEEK_SET) == 0 &&
                    std::fwrite(trailer.data(), 1, trailer.size(), f) == trailer.size();
  std::fclose(f);
  if (!made) GTEST_SKIP() << "no room for a sparse file of 2 GiB here";
  Begin(path);
  EXPECT_EQ(unit.BlockFile.Size(), int64_t{kSize});
  EXPECT_TRUE(unit.PaletteFound);
  EXPECT_EQ(unit.Palette256, testsupport::TestPalette());
  EXPECT_FALSE(platform::IoLatched());
}

// ---- Damaged files --------------------------------------------------------------------------

TEST_F(Decoder, RejectedHeaderDecodesFromTheStaleBlockBuffer) {
  PcxWriter good(LineHeader(1, 320));
  good.Lines(320, 30, Pattern).Palette(testsupport::TestPalette());
  Begin(Save(good, "good.pcx"));
  for (int k = 0; k < 5; ++k) vgaunit::Read_PCX_Line();
  unit.BlockFile.Close();
  const auto block_before = unit.BlockData;

  PcxHeaderFields bad = LineHeader(1, 16);
  bad.Manufacturer = 11;
  PcxWriter rejected(bad);
  rejected.Codes(std::vector<uint8_t>(6000, 0x21)).Palette(testsupport::PcxPalette{});
  Begin(Save(rejected, "bad.pcx"));
  EXPECT_FALSE(unit.BlockFile.IsOpen());
  EXPECT_FALSE(unit.PaletteFound);
  EXPECT_EQ(unit.Palette256, testsupport::TestPalette());  // kept from the good picture

  ReferenceDecoder model;  // a closed file over the good picture's first block
  model.open = false;
  model.block = block_before;
  for (int k = 0; k < 200; ++k) {
    vgaunit::Read_PCX_Line();
    model.ReadLine(16);
    ASSERT_EQ(LinePrefix(16), std::vector<uint8_t>(model.line.begin(), model.line.begin() + 16))
        << "line " << k;
  }
  EXPECT_EQ(unit.BlockData, block_before);
}

TEST_F(Decoder, DataEndingEarlyGoesOnWithTheTrailerAndNoError) {
  PcxWriter pcx(LineHeader(1, 4));
  pcx.Codes({1, 2, 3, 4}).Palette(testsupport::TestPalette());
  Begin(Save(pcx));
  vgaunit::Read_PCX_Line();
  EXPECT_EQ(LinePrefix(4), (std::vector<uint8_t>{1, 2, 3, 4}));
  // The trailer follows: marker 12, entry 0 = 0, 255, 0 (a run of 63 zeros), entry 1 = 1 ...
  vgaunit::Read_PCX_Line();
  EXPECT_EQ(LinePrefix(4), (std::vector<uint8_t>{12, 0, 0, 0}));
  EXPECT_EQ(unit.Index, 2 + 63 - 4);
  for (int k = 0; k < 300; ++k) vgaunit::Read_PCX_Line();  // far past the end, over and over
  EXPECT_FALSE(platform::IoLatched());
}

}  // namespace
}  // namespace vgaunit_test
