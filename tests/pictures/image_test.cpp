// A picture decoded as a value at its own size, from a file opened once: sheets larger than the
// screen against the indices and colours of decoders that are not ours, the 256-colour PCX against
// the picture library's own load, the rows needed and nothing behind them, and the largest side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "platform/binary_file.h"
#include "platform/iolatch.h"
#include "tests/pictures/allocation_watch.h"
#include "tests/pictures/reference.h"
#include "tests/support/case_name.h"
#include "tests/vgaunit/fresh_run.h"
#include "vgaunit/vgaunit.h"

namespace {

using pictures_test::Decoder;
using pictures_test::kTool;
using pictures_test::Shell;
using testsupport::PcxWriter;
using testsupport::ReadFile;

// The picture at `path` opened once, decoded from that open file.
pictures::Image DecodeFile(const std::string& path, const pictures::Mapping& mapping, int rows) {
  platform::BinaryFile file;
  file.Open(path);
  EXPECT_TRUE(file.IsOpen()) << path;
  return pictures::Decode(file, mapping, rows);
}

class Decoded : public vgaunit_test::FreshRun {};

// ---- Sheets larger than the screen, against other decoders ------------------------------------

struct Sheet {
  const char* name;
  int width;
  int height;
  int colours;
  const char* encode;  // {src}: the source PPM, {out}: the picture
  bool indices;        // indices and palette against Pillow's; else each colour against `decoder`
  Decoder decoder;
  bool onto;        // decoded onto a palette of its colours (it has none of its own)
  int rows_needed;  // the rows behind them must stay 0
};

void PrintTo(const Sheet& c, std::ostream* os) {
  *os << c.name;
}

class DecodedSheet : public Decoded, public ::testing::WithParamInterface<Sheet> {};

TEST_P(DecodedSheet, EveryPixelOfTheRowsNeededIsAnotherDecodersAndNoOtherRowIsHeld) {
  const Sheet& c = GetParam();
  const std::string src = dir_ / "src.ppm";
  const std::string pic = dir_ / "sheet";
  const std::string ref = dir_ / "ref.ppm";
  ASSERT_TRUE(pictures_test::MakeSource(src, c.width, c.height, c.colours));
  ASSERT_TRUE(Shell(c.encode, {{"{src}", src}, {"{out}", pic}})) << c.encode;
  ASSERT_TRUE(pictures_test::DecodeWith(c.decoder, pic, ref));
  const pictures_test::Rgb colours = pictures_test::ParsePpm(ReadFile(ref));
  ASSERT_EQ(colours.width, c.width);
  ASSERT_EQ(colours.height, c.height);

  const pictures::Palette onto = pictures_test::PaletteOf(colours);
  pictures::Mapping mapping;
  if (c.onto) mapping.onto = &onto;
  const pictures::Image image = DecodeFile(pic, mapping, c.rows_needed);
  ASSERT_EQ(image.refusal, "");
  EXPECT_FALSE(platform::IoLatched());
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  // Only the rows needed are held: a sheet read for its top costs no more than that top.
  ASSERT_EQ(image.indices.size(), static_cast<size_t>(c.width) * c.rows_needed);
  EXPECT_EQ(image.rows_decoded, c.rows_needed);
  EXPECT_EQ(image.first_row_past_end, -1);
  EXPECT_FALSE(image.unmatched.found);

  std::string pillow;
  if (c.indices) {
    const std::string indices = dir_ / "indices";
    ASSERT_TRUE(Shell(kTool + " pillow-indices {in} {out}", {{"{in}", pic}, {"{out}", indices}}));
    pillow = ReadFile(indices);
    const size_t at = static_cast<size_t>(c.width) * c.height;
    ASSERT_EQ(pillow.size(), at + 768);
    ASSERT_GE(image.palette.count, 2);
    for (int i = 0; i < image.palette.count; ++i) {
      EXPECT_EQ(image.palette.entries[static_cast<size_t>(i)],
                (platform::Rgb8{static_cast<uint8_t>(pillow[at + 3 * i]),
                                static_cast<uint8_t>(pillow[at + 3 * i + 1]),
                                static_cast<uint8_t>(pillow[at + 3 * i + 2])}))
          << "palette entry " << i;
    }
  }
  int wrong = 0;
  for (int y = 0; y < c.rows_needed && wrong < 5; ++y) {
    for (int x = 0; x < c.width && wrong < 5; ++x) {
      const uint8_t got = image.At(x, y);
      const size_t i = static_cast<size_t>(y) * c.width + x;
      if (c.indices ? got != static_cast<uint8_t>(pillow[i])
                    : image.palette.entries[got] != colours.At(x, y)) {
        ++wrong;
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is index " << int{got} << " ("
                      << pictures::HexColour(image.palette.entries[got]) << "), not "
                      << (c.indices ? std::to_string(static_cast<uint8_t>(pillow[i]))
                                    : pictures::HexColour(colours.At(x, y)));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DecodedSheet,
    ::testing::Values(Sheet{"PNG 8 bits", 512, 256, 200, TOOL_SAVE "png mode=P", true,
                            Decoder::kPillow, false, 256},
                      Sheet{"PNG 4 bits, its first 100 rows", 512, 256, 16,
                            TOOL_SAVE "png mode=P bits=4", true, Decoder::kPillow, false, 100},
                      // Every pass of an interlaced picture has pixels in rows behind the 77th.
                      Sheet{"PNG 8 bits interlaced, its first 77 rows", 512, 256, 100,
                            "/usr/bin/convert {src} -interlace PNG png8:{out}", true,
                            Decoder::kPillow, false, 77},
                      Sheet{"PNG RGB onto its colours", 512, 256, 30, TOOL_SAVE "png mode=RGB",
                            false, Decoder::kImageMagick, true, 256},
                      Sheet{"PCX 8 bits by ImageMagick", 700, 300, 200,
                            "/usr/bin/convert {src} -type Palette pcx:{out}", true,
                            Decoder::kPillow, false, 300},
                      Sheet{"PCX 8 bits by Pillow, its first 150 rows", 700, 300, 256,
                            TOOL_SAVE "pcx mode=P", true, Decoder::kPillow, false, 150},
                      Sheet{"PCX 4 bits", 700, 300, 16, "ppmtopcx -packed {src} > {out}", false,
                            Decoder::kImageMagick, false, 300},
                      Sheet{"PCX 1 bit, 4 planes", 700, 300, 16, "ppmtopcx -planes 4 {src} > {out}",
                            false, Decoder::kPillow, false, 300},
                      Sheet{"PCX 24 bits onto its colours", 700, 300, 40,
                            "ppmtopcx -24bit {src} > {out}", false, Decoder::kImageMagick, true,
                            300}),
    testsupport::PrintedName{});

// ---- The 256-colour PCX as the picture library loads it --------------------------------------

struct LibraryCase {
  const char* name;
  int width;
  int height;
  int bytes_per_line;
  bool cut;  // its data end before its last row
  PcxWriter (*make)(const testsupport::PcxHeaderFields& header);
  long truncate_to;  // -1: the whole file
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
  *os << c.name;
}

// Codes of literals and runs of 1 to 63 bytes, every third a literal: the runs go on across the
// ends of short lines, some into the line after next.
std::vector<uint8_t> CrossingRuns(int count) {
  std::vector<uint8_t> codes;
  for (int i = 0; i < count; ++i) {
    if (i % 3 == 0) {
      codes.push_back(static_cast<uint8_t>((i * 13) % 192));
    } else {
      codes.push_back(static_cast<uint8_t>(0xC0 | ((i * 7) % 63 + 1)));
      codes.push_back(static_cast<uint8_t>(i * 37));
    }
  }
  return codes;
}

PcxWriter Whole(const testsupport::PcxHeaderFields& h) {
  PcxWriter pcx(h);
  pcx.Lines(h.Bytes_per_line_per_plane, h.Ymax + 1, vgaunit_test::Pattern);
  pcx.Palette(testsupport::TestPalette());
  return pcx;
}

// The data end in a run code whose value the file lacks; no trailer.
PcxWriter RunsCutShort(const testsupport::PcxHeaderFields& h) {
  PcxWriter pcx(h);
  std::vector<uint8_t> codes = CrossingRuns(120);
  codes.push_back(0xC9);
  pcx.Codes(codes);
  return pcx;
}

// The data of half the rows, then the trailer: the later rows read it, then what the library's
// block buffer holds.
PcxWriter IntoTheTrailer(const testsupport::PcxHeaderFields& h) {
  PcxWriter pcx(h);
  pcx.Lines(h.Bytes_per_line_per_plane, (h.Ymax + 1) / 2, vgaunit_test::Pattern);
  pcx.Palette(testsupport::TestPalette());
  return pcx;
}

// Ten rows, then runs of length 0 to the end of the second block: behind the file's end no pass
// over the block buffer makes a byte.
PcxWriter EmptyRunsToTheEnd(const testsupport::PcxHeaderFields& h) {
  PcxWriter pcx(h);
  pcx.Lines(h.Bytes_per_line_per_plane, 10, vgaunit_test::Pattern);
  const size_t data = pcx.Bytes().size() - 128;
  std::vector<uint8_t> empty;
  if ((8192 - data) % 2 != 0) empty.push_back(0);
  while (data + empty.size() < 8192) empty.push_back(0xC0);
  pcx.Codes(empty);
  return pcx;
}

class LibraryLoad : public Decoded, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(LibraryLoad, DecodeGivesTheRowsAndPaletteShowPcxGives) {
  const LibraryCase& c = GetParam();
  const testsupport::PcxHeaderFields header =
      vgaunit_test::HeaderFor(c.width, c.height, c.bytes_per_line);
  const std::string path = Save(c.make(header), "pic.pcx", c.truncate_to);
  constexpr uint8_t kUntouched = 0xEE;
  FillSurface(platform::kOffscreenSegment, kUntouched);
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  const vgaunit::LoadReport report = vgaunit::LoadPicture(path, false);
  ASSERT_EQ(report.probe.format, vgaunit::PictureFormat::Pcx);

  const pictures::Image image = DecodeFile(path, {}, c.height);
  ASSERT_EQ(image.refusal, "");
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  EXPECT_EQ(image.rows_decoded, c.height);
  const uint8_t* surface = Surface(platform::kOffscreenSegment);
  int wrong = 0;
  for (int y = 0; y < std::min(c.height, 200) && wrong < 5; ++y) {
    for (int x = 0; x < std::min(c.width, 320) && wrong < 5; ++x) {
      if (image.At(x, y) == surface[y * 320 + x]) continue;
      ++wrong;
      ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{image.At(x, y)}
                    << ", the library shows " << int{surface[y * 320 + x]};
    }
  }
  if (c.cut) {
    ASSERT_GE(report.first_row_past_end, 0) << "the case's data must end early";
    EXPECT_EQ(image.first_row_past_end, report.first_row_past_end);
  } else {
    EXPECT_EQ(report.first_row_past_end, -1);
    EXPECT_EQ(image.first_row_past_end, -1);
  }
  EXPECT_EQ(image.palette.count, 256);
  for (size_t i = 0; i < 256; ++i) {
    const auto& e = vgaunit::unit.Palette256[i];
    EXPECT_EQ(image.palette.entries[i], (platform::Rgb8{e[0], e[1], e[2]})) << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LibraryLoad,
    ::testing::Values(
        LibraryCase{"320 x 200 with its trailer", 320, 200, 320, false, Whole, -1},
        LibraryCase{"runs across line ends, cut short", 37, 150, 38, true, RunsCutShort, -1},
        LibraryCase{"runs into the trailer", 100, 120, 100, true, IntoTheTrailer, -1},
        // Several blocks, the last one cut inside: behind it the block before's bytes.
        LibraryCase{"larger than the screen, cut in a block", 400, 260, 401, true, Whole, 9000},
        LibraryCase{"runs of length 0 to the end", 64, 40, 64, true, EmptyRunsToTheEnd, -1}),
    testsupport::PrintedName{});

// ---- The largest side --------------------------------------------------------------------------

struct SizeCase {
  const char* name;
  const char* make;  // Python: the file's bytes, from png(width, height) or pcx(...)
  int width;         // of a picture that is read
  int height;
  const char* refusal;  // "": read
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

// An indexed PNG whose header declares any size, with the data of its first two rows at most
// (pixel x is x % 4); a 256-colour PCX header with the window and line length given as unsigned
// 16-bit values, and `rows` lines of runs of 63 (pixel x of row y: (x / 63 + y) % 191).
constexpr const char* kMakers = R"(
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(width, height):
    rows = (bytes([0]) + bytes(x % 4 for x in range(width))) * min(height, 2)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", bytes(range(12))) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
def pcx(xmin, xmax, ymax, bytes_per_line, rows):
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into("<HHHH", head, 4, xmin, 0, xmax, ymax)
    head[65] = 1
    struct.pack_into("<H", head, 66, bytes_per_line)
    data = bytearray()
    for y in range(rows):
        for x in range(0, bytes_per_line, 63):
            data += bytes([0xC0 | min(63, bytes_per_line - x), (x // 63 + y) % 191])
    return bytes(head) + bytes(data)
)";

class Sized : public Decoded, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Sized, BeyondTheLargestSideIsRefusedByItsHeaderAlone) {
  const SizeCase& c = GetParam();
  const std::string path = dir_ / "picture";
  const std::string program =
      std::string(kMakers) + "open(sys.argv[1], \"wb\").write(" + c.make + ")\n";
  testsupport::WriteFile(dir_ / "make.py", program);
  ASSERT_TRUE(Shell("/usr/bin/python3 {in} {out}", {{"{in}", dir_ / "make.py"}, {"{out}", path}}));

  platform::BinaryFile file;
  file.Open(path);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(pictures::Inspect(file).refusal, c.refusal);
  size_t largest = 0;
  pictures::Image image;
  {
    const pictures_test::AllocationWatch watch;
    image = pictures::Decode(file, {}, pictures::kLargestSide);
    largest = pictures_test::AllocationWatch::Largest();
  }
  EXPECT_EQ(image.refusal, c.refusal);
  if (*c.refusal != '\0') {
    EXPECT_TRUE(image.indices.empty());
    EXPECT_LT(largest, size_t{pictures::kLargestSide}) << "allocated before the refusal";
    return;
  }
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  const bool png = std::string(c.make).starts_with("png");
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      ASSERT_EQ(image.At(x, y), png ? x % 4 : (x / 63 + y) % 191)
          << "pixel (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, Sized,
    ::testing::Values(SizeCase{"PNG 20000 x 1", "png(20000, 1)", 0, 0,
                               "is 20000 × 1 pixels; at most 16384 × 16384 are read"},
                      SizeCase{"PNG 20000 x 20000", "png(20000, 20000)", 0, 0,
                               "is 20000 × 20000 pixels; at most 16384 × 16384 are read"},
                      SizeCase{"PNG 1 x 16385", "png(1, 16385)", 0, 0,
                               "is 1 × 16385 pixels; at most 16384 × 16384 are read"},
                      SizeCase{"PNG 16384 x 1", "png(16384, 1)", 16384, 1, ""},
                      // The window's corners and the line's length read as unsigned.
                      SizeCase{"PCX 40000 x 2", "pcx(0, 39999, 1, 40000, 2)", 0, 0,
                               "is 40000 × 2 pixels; at most 16384 × 16384 are read"},
                      SizeCase{"PCX 3 x 16385", "pcx(0, 2, 16384, 4, 1)", 0, 0,
                               "is 3 × 16385 pixels; at most 16384 × 16384 are read"},
                      SizeCase{"PCX 16384 x 2 in lines of 40000 bytes",
                               "pcx(0, 16383, 1, 40000, 2)", 16384, 2, ""},
                      SizeCase{"PCX placed at x 32760", "pcx(32760, 32769, 2, 10, 3)", 10, 3, ""}),
    testsupport::PrintedName{});

}  // namespace
