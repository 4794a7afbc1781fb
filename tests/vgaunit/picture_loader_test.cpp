// The picture loader: which rows and columns of which surface a picture reaches, the palette
// load, and what a load leaves when the file is missing or its header is rejected.
#include <sys/stat.h>

#include <algorithm>

#include "platform/bios.h"
#include "tests/support/case_name.h"
#include "tests/vgaunit/fresh_run.h"

namespace vgaunit_test {
namespace {

using platform::TheMachine;
using testsupport::PcxWriter;
using vgaunit::unit;

// Tests that drive ShowPcx with pictures built by PcxWriter and written out by Save, then compare
// the surfaces, the palette, the colour table and the I/O latch with what each load should leave.
// The Loader fixture paints two surfaces with this marker before each test, so a pixel that still
// holds it counts as not written. What one load leaves in the global unit (header, block, line,
// palette) shows through in the next, so the order of loads within a test matters.
constexpr uint8_t kUntouched = 0xEE;

class Loader : public FreshRun {
 protected:
  void SetUp() override {
    FreshRun::SetUp();
    FillSurface(0xA000, kUntouched);
    // The width tests draw here instead of on the visible screen; with both surfaces marked, a
    // write to the wrong one shows up.
    FillSurface(0x6000, kUntouched);
  }
  // Rows lie 320 bytes apart, so x 8, y 1 is byte 328. The range is not checked: callers keep x
  // below 320 and y below 200.
  static uint8_t Pixel(uint16_t segment, int x, int y) { return Surface(segment)[y * 320 + x]; }
};

// ---- Widths -------------------------------------------------------------------------------

struct WidthCase {
  const char* name;
  int16_t xmin;
  int16_t xmax;
  int bytes_per_line;
  int height;       // lines in the file
  // Xmax - Xmin + 1, held between 0 and 320: 10 to 329 gives 320, 5 to 4 gives 0.
  int width_shown;  // columns written to each row
};

// GoogleTest finds this by argument lookup and uses it to describe the case when a test fails.
void PrintTo(const WidthCase& c, std::ostream* os) {
  *os << c.name << ": Xmin " << c.xmin << ", Xmax " << c.xmax << ", " << c.height << " lines of "
      << c.bytes_per_line << " bytes";
}

class Widths : public Loader, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(Widths, EachLineGoesToItsRowFromColumnZero) {
  const WidthCase& c = GetParam();
  testsupport::PcxHeaderFields h = HeaderFor(320, c.height, c.bytes_per_line);
  // Replaces the extents set for 320 columns, so that the columns shown and the bytes decoded for
  // a line can differ.
  h.Xmin = c.xmin;
  h.Xmax = c.xmax;
  PcxWriter pcx(h);
  pcx.Lines(c.bytes_per_line, c.height, Pattern).Palette(testsupport::TestPalette());
  unit.ScreenAddr = 0x6000;
  vgaunit::ShowPcx(Save(pcx), false);

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t expected = x < c.width_shown ? Pattern(x, y) : kUntouched;
      ASSERT_EQ(Pixel(0x6000, x, y), expected) << "x " << x << " y " << y;
    }
  }
  // Exactly 200 lines were decoded, whether shown or not; the visible screen is untouched.
  for (int x = 0; x < std::min(c.bytes_per_line, 4001); ++x) {
    ASSERT_EQ(unit.PCXline[static_cast<size_t>(x)], Pattern(x, 199)) << x;
  }
  EXPECT_TRUE(std::all_of(Surface(0xA000), Surface(0xA000) + 64000,
                          [](uint8_t b) { return b == kUntouched; }));
  EXPECT_FALSE(platform::IoLatched());
}

// WidestFields spans 32767 + 32768 + 1 = 65536 columns, which would wrap to 0 in 16 bits, so the
// 320 columns expected need wider arithmetic.
INSTANTIATE_TEST_SUITE_P(Pictures, Widths,
                         ::testing::Values(WidthCase{"Full", 0, 319, 320, 200, 320},
                                           WidthCase{"Narrow", 0, 99, 100, 200, 100},
                                           WidthCase{"PlacedAtX10", 10, 329, 320, 200, 320},
                                           WidthCase{"XmaxBelowXmin", 5, 4, 320, 200, 0},
                                           WidthCase{"Wider", 0, 399, 400, 200, 320},
                                           WidthCase{"WidestFields", -32768, 32767, 320, 200, 320},
                                           WidthCase{"Taller", 0, 319, 320, 240, 320}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST_F(Loader, WidthBeyondTheLineShowsWhatPcxLineHoldsBehindIt) {
  testsupport::PcxHeaderFields h = HeaderFor(8, 200, 4);  // 8 columns of 4-byte lines
  PcxWriter pcx(h);
  pcx.Codes({0xC6, 7, 5, 1});  // line 0: 7777 + 77 behind; line 1: 7751
  vgaunit::ShowPcx(Save(pcx), false);
  const std::vector<uint8_t> row0(Surface(0xA000), Surface(0xA000) + 8);
  EXPECT_EQ(row0, (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 0, 0}));
  const std::vector<uint8_t> row1(Surface(0xA000) + 320, Surface(0xA000) + 328);
  EXPECT_EQ(row1, (std::vector<uint8_t>{7, 7, 5, 1, 7, 7, 0, 0}));
  EXPECT_EQ(Pixel(0xA000, 8, 0), kUntouched);
}

// ---- The palette ----------------------------------------------------------------------------

class PaletteShow : public Loader, public ::testing::WithParamInterface<bool> {};

TEST_P(PaletteShow, LoadsTheColourTableOnlyWhenAsked) {
  const bool show = GetParam();
  vgaunit::VideoMode(vgaunit::Mcga);
  PcxWriter pcx(HeaderFor(320, 200, 320));
  pcx.Lines(320, 200, Pattern).Palette(testsupport::TestPalette());
  vgaunit::ShowPcx(Save(pcx), show);
  EXPECT_EQ(unit.Palette256, testsupport::TestPalette());  // read in either case
  for (int i = 0; i < 256; ++i) {
    const auto& e = unit.Palette256[static_cast<size_t>(i)];
    // The colour table holds 6 bits per component, so 255 becomes 63.
    const platform::Rgb6 loaded{static_cast<uint8_t>(e[0] >> 2), static_cast<uint8_t>(e[1] >> 2),
                                static_cast<uint8_t>(e[2] >> 2)};
    EXPECT_EQ(TheMachine().dac.table[static_cast<size_t>(i)],
              show ? loaded : platform::DefaultPalette256()[static_cast<size_t>(i)])
        << "entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, PaletteShow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& case_info) {
                           return std::string(case_info.param ? "Shown" : "NotShown");
                         });

// ---- Files that cannot be opened, rejected headers ------------------------------------------

class Unopenable : public Loader, public ::testing::WithParamInterface<const char*> {};

// In a run's first load: an all-black colour table, 0 in the first pixel of every row.
TEST_P(Unopenable, FirstLoadBlacksTheTableAndSetsColumnZero) {
  // The folder exists only once the fixture is set up, while parameters are fixed earlier, so
  // bracketed names stand in for real paths until here.
  std::string name = GetParam();
  if (name == "<folder>") name = dir_.path();
  if (name == "<missing>") name = dir_ / "no such.pcx";
  vgaunit::VideoMode(vgaunit::Mcga);
  // Marked again after the mode set, so the check does not depend on what that does to the screen.
  FillSurface(0xA000, kUntouched);
  vgaunit::ShowPcx(name, true);
  for (const auto& entry : TheMachine().dac.table) EXPECT_EQ(entry, platform::Rgb6{});
  for (int y = 0; y < 200; ++y) {
    // A header of zeros still gives 0 - 0 + 1 = 1 column, hence one black pixel in each row.
    ASSERT_EQ(Pixel(0xA000, 0, y), 0) << y;
    for (int x = 1; x < 320; ++x) ASSERT_EQ(Pixel(0xA000, x, y), kUntouched) << x << "," << y;
  }
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().action, platform::IoAction::kOpen);
  EXPECT_FALSE(unit.BlockFile.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Names, Unopenable, ::testing::Values("<missing>", "", "<folder>"),
                         [](const auto& item) {
                           // Test names may hold only letters, digits and underscores and must not
                           // be empty, so the brackets are cut off: "<missing>" becomes "missing".
                           const std::string n = item.param;
                           return n.empty() ? std::string("Empty") : n.substr(1, n.size() - 2);
                         });

TEST_F(Loader, LaterMissingFileRepeatsTheLastHeaderAndBlock) {
  // Every line is one value in runs: the whole picture lies in the first block.
  PcxWriter pcx(HeaderFor(320, 200, 320));
  pcx.Lines(320, 200, [](int, int y) { return y; }).Palette(testsupport::TestPalette());
  const std::string path = Save(pcx);
  // A failed load can only replay the block left in memory, so the picture must fit in one
  // 4096-byte block behind the 128-byte header. A line of 320 equal bytes takes six runs, 12
  // bytes, so 200 lines need about 2400, plus 769 for the palette.
  ASSERT_LT(pcx.Bytes().size(), 4096u + 128u);
  vgaunit::ShowPcx(path, false);
  const std::vector<uint8_t> first(Surface(0xA000), Surface(0xA000) + 64000);
  FillSurface(0xA000, kUntouched);
  vgaunit::ShowPcx(dir_ / "gone.pcx", true);
  EXPECT_EQ(std::vector<uint8_t>(Surface(0xA000), Surface(0xA000) + 64000), first);
  // The first load read this palette without showing it. Entry 200 is (50, 13, 30): 200 * 7 =
  // 1400, & 255 leaves 120, and 120 >> 2 is 30.
  EXPECT_EQ(TheMachine().dac.table[200], (platform::Rgb6{200 >> 2, 55 >> 2, (200 * 7 & 255) >> 2}));
  EXPECT_TRUE(platform::IoLatched());
}

TEST_F(Loader, RejectedHeaderInFirstLoadGivesBlackLinesAsWideAsTheHeader) {
  testsupport::PcxHeaderFields h = HeaderFor(50, 200, 50);
  h.Encoding = 2;
  PcxWriter pcx(h);
  // Every byte is nonzero, so the zeros expected below cannot have come from the file's data.
  pcx.Lines(50, 200, [](int x, int) { return 1 + x; }).Palette(testsupport::TestPalette());
  vgaunit::VideoMode(vgaunit::Mcga);
  FillSurface(0xA000, kUntouched);
  vgaunit::ShowPcx(Save(pcx), true);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The width still comes from the rejected header; only the picture data and palette go
      // unread.
      ASSERT_EQ(Pixel(0xA000, x, y), x < 50 ? 0 : kUntouched) << x << "," << y;
    }
  }
  for (const auto& entry : TheMachine().dac.table) EXPECT_EQ(entry, platform::Rgb6{});
  EXPECT_EQ(unit.Palette256, testsupport::PcxPalette{});
  // The loader's own close of the file the header test closed is one more failed operation.
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, platform::kErrNotOpen);
}

TEST_F(Loader, PictureWithoutTrailerShowsThePreviousPalette) {
  PcxWriter with(HeaderFor(320, 200, 320));
  with.Lines(320, 200, Pattern).Palette(testsupport::TestPalette());
  // Loaded only to fill Palette256; the colour table is not touched until the second load asks for
  // it.
  vgaunit::ShowPcx(Save(with, "with.pcx"), false);
  PcxWriter without(HeaderFor(320, 200, 320));
  without.Lines(320, 200, [](int x, int y) { return x ^ y; });
  vgaunit::ShowPcx(Save(without, "without.pcx"), true);
  // Entry 77 is (19, 44, 6): 77 * 7 = 539, & 255 leaves 27, and 27 >> 2 is 6.
  EXPECT_EQ(TheMachine().dac.table[77],
            (platform::Rgb6{77 >> 2, (255 - 77) >> 2, (77 * 7 & 255) >> 2}));
  // 300 ^ 100 is 328, stored as 72. This shows that the second picture was drawn, though the
  // palette is the first one's.
  EXPECT_EQ(Pixel(0xA000, 300, 100), static_cast<uint8_t>(300 ^ 100));
  EXPECT_FALSE(platform::IoLatched());
}

}  // namespace
}  // namespace vgaunit_test
