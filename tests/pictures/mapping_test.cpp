// Colours mapped onto a palette, the palette files --palette reads, damaged PNG pictures and
// pictures whose rows the screen does not show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/pictures.h"
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "tests/support/case_name.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"

namespace {

using namespace std::literals;

using platform::Rgb8;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The surface is 320 bytes a row whatever the width of the picture on it, so pixel (x, y) lies at
// y * 320 + x: (7, 2) is byte 647.
constexpr int kScreenW = 320;

// The bytes of the segment whose number the tests hand to MapSurface and Load. A test of mapping
// writes its indices here before the call and reads what they became from the same place; a test
// of loading finds the decoded rows here.
uint8_t* Surface() {
  return platform::TheMachine().memory.Segment(platform::kOffscreenSegment);
}

// Fills the entries from 0 in the order given, with count as both the next free index and the
// final number of colours. It has no bound of its own, so a list must fit the palette's entries.
pictures::Palette Of(std::initializer_list<Rgb8> colours) {
  pictures::Palette palette;
  for (const Rgb8& c : colours) palette.entries[static_cast<size_t>(palette.count++)] = c;
  return palette;
}

// The program stands between single quotes in a shell command, so neither it nor a path pasted
// into it may contain a single quote; that is why the programs below write their strings with
// double quotes. Python's exit status is the result, so an uncaught exception gives false, but its
// message is lost with stderr.
bool Python(const std::string& program) {
  return std::system(("/usr/bin/python3 -c '" + program + "' 2>/dev/null").c_str()) == 0;
}

// Each test begins and ends with a fresh run, because the machine it works on is reached through a
// global accessor and is not the fixture's own.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartFreshRun();
    // The clock is a constant, so time does not pass during a test. It is set after StartFreshRun,
    // which therefore cannot replace it.
    platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace
  }
  void TearDown() override { platform::StartFreshRun(); }
  TempDir dir_;
};

// One pixel of colour `colour` at (1, 0) of a picture of three, mapped onto `onto`.
struct MapCase {
  const char* name;
  // The palette mapped onto. Its order matters, since the expected result is an index into it.
  pictures::Palette onto;
  Rgb8 colour;
  bool nearest;
  // Checked in refused cases too: the pixel is expected to get its nearest entry even where the
  // colour counts as missing.
  int index;       // what the pixel becomes
  bool unmatched;  // refused without --nearest
};

// googletest finds this overload through the argument's type and prints the case by its name where
// it would otherwise dump the bytes of the struct.
void PrintTo(const MapCase& c, std::ostream* os) {
  *os << c.name;
}

class ColourMapped : public Pictures, public ::testing::WithParamInterface<MapCase> {};

// Runs one case through MapSurface on a picture of 3 x 1 pixels. Index 1 of the picture's own
// palette is the colour under test, and two neighbouring pixels have it, so the case shows both
// that each is mapped and that the first of them is the one reported.
TEST_P(ColourMapped, TakesTheEntryTheVgaShowsAlike) {
  const MapCase& c = GetParam();
  const pictures::Palette own = Of({{0, 0, 0}, c.colour});
  uint8_t* row = Surface();
  row[0] = 0;
  row[1] = 1;
  row[2] = 1;
  const pictures::Palette onto = c.onto;
  // The mapping keeps a pointer to the palette, which must live until MapSurface returns. The
  // region is given by its first and last corners, both inside it: x 1 to 2, y 0. It leaves out
  // the black pixel at x 0, which would otherwise be the first missing colour in a case whose
  // palette has no black, such as the one with (9, 9, 9).
  pictures::Mapping mapping{&onto, c.nearest, {{1, 0, 2, 0}}};
  const pictures::Unmatched unmatched =
      pictures::MapSurface(platform::kOffscreenSegment, 3, 1, own, mapping);
  EXPECT_EQ(row[1], c.index);
  EXPECT_EQ(row[2], c.index);
  EXPECT_EQ(unmatched.found, c.unmatched);
  if (c.unmatched) {
    EXPECT_EQ(unmatched.x, 1) << "the first pixel in reading order";
    EXPECT_EQ(unmatched.y, 0);
    // The colour reported is the picture's own at 8 bits, not the reduced one that was compared:
    // 255 must come back as FF although 6 bits hold it as 63.
    EXPECT_EQ(pictures::HexColour(unmatched.colour), pictures::HexColour(c.colour));
  }
}

// Channels are compared after division by 4. In the first case (0x43, 0x80, 0xFF) and (0x40, 0x82,
// 0xFC) both become (16, 32, 63), so they match. In the second, entries 1 and 2 both become (50,
// 1, 1), like the colour, and the lower index wins. (255, 132, 0) becomes (63, 33, 0) against (63,
// 32, 1) for (255, 128, 4): no match, yet the nearest entry.
INSTANTIATE_TEST_SUITE_P(
    Rules, ColourMapped,
    ::testing::Values(
        MapCase{"the same at 6 bits",
                Of({{0, 0, 0}, {0x40, 0x82, 0xFC}}),
                {0x43, 0x80, 0xFF},
                false,
                1,
                false},
        MapCase{"the lowest of equal entries",
                Of({{9, 9, 9}, {200, 4, 4}, {201, 5, 6}}),
                {202, 6, 7},
                false,
                1,
                false},
        MapCase{"missing, refused", Of({{0, 0, 0}, {255, 128, 4}}), {255, 132, 0}, false, 1, true},
        MapCase{"missing, nearest",
                Of({{0, 0, 0}, {255, 255, 255}, {255, 128, 4}}),
                {255, 132, 0},
                true,
                2,
                false},
        // (8, 0, 0) and (0, 8, 0) are both 2 * 2 away from (4, 4, 0) at 6 bits.
        MapCase{"nearest, a tie to the lowest",
                Of({{32, 0, 0}, {0, 32, 0}}),
                {16, 16, 0},
                true,
                0,
                false}),
    testsupport::PrintedName{});

// Red is missing from the target palette at three places, one above the region and two inside it.
// The pixels not set here count as black, index 0 in both palettes, so they are never the missing
// colour.
TEST_F(Pictures, OnlyTheRegionCheckedIsRefused) {
  const pictures::Palette own = Of({{0, 0, 0}, {255, 0, 0}});
  const pictures::Palette onto = Of({{0, 0, 0}});
  uint8_t* surface = Surface();
  surface[5] = 1;                 // (5, 0): outside the region
  surface[2 * kScreenW + 7] = 1;  // (7, 2): its first missing colour
  // Further left than (7, 2) but a row lower: a search by columns would report this one first, a
  // search by rows does not.
  surface[3 * kScreenW + 4] = 1;
  // Columns 4 to 9 and rows 1 to 3 of the 10 x 4 picture, corners included. Pixel (5, 0) is in a
  // column of the region but above its first row.
  pictures::Mapping mapping{&onto, false, {{4, 1, 9, 3}}};
  const pictures::Unmatched u =
      pictures::MapSurface(platform::kOffscreenSegment, 10, 4, own, mapping);
  ASSERT_TRUE(u.found);
  EXPECT_EQ(u.x, 7);
  EXPECT_EQ(u.y, 2);
  EXPECT_EQ(pictures::HexColour(u.colour), "#FF0000");
  // The region limits what is reported, not what is mapped: the red pixel outside it is still
  // rewritten, to the sole entry there is.
  EXPECT_EQ(surface[5], 0) << "shown in its nearest colour";
}

// A palette file and the colours it gives, in its order.
struct PaletteCase {
  const char* name;
  // A string_view because the RIFF files contain zero bytes: their literals end in sv, which keeps
  // the full length, where a plain literal would be cut at its first zero.
  std::string_view file;  // the file's bytes
  std::vector<Rgb8> colours;
  const char* refusal;  // "" for none
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
  *os << c.name;
}

class PaletteFile : public Pictures, public ::testing::WithParamInterface<PaletteCase> {};

// Writes the case's bytes to a file and reads it back through ReadPalette, comparing the refusal
// word for word. For a refused file the palette is not looked at.
TEST_P(PaletteFile, GivesItsColoursInItsOrder) {
  const PaletteCase& c = GetParam();
  const std::string path = dir_ / "palette";
  WriteFile(path, c.file);
  const pictures::PaletteRead read = pictures::ReadPalette(path);
  EXPECT_EQ(read.refusal, c.refusal);
  // Holds for the refused files as well: a damaged palette is reported through the refusal and
  // must not leave an I/O error latched for later code.
  EXPECT_FALSE(platform::IoLatched());
  if (*c.refusal != '\0') return;
  ASSERT_EQ(read.palette.count, static_cast<int>(c.colours.size()));
  for (size_t i = 0; i < c.colours.size(); ++i) {
    EXPECT_EQ(read.palette.entries[i], c.colours[i]) << "entry " << i;
  }
  // Looks at the entry just behind the last colour, so a case must have fewer colours than the
  // palette has entries.
  EXPECT_EQ(read.palette.entries[c.colours.size()], Rgb8{}) << "zeros behind";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PaletteFile,
    ::testing::Values(
        PaletteCase{"GIMP",
                    "GIMP Palette\nName: Game\nColumns: 4\n# the sky\n255 128   0\tOrange\n"
                    "  0   0   0 Untitled\n12 34 56\n",
                    {{255, 128, 0}, {0, 0, 0}, {12, 34, 56}},
                    ""},
        PaletteCase{"JASC with CR LF",
                    "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n250 251 252\r\n",
                    {{1, 2, 3}, {250, 251, 252}},
                    ""},
        PaletteCase{"GIMP with a broken line",
                    "GIMP Palette\n255 128\n",
                    {},
                    "is a damaged GIMP palette: line 2 is no colour"},
        PaletteCase{"GIMP colour out of range",
                    "GIMP Palette\n1 2 256 Too much\n",
                    {},
                    "is a damaged GIMP palette: line 2 is no colour"},
        PaletteCase{"JASC fewer colours than it says",
                    "JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n",
                    {},
                    "is a damaged JASC palette: its third line gives 3 colours, but 2 follow"},
        PaletteCase{"JASC fewer colours than it says, empty lines behind",
                    "JASC-PAL\r\n0100\r\n3\r\n1 2 3\r\n4 5 6\r\n\r\n\r\n",
                    {},
                    "is a damaged JASC palette: its third line gives 3 colours, but 2 follow"},
        PaletteCase{"JASC with a broken colour line",
                    "JASC-PAL\n0100\n2\n1 2 3\nfour\n",
                    {},
                    "is a damaged JASC palette: line 5 is no colour"},
        // A byte-order mark before the text, and lines ended by a CR alone.
        PaletteCase{"GIMP behind a byte-order mark",
                    "\xEF\xBB\xBFGIMP Palette\r\nName: Game\r\n#\r\n1 2 3\tOne\r\n",
                    {{1, 2, 3}},
                    ""},
        PaletteCase{"GIMP with CR line ends",
                    "GIMP Palette\rName: Game\r#\r1 2 3\tOne\r4 5 6\tTwo\r",
                    {{1, 2, 3}, {4, 5, 6}},
                    ""},
        PaletteCase{"GIMP with CR line ends and a broken line",
                    "GIMP Palette\r1 2 3\r255 128\r",
                    {},
                    "is a damaged GIMP palette: line 3 is no colour"},
        PaletteCase{"JASC behind a byte-order mark, CR line ends",
                    "\xEF\xBB\xBFJASC-PAL\r0100\r2\r1 2 3\r250 251 252",
                    {{1, 2, 3}, {250, 251, 252}},
                    ""},
        PaletteCase{"JASC without a count",
                    "JASC-PAL\n0100\n",
                    {},
                    "is a damaged JASC palette: its third line is no number of colours 1..256"},
        PaletteCase{"text",
                    "hello\n",
                    {},
                    "holds no palette that can be read (a PCX or PNG picture with one, a GIMP, "
                    "JASC or RIFF palette)"},
        // RIFF: "RIFF", the size, "PAL ", then chunks; an odd-sized chunk padded to an even one
        // before "data": version 0x0300, the count, and each colour with a flags byte.
        PaletteCase{"RIFF behind another chunk",
                    "RIFF\x25\0\0\0PAL note\x03\0\0\0abc\0data\x0c\0\0\0\0\x03\x02\0"
                    "\xff\x80\x00\x00\x01\x02\x03\x04"sv,
                    {{255, 128, 0}, {1, 2, 3}},
                    ""},
        PaletteCase{"RIFF cut short",
                    "RIFF\x14\0\0\0PAL data\x0c\0\0\0\0\x03\x02\0\xff\x80"sv,
                    {},
                    "is a damaged RIFF palette: its data chunk is missing or cut short"},
        PaletteCase{"RIFF without colours",
                    "RIFF\x10\0\0\0PAL data\x04\0\0\0\0\x03\0\0"sv,
                    {},
                    "is a RIFF palette without colours"}),
    testsupport::PrintedName{});

// Three files through the same ReadPalette: a PCX, an indexed PNG, and an RGB PNG, which is
// recognised as a picture and so refused for having no palette, not as an unreadable file.
TEST_F(Pictures, PaletteOfAPcxIsItsTrailerAndOfAPngItsPlte) {
  const std::string pcx = dir_ / "game.pcx";
  testsupport::PcxWriter writer;
  writer.Lines(320, 200, [](int x, int) { return static_cast<uint8_t>(x); });
  writer.Palette(testsupport::TestPalette()).Write(pcx);
  const pictures::PaletteRead from_pcx = pictures::ReadPalette(pcx);
  ASSERT_EQ(from_pcx.refusal, "");
  ASSERT_EQ(from_pcx.palette.count, 256);
  EXPECT_EQ(from_pcx.palette.entries[7], (Rgb8{7, 248, 49}));

  const std::string png = dir_ / "sprite.png";
  ASSERT_TRUE(
      Python("from PIL import Image\n"
             "im = Image.new(\"P\", (4, 1)); im.putpalette([9, 8, 7, 6, 5, 4, 3, 2, 1])\n"
             "im.save(\"" +
             png + "\")"));
  const pictures::PaletteRead from_png = pictures::ReadPalette(png);
  ASSERT_EQ(from_png.refusal, "");
  EXPECT_EQ(from_png.palette.entries[0], (Rgb8{9, 8, 7}));
  EXPECT_EQ(from_png.palette.entries[2], (Rgb8{3, 2, 1}));

  const std::string rgb = dir_ / "photo.png";
  ASSERT_TRUE(Python("from PIL import Image\nImage.new(\"RGB\", (4, 1)).save(\"" + rgb + "\")"));
  EXPECT_EQ(pictures::ReadPalette(rgb).refusal,
            "holds no palette (it is a truecolour PNG picture (8 bits a channel))");
}

// The empty mapping names no palette to convert onto, which is what leads to the refusal. Pillow's
// mode LA is grey with alpha, so the message must say grey and not truecolour.
TEST_F(Pictures, TrueColourWithoutAPaletteIsRefusedNamingTheOption) {
  const std::string rgb = dir_ / "photo.png";
  ASSERT_TRUE(Python("from PIL import Image\nImage.new(\"LA\", (4, 1)).save(\"" + rgb + "\")"));
  const pictures::Loaded loaded = pictures::Load(rgb, {}, platform::kOffscreenSegment);
  EXPECT_EQ(loaded.refusal,
            "is a grey PNG picture (8 bits a channel) without a palette of its own; it is "
            "converted only onto one (--palette FILE)");
}

// A small indexed PNG spoilt in one way, and libspng's reason for it.
struct Damage {
  const char* name;
  // Runs after `idat` and `plte` are set to the offsets of those chunk names, and before `b` is
  // written out. A chunk's length field is the 4 bytes before its name, and its data begin 4 bytes
  // behind the offset.
  const char* spoil;  // Python on the bytes `b` of a good file
};

void PrintTo(const Damage& c, std::ostream* os) {
  *os << c.name;
}

class DamagedPng : public Pictures, public ::testing::WithParamInterface<Damage> {};

// Each damage in a small file, which is decoded from memory once read whole, and in the same file
// made larger than the read-ahead by a private ancillary chunk behind its header, which is decoded
// as a stream: the same refusal either way.
TEST_P(DamagedPng, IsRefusedWithTheLibrarysReason) {
  std::string refusals[2];
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "larger than the read-ahead" : "held whole");
    const std::string path = dir_ / (large ? "large.png" : "damaged.png");
    // Offset 33 is the end of the header chunk: 8 bytes of signature, then 4 of length, 4 of name,
    // 13 of data and 4 of CRC. The length written leaves out the chunk's name while the CRC covers
    // it, as PNG requires, so this chunk adds no damage of its own. It goes in before the offsets
    // are looked up, which therefore allow for it.
    const std::string pad = large ? "import zlib\nbody = b\"vgaP\" + bytes(70000)\n"
                                    "b[33:33] = len(body[4:]).to_bytes(4, \"big\") + body + "
                                    "zlib.crc32(body).to_bytes(4, \"big\")\n"
                                  : "";
    ASSERT_TRUE(
        Python(std::string("from PIL import Image\nimport io\n"
                           "im = Image.new(\"P\", (40, 30)); im.putpalette([200, 0, 0] * 3)\n"
                           "f = io.BytesIO(); im.save(f, \"PNG\"); b = bytearray(f.getvalue())\n") +
               pad + "idat = b.index(b\"IDAT\"); plte = b.index(b\"PLTE\")\n" + GetParam().spoil +
               "\nopen(\"" + path + "\", \"wb\").write(b)"));
    const pictures::Loaded loaded = pictures::Load(path, {}, platform::kOffscreenSegment);
    EXPECT_TRUE(loaded.refusal.starts_with("is a damaged PNG picture: ")) << loaded.refusal;
    // Something must follow the prefix; without this check two refusals that both lack a reason
    // would pass the comparison at the end.
    EXPECT_GT(loaded.refusal.size(), std::string("is a damaged PNG picture: ").size());
    EXPECT_FALSE(platform::IoLatched());
    refusals[large ? 1 : 0] = loaded.refusal;
  }
  EXPECT_EQ(refusals[0], refusals[1]);
}

// The CRC case flips a byte of image data and leaves the stored CRC as it was. The header cut at
// 20 bytes ends just behind the width. In the last case n is the palette's data length plus 12 for
// length, name and CRC; removing the chunk shifts what follows, so the place before IEND is looked
// up afterwards.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPng,
    ::testing::Values(Damage{"bad CRC of the image data", "b[idat + 6] ^= 0xFF"},
                      Damage{"cut in the image data", "b = b[: idat + 8]"},
                      Damage{"cut in its header", "b = b[:20]"},
                      // The palette moved behind the image data.
                      Damage{"chunks out of order",
                             "n = int.from_bytes(b[plte - 4 : plte], \"big\") + 12\n"
                             "chunk = b[plte - 4 : plte - 4 + n]; del b[plte - 4 : plte - 4 + n]\n"
                             "idat = b.index(b\"IEND\") - 4; b[idat:idat] = chunk"}),
    testsupport::PrintedName{});

// Noise hardly compresses, so a third of the file still holds over a thousand rows, far more than
// the 200 needed. Decoding has to stop by itself after those: going on would reach the cut, and a
// picture cut in its image data is refused as damaged.
TEST_F(Pictures, RowsBelowTheScreenAreNeverDecoded) {
  // 4000 rows of noise in many image data chunks, cut after a third: the first 200 rows are there.
  const std::string path = dir_ / "tall.png";
  // The expected result: the first 320 * 200 = 64000 indices, taken from the picture before it was
  // compressed.
  const std::string indices = dir_ / "indices";
  ASSERT_TRUE(
      Python("from PIL import Image\nimport random\nrandom.seed(3)\n"
             "im = Image.frombytes(\"P\", (320, 4000), random.randbytes(320 * 4000))\n"
             "im.putpalette(list(range(256)) * 3)\n"
             "import io\nf = io.BytesIO(); im.save(f, \"PNG\"); b = f.getvalue()\n"
             "open(\"" +
             path +
             "\", \"wb\").write(b[: len(b) // 3])\n"
             "open(\"" +
             indices + "\", \"wb\").write(im.tobytes()[: 320 * 200])"));
  const pictures::Loaded loaded = pictures::Load(path, {}, platform::kOffscreenSegment);
  ASSERT_EQ(loaded.refusal, "");
  const std::string want = ReadFile(indices);
  // One comparison covers all 200 rows because the picture is as wide as the surface, so its rows
  // follow each other there without a gap.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Surface()), want.size()), want);
}

}  // namespace
