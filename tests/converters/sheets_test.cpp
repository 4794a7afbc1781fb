// Pictures larger than the screen, as a build converts sprite sheets: every piece is cut from the
// picture at its own size, and each piece's bytes are what Pillow reads at that place. A picture
// beyond the largest size read is refused with its size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The sheets, drawn by Pillow so that every cell differs from its neighbours, and beside each the
// bytes Pillow reads for the pieces the cases below cut ("<sheet>.<case>.bytes").
constexpr const char* kMakeSheets = R"(
import struct, sys, zlib
from PIL import Image

def sheet(width, height):
    im = Image.new("P", (width, height))
    im.putdata([(x * 7 + y * 13 + (x // 16) * 31 + (y // 16) * 57) % 256
                for y in range(height) for x in range(width)])
    im.putpalette([(i * 5 + c * 80) % 256 for i in range(256) for c in range(3)])
    return im

def cells(im, w, h):
    out = b""
    for top in range(0, im.height - h + 1, h):
        for left in range(0, im.width - w + 1, w):
            out += im.crop((left, top, left + w, top + h)).tobytes()
    return out

def rect(im, x1, y1, x2, y2):
    return im.crop((x1, y1, x2 + 1, y2 + 1)).tobytes()

png = sheet(512, 256)
png.save("sheet.png")
open("sheet.png.grid.bytes", "wb").write(cells(png, 16, 16))
open("sheet.png.rect.bytes", "wb").write(rect(png, 400, 0, 415, 15))
open("sheet.png.low.bytes", "wb").write(rect(png, 0, 240, 511, 255))
pcx = sheet(640, 480)
pcx.save("sheet.pcx")
open("sheet.pcx.grid.bytes", "wb").write(cells(pcx, 32, 32))
open("sheet.pcx.rect.bytes", "wb").write(rect(pcx, 400, 300, 415, 315))
open("sheet.pcx.screen.bytes", "wb").write(rect(pcx, 0, 0, 119, 199))

# A PNG whose header declares more than is read, a few bytes long: its rows never come.
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
ihdr = struct.pack(">IIBBBBB", 20000, 1, 8, 3, 0, 0, 0)
open("huge.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                             chunk(b"PLTE", bytes(3)) + chunk(b"IDAT", zlib.compress(b"\0")) +
                             chunk(b"IEND", b""))
# A 256-colour PCX as wide: its header alone, 20000 x 2.
header = bytearray(128)
header[0:4] = bytes([10, 5, 1, 8])
struct.pack_into("<HHHH", header, 4, 0, 0, 19999, 1)
header[65] = 1
struct.pack_into("<H", header, 66, 20000)
open("wide.pcx", "wb").write(bytes(header) + bytes([0xFF, 0]) * 635 + b"\x0c" + bytes(768))
)";

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "make.py", kMakeSheets);
    ASSERT_EQ(std::system(("cd '" + dir_.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  }
  TempDir dir_;
};

struct SheetCase {
  const char* name;
  std::vector<std::string> args;  // behind `brakto -f bin -o out.bin`
  const char* expected;           // the bytes Pillow read for it
};
void PrintTo(const SheetCase& c, std::ostream* os) {
  *os << c.name;
}

class CutSheet : public Sheets, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(CutSheet, EveryPieceIsWhatPillowReadsThere) {
  const SheetCase& c = GetParam();
  std::vector<std::string> command = {BinPath("brakto"), "-f", "bin", "-o", "out.bin"};
  command.insert(command.end(), c.args.begin(), c.args.end());
  const convtest::ProcessResult r = RunWithoutTerminal(command, dir_.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string expected = ReadFile(dir_ / c.expected);
  const std::string got = ReadFile(dir_ / "out.bin");
  ASSERT_EQ(got.size(), expected.size());
  // The first piece that differs, by its number, rather than a dump of two large strings.
  const size_t cell = c.args[0] == "--grid" ? (c.args[1] == "16x16" ? 256 : 1024) : got.size();
  for (size_t at = 0; at < got.size(); at += cell) {
    ASSERT_EQ(got.compare(at, cell, expected, at, cell), 0) << "piece " << at / cell + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, CutSheet,
    ::testing::Values(
        // 32 x 16 cells of a 512 x 256 PNG: all 512 of them, not the screen's 240.
        SheetCase{"PngGridOfEveryCell",
                  {"--grid", "16x16", "-n", "S", "sheet.png"},
                  "sheet.png.grid.bytes"},
        SheetCase{"PngRectangleRightOfTheScreen",
                  {"-r", "400,0,415,15=Hero", "sheet.png"},
                  "sheet.png.rect.bytes"},
        SheetCase{"PngRowsBelowTheScreen",
                  {"-r", "0,240,511,255=Floor", "sheet.png"},
                  "sheet.png.low.bytes"},
        // A 256-colour PCX of 640 x 480: beyond the screen it is read at its own size, within it
        // by the picture library as always.
        SheetCase{"PcxGridOfEveryCell",
                  {"--grid", "32x32", "-n", "S", "sheet.pcx"},
                  "sheet.pcx.grid.bytes"},
        SheetCase{"PcxRectangleBeyondTheScreen",
                  {"-r", "400,300,415,315=Hero", "sheet.pcx"},
                  "sheet.pcx.rect.bytes"},
        SheetCase{"PcxRectangleOnTheScreen",
                  {"-r", "0,0,119,199=Left", "sheet.pcx"},
                  "sheet.pcx.screen.bytes"}),
    testsupport::PrintedName{});

// A tall PNG of noise whose image data come in chunks of 1 KiB, sound and damaged behind its top.
// A rectangle at its top is decoded no further than the rows it needs, and every chunk behind them
// is still checked, to the end chunk: refused as libspng refuses the file when it reads every row
// (a piece of the whole picture).
constexpr const char* kMakeChunked = R"(
import random, struct, zlib
from PIL import Image
def chunk(kind, data, crc=None):
    crc = zlib.crc32(kind + data) if crc is None else crc
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)
width, height = 320, 1000
pixels = random.Random(1).randbytes(width * height)
im = Image.frombytes("P", (width, height), pixels)
raw = b"".join(b"\0" + pixels[y * width:(y + 1) * width] for y in range(height))
data = zlib.compress(raw)
parts = [data[i:i + 1024] for i in range(0, len(data), 1024)]
head = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
        + chunk(b"PLTE", bytes(range(256)) * 3))
def png(last_idat_crc=None, text_crc=None, cut=0, behind=b""):
    out = head + b"".join(chunk(b"IDAT", p, last_idat_crc if i == len(parts) - 1 else None)
                          for i, p in enumerate(parts))
    out += chunk(b"tEXt", b"Comment\0a sheet", text_crc) + behind + chunk(b"IEND", b"")
    return out[:len(out) - cut]
open("sound.png", "wb").write(png())
open("last_idat.png", "wb").write(png(last_idat_crc=0))
open("text.png", "wb").write(png(text_crc=0))
open("no_end.png", "wb").write(png(cut=12))
open("late_idat.png", "wb").write(png(behind=chunk(b"IDAT", b"\0")))
open("late_ihdr.png", "wb").write(png(behind=head[8:33]))
open("unknown.png", "wb").write(png(behind=chunk(b"ABCD", b"\0")))
open("top.bytes", "wb").write(im.crop((0, 0, 16, 16)).tobytes())
)";

struct ChunkCase {
  const char* name;
  const char* file;
  const char* err;  // "": converted, the piece Pillow's
};
void PrintTo(const ChunkCase& c, std::ostream* os) {
  *os << c.name;
}

class ChunksBehindTheRows : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunksBehindTheRows, AreCheckedToTheEndChunk) {
  const ChunkCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "make.py", kMakeChunked);
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  for (const char* piece : {"0,0,15,15=Top", "0,0,319,999=All"}) {
    const convtest::ProcessResult r = RunWithoutTerminal(
        {BinPath("brakto"), "-f", "bin", "-o", "out.bin", "-r", piece, c.file}, dir.path());
    EXPECT_EQ(r.err, c.err) << piece;
    if (*c.err != '\0') {
      EXPECT_EQ(r.code, 2) << piece;
      EXPECT_FALSE(testsupport::FileExists(dir / "out.bin")) << piece;
      continue;
    }
    ASSERT_EQ(r.code, 0) << piece;
    if (std::string(piece).ends_with("Top")) {
      EXPECT_TRUE(ReadFile(dir / "out.bin") == ReadFile(dir / "top.bytes"));
    }
    ASSERT_EQ(std::remove((dir / "out.bin").c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ChunksBehindTheRows,
    ::testing::Values(
        ChunkCase{"Sound", "sound.png", ""},
        ChunkCase{"LastImageDataChunk", "last_idat.png",
                  "brakto: last_idat.png: is a damaged PNG picture: invalid chunk checksum\n"},
        ChunkCase{"AncillaryChunkBehindTheImage", "text.png",
                  "brakto: text.png: is a damaged PNG picture: invalid chunk checksum\n"},
        ChunkCase{"NoEndChunk", "no_end.png",
                  "brakto: no_end.png: is a damaged PNG picture: end of stream\n"},
        ChunkCase{"ImageDataBehindAnotherChunk", "late_idat.png",
                  "brakto: late_idat.png: is a damaged PNG picture: invalid chunk position\n"},
        ChunkCase{"SecondHeader", "late_ihdr.png",
                  "brakto: late_ihdr.png: is a damaged PNG picture: invalid chunk position\n"},
        ChunkCase{"UnknownCriticalChunk", "unknown.png",
                  "brakto: unknown.png: is a damaged PNG picture: unknown critical chunk\n"}),
    testsupport::PrintedName{});

// The const form names every cell of the sheet, the last one too.
TEST_F(Sheets, AGridNamesEveryCellOfTheSheet) {
  const convtest::ProcessResult r =
      RunWithoutTerminal({BinPath("brakto"), "-f", "const", "-o", "sheet.pas", "-n", "S", "--grid",
                          "16x16", "sheet.png"},
                         dir_.path());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = ReadFile(dir_ / "sheet.pas");
  EXPECT_NE(text.find("S512: array[0..255] of Byte"), std::string::npos);
  EXPECT_EQ(text.find("S513"), std::string::npos);
}

// A picture beyond the largest size read is refused with its size, at once (the PNG's header
// alone says it), or for a 256-colour PCX once a rectangle reaches beyond the screen; within the
// screen such a PCX is the picture library's as always.
TEST_F(Sheets, BeyondTheLargestSizeIsRefusedWithItsSize) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* err;
  };
  const Case cases[] = {
      {{"-r", "0,0,0,0", "huge.png"},
       2,
       "brakto: huge.png: is 20000 × 1 pixels; at most 16384 × 16384 are read\n"},
      {{"-r", "19000,0,19001,1", "wide.pcx"},
       2,
       "brakto: wide.pcx: is 20000 × 2 pixels; at most 16384 × 16384 are read\n"},
      {{"-r", "0,0,9,1", "wide.pcx"}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args[1]);
    std::vector<std::string> command = {BinPath("brakto"), "-f", "bin", "-o", "out.bin", "-n", "P"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const convtest::ProcessResult r = RunWithoutTerminal(command, dir_.path());
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
