// The demo's procedures in-process on a fresh machine: the code images in memory, the address
// words, the palette load, the picture copy with its refusals, and a whole run.
#include "testvorn/vorn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <set>
#include <vector>

#include "platform/display.h"
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "tests/support/case_name.h"
#include "tests/testvorn/generated_files.h"
#include "testvorn/codeimage.h"
#include "testvorn/logo_code.h"
#include "testvorn/logopalette_code.h"

namespace {

using testvorn::vorn;
using testvorn_test::kLogoHeight;
using testvorn_test::kLogoWidth;

// Gives a live pointer into the frame buffer, not a copy, so what it shows changes with the next
// write. Pixel (x, y) lies at y * 320 + x.
uint8_t* Screen() {
  return platform::TheMachine().memory.Segment(platform::kFrameBufferSegment);
}

// Shows what a display would: the colour table and the screen at its last refresh in mode 13h.
class RecordingDisplay : public platform::DisplayDevice {
 public:
  void OnModeSet(uint8_t mode) override { modes.push_back(mode); }
  void Refresh() override {
    const platform::Machine& m = platform::TheMachine();
    // A refresh outside mode 13h is ignored, so the switch back to text mode at the end of a run
    // cannot overwrite the last picture. A test can therefore examine the colours and pixels after
    // the program has returned.
    if (m.mode != 0x13) return;
    colours = m.dac.table;
    screen.assign(Screen(), Screen() + platform::kSurfaceBytes);
  }
  std::vector<uint8_t> modes;
  std::array<platform::Rgb6, 256> colours{};
  std::vector<uint8_t> screen;
};

class Vorn : public ::testing::Test {
 protected:
  // Resets the machine first and the demo's own state second. A test sets vorn.input only after
  // this.
  void SetUp() override {
    platform::StartFreshRun();
    testvorn::StartRun();
  }
  void TearDown() override {
    platform::StartFreshRun();
    // The fixture owns the descriptors listed in close_, so they stay open for the whole test and
    // a test must not close them itself.
    for (int fd : close_) close(fd);
  }
  // A temporary file holding `bytes`, opened for reading.
  int InputFile(const std::string& bytes) {
    const std::string path = dir_ / "input";
    testsupport::WriteFile(path, bytes);
    const int fd = open(path.c_str(), O_RDONLY);
    close_.push_back(fd);
    return fd;
  }

  testsupport::TempDir dir_;
  std::vector<int> close_;
};

// The colour table holds LOGOPAL's values and the screen shows the logo's rows 0 to 52 at rows 50
// to 102, columns 57 to 262; every other pixel is 0.
void ExpectTheLogoShown(const std::array<platform::Rgb6, 256>& colours, const uint8_t* screen) {
  // The expected values come from the Pascal sources' db lines, not from the code images the demo
  // runs on, so an error in the images shows up as a difference.
  const auto palette = testvorn_test::ReadDbBlock(testvorn_test::LogoPalPas()).values;
  const auto logo = testvorn_test::ReadDbBlock(testvorn_test::LogoPas()).values;
  // The two size checks guard the indexing below: colour 255 reads bytes 765 to 767, and the last
  // shown pixel reads logo byte 52 * 206 + 205 = 10917 of 11124. A failed ASSERT leaves only this
  // helper, not the test that called it.
  ASSERT_EQ(palette.size(), 768u);
  ASSERT_EQ(logo.size(), static_cast<size_t>(kLogoWidth * kLogoHeight));
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(colours[i], (platform::Rgb6{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]}))
        << "colour " << i;
  }
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool in_logo = y >= 50 && y <= 102 && x >= 57 && x <= 262;
      // Turns a screen position into an offset in the packed logo, whose rows are 206 bytes apart:
      // pixel (57, 51) is logo byte 206, the first of the second row.
      const uint8_t want = in_logo ? logo[(y - 50) * kLogoWidth + (x - 57)] : 0;
      // The count rises only for a differing pixel, because && stops at a match. The first five
      // are reported one by one and the check after the loops fails for the total, so a shifted
      // picture does not flood the log.
      if (screen[y * 320 + x] != want && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(screen[y * 320 + x])
                      << ", not " << int(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(GeneratedFiles, HoldTheSampleInTheConvertersLayout) {
  const auto logo = testvorn_test::ReadDbBlock(testvorn_test::LogoPas());
  ASSERT_EQ(logo.line_lengths.size(), 398u);
  // 397 lines of 28 values and a last one of 8 make 11124, which is 206 * 54.
  for (size_t i = 0; i < 397; ++i) ASSERT_EQ(logo.line_lengths[i], 28u) << "line " << i;
  EXPECT_EQ(logo.line_lengths[397], 8u);
  const std::set<uint8_t> colours(logo.values.begin(), logo.values.end());
  // The set drops duplicates, so this fails for a colour number too many as well as for one that
  // is missing.
  EXPECT_EQ(colours, (std::set<uint8_t>{0, 2, 3, 4, 5, 7, 9, 11, 12, 13, 14, 15}));
  // The logo's row 53, which the demo does not show, is not empty.
  const auto last_row = logo.values.begin() + 53 * kLogoWidth;
  EXPECT_TRUE(std::any_of(last_row, logo.values.end(), [](uint8_t v) { return v != 0; }));

  const auto palette = testvorn_test::ReadDbBlock(testvorn_test::LogoPalPas());
  ASSERT_EQ(palette.line_lengths.size(), 28u);
  // 27 lines of 28 values and a last one of 12 make 768, three for each of 256 colours.
  for (size_t i = 0; i < 27; ++i) ASSERT_EQ(palette.line_lengths[i], 28u) << "line " << i;
  EXPECT_EQ(palette.line_lengths[27], 12u);
  EXPECT_EQ(std::vector<uint8_t>(palette.values.begin(), palette.values.begin() + 3),
            (std::vector<uint8_t>{0, 0, 0}));
  // The colour table takes six bits per component, so 63 is the largest value it can hold.
  for (uint8_t v : palette.values) ASSERT_LE(v, 63);
}

TEST(CodeImages, AreTheEntrySequenceTheDbBytesAndTheExitSequence) {
  struct Case {
    const testvorn::code::CodeImage& image;
    std::string pas;
    const char* name;
    // The db bytes plus three in front and two behind: 11124 + 5 = 11129 for the logo and 768 + 5
    // = 773 for the palette.
    uint32_t size;
  };
  for (const Case& c :
       {Case{testvorn::code::Logo, testvorn_test::LogoPas(), "Logo", 11129},
        Case{testvorn::code::LogoPalette, testvorn_test::LogoPalPas(), "LogoPalette", 773}}) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.image.name, c.name);
    ASSERT_EQ(c.image.size, c.size);
    std::vector<uint8_t> want = {0x55, 0x8B, 0xEC};
    const auto values = testvorn_test::ReadDbBlock(c.pas).values;
    want.insert(want.end(), values.begin(), values.end());
    want.push_back(0x5D);
    want.push_back(0xC3);
    EXPECT_EQ(std::vector<uint8_t>(c.image.code, c.image.code + c.image.size), want);
  }
}

TEST_F(Vorn, InitVornPointsThreeBytesBehindEachEntryPoint) {
  testvorn::InitVorn();
  const platform::Memory& memory = platform::TheMachine().memory;
  struct Case {
    uint16_t seg;
    uint16_t ofs;
    const testvorn::code::CodeImage& image;
    testvorn::LoadedCode loaded;
  };
  for (const Case& c :
       {Case{vorn.SegLogo, vorn.OfsLogo, testvorn::code::Logo, vorn.logo},
        Case{vorn.SegPal, vorn.OfsPal, testvorn::code::LogoPalette, vorn.logo_palette}}) {
    SCOPED_TRACE(c.image.name);
    EXPECT_EQ(c.seg, c.loaded.segment);
    // The address words skip the three bytes of the entry sequence and so point at the first db
    // byte, not at code that could be called.
    EXPECT_EQ(c.ofs, c.loaded.entry + 3);
    // The whole code lies in memory from the entry point on.
    for (uint32_t i = 0; i < c.image.size; ++i) {
      ASSERT_EQ(memory.Read(c.seg, static_cast<uint16_t>(c.ofs - 3 + i)), c.image.code[i]) << i;
    }
  }
  // Loaded as DOS loads a program's code: at the code segment, one procedure after the other.
  EXPECT_EQ(vorn.SegLogo, testvorn::kCodeSegment);
  EXPECT_EQ(vorn.OfsLogo, 3);
  EXPECT_EQ(vorn.SegPal, testvorn::kCodeSegment);
  // The logo's code fills offsets 0 to 11128, so the palette's entry is at 11129 and its data at
  // 11132.
  EXPECT_EQ(vorn.OfsPal, 11129 + 3);
}

TEST_F(Vorn, PaletteLoadsAllEntriesFromTheBlock) {
  platform::Memory& memory = platform::TheMachine().memory;
  // The block starts at offset 0x10, so a load that ignored the offset would fail. The remainder
  // by 64 keeps the values within six bits.
  for (int i = 0; i < 768; ++i)
    memory.Write(0x2000, static_cast<uint16_t>(0x10 + i), static_cast<uint8_t>((i * 5 + 1) % 64));
  testvorn::Palette(0x2000, 0x10);
  const auto& table = platform::TheMachine().dac.table;
  for (int e = 0; e < 256; ++e) {
    // Entry e starts at byte 3 * e, whose pattern value is 15 * e + 1; green and blue, one and two
    // bytes on, are 5 and 10 higher. Entry 1 is therefore 16, 21, 26.
    ASSERT_EQ(table[e], (platform::Rgb6{uint8_t((e * 15 + 1) % 64), uint8_t((e * 15 + 6) % 64),
                                        uint8_t((e * 15 + 11) % 64)}))
        << "entry " << e;
  }
}

TEST_F(Vorn, RunShowsTheLogoInItsOwnColoursUntilEnter) {
  RecordingDisplay display;
  // The display must be attached before the run starts, or it would miss the first mode set and
  // the picture.
  platform::TheMachine().display = &display;
  vorn.input = InputFile("\r");
  EXPECT_EQ(platform::RunProgram("TestVorn", [] { testvorn::MainProgram(); }), 0);
  EXPECT_EQ(display.modes, (std::vector<uint8_t>{0x13, 0x03}));
  EXPECT_EQ(platform::TheMachine().mode, 0x03);
  // The recorded screen is empty if no refresh came in mode 13h, so its size is checked before its
  // data is read.
  ASSERT_EQ(display.screen.size(), platform::kSurfaceBytes);
  ExpectTheLogoShown(display.colours, display.screen.data());
  EXPECT_FALSE(platform::IoLatched());
}

TEST_F(Vorn, BreakDuringTheWaitEndsWith255AndStaysInMode13h) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close_.push_back(pipe_fds[0]);
  close_.push_back(pipe_fds[1]);  // kept open: the wait would go on for ever
  vorn.input = pipe_fds[0];
  // The break is requested before the program starts, yet the picture is expected complete: the
  // request takes effect only in the wait. Nothing is written to the pipe, so no Enter can end the
  // run instead.
  platform::RequestBreak();
  EXPECT_EQ(platform::RunProgram("TestVorn", [] { testvorn::MainProgram(); }), 255);
  EXPECT_EQ(platform::TheMachine().mode, 0x13);
  // The break skips the return to text mode, so the machine itself still holds the picture and no
  // recording display is needed.
  ExpectTheLogoShown(platform::TheMachine().dac.table, Screen());
}

TEST_F(Vorn, AFailedReadEndsTheWaitAndTheRunStillEndsInTextMode) {
  vorn.input = open(dir_.path().c_str(), O_RDONLY);  // a folder: every read fails
  close_.push_back(vorn.input);
  // A failed read only sets the latch and does not change the exit code. The latch is still set
  // after the run, where the checks below read it.
  EXPECT_EQ(platform::RunProgram("TestVorn", [] { testvorn::MainProgram(); }), 0);
  EXPECT_EQ(platform::TheMachine().mode, 0x03);
  EXPECT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().action, platform::IoAction::kRead);
}

// Picture over the logo's data, filled here with a pattern that shows where every byte comes from.
enum class Source { LogoData, LogoEntry, PaletteData, NoProcedure, LogoThroughLowerSegment };

struct PictureCase {
  const char* what;
  // XSize is one less than the bytes in a row, while YSize is the number of rows itself: 205 and
  // 53 mean 206 columns by 53 rows.
  int16_t XPos, YPos, XSize, YSize;
  Source source;
  int shift;  // added to the source offset
  bool copies;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.what;
}

class PictureCopy : public Vorn, public ::testing::WithParamInterface<PictureCase> {};

// Values run from 1 to 251 and are never 0, so each copied byte stands out from the cleared
// screen. The period of 251 does not divide the row widths of 206 or 320, so a wrong row step
// shows as well: byte 206 gives 207, byte 412 gives 162.
uint8_t LogoPattern(int i) {
  return static_cast<uint8_t>(1 + i % 251);
}

TEST_P(PictureCopy, CopiesRowsOrRefusesTheRectangle) {
  const PictureCase& c = GetParam();
  testvorn::InitVorn();
  platform::Memory& memory = platform::TheMachine().memory;
  for (int i = 0; i < kLogoWidth * kLogoHeight; ++i) {
    // Only the data bytes are overwritten. InitVorn must come first, as it sets the address words
    // used here and would otherwise load the real logo over the pattern.
    memory.Write(vorn.SegLogo, static_cast<uint16_t>(vorn.OfsLogo + i), LogoPattern(i));
  }
  uint16_t seg = vorn.SegLogo;
  uint16_t ofs = vorn.OfsLogo;
  switch (c.source) {
    case Source::LogoData:
      break;
    case Source::LogoEntry:
      ofs = static_cast<uint16_t>(ofs - 3);
      break;
    case Source::PaletteData:
      seg = vorn.SegPal;
      ofs = vorn.OfsPal;
      break;
    case Source::NoProcedure:
      seg = 0x3000;
      ofs = 0;
      break;
    case Source::LogoThroughLowerSegment:
      // One segment lower is 16 bytes lower in memory, so adding 16 to the offset names the same
      // byte. The copy must accept this, which means the source is judged by its place in memory
      // and not by its segment value.
      seg = static_cast<uint16_t>(seg - 1);
      ofs = static_cast<uint16_t>(ofs + 16);
      break;
  }
  ofs = static_cast<uint16_t>(ofs + c.shift);

  testvorn::Picture(c.XPos, c.YPos, c.XSize, c.YSize, seg, ofs);

  // A refused rectangle must leave the whole surface at 0: no partial copy and no clipping at an
  // edge.
  std::vector<uint8_t> want(platform::kSurfaceBytes, 0);
  if (c.copies) {
    const int X = c.XSize + 1;
    for (int Y = 0; Y < c.YSize; ++Y) {
      for (int i = 0; i < X; ++i) {
        // Source rows are packed X bytes apart while screen rows are 320 apart. For the demo's
        // rectangle, row 1 goes from source byte 206 to screen byte 51 * 320 + 57 = 16377.
        want[(Y + c.YPos) * 320 + c.XPos + i] =
            memory.Read(seg, static_cast<uint16_t>(ofs + Y * X + i));
      }
    }
    // Without this, a source of nothing but zeros would let a copying case pass though nothing was
    // copied.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](uint8_t v) { return v != 0; }));
  }
  const std::vector<uint8_t> got(Screen(), Screen() + platform::kSurfaceBytes);
  // Compared as one truth value, so that a failure does not print both surfaces byte by byte.
  EXPECT_TRUE(got == want) << (c.copies ? "not copied as it should be" : "should copy nothing");
}

// Most cases come in pairs on either side of a limit. 206 * 54 bytes fill the logo's block
// exactly, and 16 * 48 = 768 the palette's. Column 114 + 206 = 320 just fits and 115 does not; row
// 146 + 54 = 200 fits and 147 does not. The case that runs into the code behind the logo starts at
// byte 11114 and asks for 20 bytes where 10 remain.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureCopy,
    ::testing::Values(
        PictureCase{"the demo's own rectangle", 57, 50, 205, 53, Source::LogoData, 0, true},
        PictureCase{"all 54 rows of the block", 0, 0, 205, 54, Source::LogoData, 0, true},
        PictureCase{"one row beyond the block", 0, 0, 205, 55, Source::LogoData, 0, false},
        PictureCase{"the block from its second byte", 0, 0, 205, 54, Source::LogoData, 1, false},
        PictureCase{"YSize 0 copies nothing", 10, 10, 205, 0, Source::LogoData, 0, false},
        PictureCase{"a negative YSize copies nothing", 10, 10, 205, -3, Source::LogoData, 0, false},
        PictureCase{"XSize -1 gives rows of no bytes", 10, 10, -1, 5, Source::LogoData, 0, false},
        PictureCase{"XSize -2 is refused", 10, 10, -2, 5, Source::LogoData, 0, false},
        PictureCase{"up to the right edge", 114, 0, 205, 10, Source::LogoData, 0, true},
        PictureCase{"past the right edge", 115, 0, 205, 10, Source::LogoData, 0, false},
        PictureCase{"down to the bottom row", 0, 146, 205, 54, Source::LogoData, 0, true},
        PictureCase{"past the bottom row", 0, 147, 205, 54, Source::LogoData, 0, false},
        PictureCase{"left of the screen", -1, 0, 10, 10, Source::LogoData, 0, false},
        PictureCase{"above the screen", 0, -1, 10, 10, Source::LogoData, 0, false},
        PictureCase{"a row as wide as the screen", 0, 199, 319, 1, Source::LogoData, 0, true},
        PictureCase{"a row wider than the screen", 0, 0, 320, 1, Source::LogoData, 0, false},
        PictureCase{"the palette's whole block", 0, 0, 15, 48, Source::PaletteData, 0, true},
        PictureCase{"beyond the palette's block", 0, 0, 15, 49, Source::PaletteData, 0, false},
        PictureCase{"the logo's entry sequence", 0, 0, 9, 1, Source::LogoEntry, 0, false},
        PictureCase{"from the logo's data into the code behind it", 0, 0, 19, 1, Source::LogoData,
                    kLogoWidth* kLogoHeight - 10, false},
        PictureCase{"an address in no procedure", 0, 0, 9, 1, Source::NoProcedure, 0, false},
        PictureCase{"the logo through a lower segment", 57, 50, 205, 53,
                    Source::LogoThroughLowerSegment, 0, true}),
    testsupport::PrintedName());

// XSize 0 still means one byte per row, and the source advances by that one byte, so five
// consecutive bytes form a column.
TEST_F(Vorn, PictureWithXSizeZeroCopiesOneByteRowsEachOneByteOn) {
  testvorn::InitVorn();
  platform::Memory& memory = platform::TheMachine().memory;
  for (int i = 0; i < 5; ++i) {
    memory.Write(vorn.SegLogo, static_cast<uint16_t>(vorn.OfsLogo + i),
                 static_cast<uint8_t>(20 + i));
  }
  testvorn::Picture(10, 10, 0, 5, vorn.SegLogo, vorn.OfsLogo);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Row 12 must hold 22, the third byte written. Every other pixel has to be 0, which also
      // catches a row copied too wide.
      const uint8_t want = (x == 10 && y >= 10 && y < 15) ? static_cast<uint8_t>(20 + y - 10) : 0;
      ASSERT_EQ(Screen()[y * 320 + x], want) << "(" << x << ", " << y << ")";
    }
  }
}

}  // namespace
