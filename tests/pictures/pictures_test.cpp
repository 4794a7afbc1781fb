// The other picture formats as real encoders write them (netpbm, ImageMagick, Pillow), made at
// test time: after a load into the off-screen surface, every pixel seen through the colour table
// must be the colour a decoder that is not ours shows for it, >> 2; for indexed PNG the indices
// and the palette must be Pillow's.
#include "pictures/pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "tests/pictures/reference.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using pictures_test::Decoder;
using pictures_test::kTool;
using pictures_test::MakeSource;
using pictures_test::PaletteOf;
using pictures_test::ParsePpm;
using pictures_test::Rgb;
using pictures_test::Shell;
using testsupport::ReadFile;
using testsupport::TempDir;

// Sends one generated picture per case through an external encoder, loads the file with the
// picture loader, and compares the emulated surface and colour table with a reference that an
// external decoder made from the same file. The fixture starts a fresh run and fills the surface
// with a marker byte before the test body runs, and the body relies on that marker to see that
// nothing is written beside the picture. The table at the end supplies the commands, sizes and
// flags, and the flags choose whether a palette is passed in and whether Pillow's raw indices are
// compared too.
constexpr uint8_t kUntouched = 0xEE;
constexpr int kScreenW = 320;
constexpr int kScreenH = 200;

class LoadedPicture : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // The machine is reached through a global accessor, so its state outlasts the fixture object. A
  // new run is therefore started after the test as well as before the next one.
  void TearDown() override { platform::StartFreshRun(); }
  static void Fresh() {
    platform::StartFreshRun();
    // The clock stands still: every reading during a load gives the last nanosecond of the first
    // frame.
    platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace
    uint8_t* surface = Surface();
    // A byte that still holds 0xEE (238) counts as not written. This works as long as no picture
    // uses index 238; the largest case asks for 200 colours.
    std::fill(surface, surface + kScreenW * kScreenH, kUntouched);
  }
  static uint8_t* Surface() {
    return platform::TheMachine().memory.Segment(platform::kOffscreenSegment);
  }
  // Goes from pixel to index to table entry, so two pictures that number their colours differently
  // still compare equal. Pixel (5, 2) is byte 2 * 320 + 5 = 645.
  static platform::Rgb6 Shown(int x, int y) {
    return platform::TheMachine().dac.table[Surface()[y * kScreenW + x]];
  }
  // Drops the two low bits of each channel: 255 becomes 63, and 128 to 131 all become 32, so
  // differences that small do not count.
  static platform::Rgb6 Six(platform::Rgb8 c) {
    return {static_cast<uint8_t>(c.r >> 2), static_cast<uint8_t>(c.g >> 2),
            static_cast<uint8_t>(c.b >> 2)};
  }
  TempDir dir_;
};

struct Encoded {
  const char* name;
  int width;
  int height;
  // With `onto` set, PaletteOf makes one entry for each distinct colour the decoder shows, so the
  // number has to fit the 256 entries of the colour table.
  int colours;
  // Runs through the shell, so pipes and redirections work. Shell puts the paths in single quotes
  // itself; the command must not quote them again.
  const char* encode;  // {src}: the source PPM, {out}: the picture
  Decoder decoder;
  bool indexed_png = false;  // indices and palette compared with Pillow's
  // Also the value expected of `true_colour` from Inspect.
  bool onto = false;         // loaded onto a palette of its colours (no palette of its own)
};

// Googletest finds this by argument type and prints the name for a failing case instead of the
// bytes of the struct.
void PrintTo(const Encoded& c, std::ostream* os) {
  *os << c.name;
}

// LoadedPicture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ReadFromRealEncoders : public LoadedPicture, public ::testing::WithParamInterface<Encoded> {};

TEST_P(ReadFromRealEncoders, EveryPixelShowsTheColourAnotherDecoderShows) {
  const Encoded& c = GetParam();
  const std::string src = dir_ / "src.ppm";
  const std::string pic = dir_ / "picture";
  const std::string ref = dir_ / "ref.ppm";
  ASSERT_TRUE(MakeSource(src, c.width, c.height, c.colours));
  ASSERT_TRUE(Shell(c.encode, {{"{src}", src}, {"{out}", pic}})) << c.encode;
  // The decoder reads the encoded picture, not the source PPM, so whatever the encoder changed is
  // part of the expected colours.
  ASSERT_TRUE(pictures_test::DecodeWith(c.decoder, pic, ref));
  const Rgb expected = ParsePpm(ReadFile(ref));
  // ParsePpm returns an empty image with width 0 for output it cannot read. These two checks stop
  // the test then, before At would index into missing pixels.
  ASSERT_EQ(expected.width, c.width);
  ASSERT_EQ(expected.height, c.height);

  const pictures::Layout layout = pictures::Inspect(pic);
  EXPECT_EQ(layout.refusal, "");
  EXPECT_EQ(layout.width, c.width);
  EXPECT_EQ(layout.height, c.height);
  EXPECT_EQ(layout.true_colour, c.onto);

  const pictures::Palette onto = PaletteOf(expected);
  pictures::Mapping mapping;
  // The mapping holds only a pointer, so `onto` must live until Load returns. Without the flag the
  // pointer is left as Mapping sets it and the picture's own palette is used.
  if (c.onto) mapping.onto = &onto;
  const pictures::Loaded loaded = pictures::Load(pic, mapping, platform::kOffscreenSegment);
  ASSERT_EQ(loaded.refusal, "");
  EXPECT_FALSE(platform::IoLatched());
  EXPECT_EQ(loaded.first_row_past_end, -1);
  // The palette passed in was built from every colour of the reference, so each pixel should find
  // its match.
  EXPECT_FALSE(loaded.unmatched.found);

  // Larger pictures are compared only where they fit the screen: of 400 by 230 pixels, the upper
  // left 320 by 200.
  const int w = std::min(c.width, kScreenW);
  const int h = std::min(c.height, kScreenH);
  int wrong = 0;
  // Both loops stop after five wrong pixels; a picture wrong throughout would otherwise report up
  // to 64,000.
  for (int y = 0; y < h && wrong < 5; ++y) {
    for (int x = 0; x < w && wrong < 5; ++x) {
      if (Shown(x, y) == Six(expected.At(x, y))) continue;
      ++wrong;
      ADD_FAILURE() << "pixel (" << x << ", " << y << ") shows index "
                    << int{Surface()[y * kScreenW + x]} << ", not "
                    << pictures::HexColour(expected.At(x, y));
    }
  }
  // The surface beyond the picture stays as it was.
  if (c.width < kScreenW) {
    // The first byte to the right of the top row. For a width of 320 or more this index would
    // belong to a later row, hence the condition.
    EXPECT_EQ(Surface()[c.width], kUntouched);
  }
  if (c.height < kScreenH) {
    // The first byte below the picture, 17 * 320 = 5440 for a height of 17. At height 200 it would
    // lie just past the 64,000 bytes filled.
    EXPECT_EQ(Surface()[c.height * kScreenW], kUntouched);
  }
  // The colour table: the picture's own colours first (or those mapped onto), zeros behind.
  const pictures::Palette& table = c.onto ? onto : loaded.palette;
  // With an empty palette the loop below would expect nothing but zeros and could pass on a table
  // that was never set.
  EXPECT_GE(table.count, 1);
  for (int i = 0; i < 256; ++i) {
    const platform::Rgb6 want =
        i < table.count ? Six(table.entries[static_cast<size_t>(i)]) : platform::Rgb6{};
    EXPECT_EQ(platform::TheMachine().dac.table[static_cast<size_t>(i)], want) << "entry " << i;
  }

  if (c.indexed_png) {
    const std::string indices = dir_ / "indices";
    ASSERT_TRUE(Shell(kTool + " pillow-indices {in} {out}", {{"{in}", pic}, {"{out}", indices}}));
    const std::string pillow = ReadFile(indices);
    // The tool writes one index byte per pixel and then 256 palette entries of three bytes: 99 *
    // 13 + 768 = 2055 bytes for the first PNG case.
    ASSERT_EQ(pillow.size(), static_cast<size_t>(c.width) * c.height + 768);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Rows are 320 bytes apart on the surface but c.width apart in Pillow's data: for the
        // picture 401 wide, pixel (0, 1) is byte 320 here and byte 401 there.
        ASSERT_EQ(Surface()[y * kScreenW + x],
                  static_cast<uint8_t>(pillow[static_cast<size_t>(y) * c.width + x]))
            << "index of pixel (" << x << ", " << y << ")";
      }
    }
    // The palette follows all rows of the picture, including those the screen cuts off, so the
    // full height counts and not `h`.
    const size_t at = static_cast<size_t>(c.width) * c.height;
    for (int i = 0; i < loaded.palette.count; ++i) {
      // Compared with all eight bits per channel, which the check of the colour table above cannot
      // do.
      const platform::Rgb8 e = loaded.palette.entries[static_cast<size_t>(i)];
      EXPECT_EQ(e, (platform::Rgb8{static_cast<uint8_t>(pillow[at + 3 * i]),
                                   static_cast<uint8_t>(pillow[at + 3 * i + 1]),
                                   static_cast<uint8_t>(pillow[at + 3 * i + 2])}))
          << "palette entry " << i;
    }
  }
}

// Many widths leave the last byte of a row partly used: 45 pixels of 1 bit fill five bytes and
// five bits of a sixth. Sizes above 320 by 200 exercise the cut at the screen edge. The flags are
// positional, so a case that sets `onto` has to spell out `false` for `indexed_png` first.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadFromRealEncoders,
    ::testing::Values(
        // PCX: netpbm writes its palette into the header; Pillow's two colours are black and white
        // with an empty header palette (ImageMagick shows such files inverted, netpbm and Pillow
        // as 0 black, 1 white).
        Encoded{"PCX 1 bit, 1 plane, netpbm", 333, 211, 2, "ppmtopcx -packed {src} > {out}",
                Decoder::kNetpbm},
        Encoded{"PCX 1 bit, 1 plane, Pillow", 45, 17, 2, TOOL_SAVE "pcx mode=1", Decoder::kPillow},
        Encoded{"PCX 2 bits, 1 plane", 61, 23, 4, "ppmtopcx -packed {src} > {out}",
                Decoder::kImageMagick},
        Encoded{"PCX 4 bits, 1 plane", 400, 230, 16, "ppmtopcx -packed {src} > {out}",
                Decoder::kImageMagick},
        Encoded{"PCX 1 bit, 2 planes", 77, 31, 4, "ppmtopcx -planes 2 {src} > {out}",
                Decoder::kImageMagick},
        Encoded{"PCX 1 bit, 3 planes", 90, 41, 8, "ppmtopcx -planes 3 {src} > {out}",
                Decoder::kImageMagick},
        Encoded{"PCX 1 bit, 4 planes", 322, 203, 16, "ppmtopcx -planes 4 {src} > {out}",
                Decoder::kPillow},
        Encoded{"PCX 24 bits onto a palette", 330, 205, 40, "ppmtopcx -24bit {src} > {out}",
                Decoder::kImageMagick, false, true},
        // Indexed PNG: indices and palette as Pillow reads them.
        Encoded{"PNG 1 bit", 99, 13, 2, TOOL_SAVE "png mode=P bits=1", Decoder::kPillow, true},
        Encoded{"PNG 2 bits", 50, 50, 4, TOOL_SAVE "png mode=P bits=2", Decoder::kPillow, true},
        Encoded{"PNG 4 bits", 401, 233, 16, TOOL_SAVE "png mode=P bits=4", Decoder::kPillow, true},
        Encoded{"PNG 8 bits", 320, 200, 200, TOOL_SAVE "png mode=P", Decoder::kImageMagick, true},
        Encoded{"PNG shuffled palette", 70, 30, 12, TOOL_SAVE "png shuffle=5", Decoder::kPillow,
                true},
        Encoded{"PNG 1 bit interlaced", 45, 29, 2, "pnmtopng -interlace {src} > {out}",
                Decoder::kImageMagick, true},
        Encoded{"PNG 2 bits interlaced", 341, 219, 4, "pnmtopng -interlace {src} > {out}",
                Decoder::kPillow, true},
        Encoded{"PNG 8 bits interlaced", 37, 11, 100,
                "/usr/bin/convert {src} -interlace PNG png8:{out}", Decoder::kPillow, true},
        // Grey and truecolour PNG onto a palette of their colours.
        Encoded{"PNG RGB 8 bits", 330, 210, 30, TOOL_SAVE "png mode=RGB", Decoder::kImageMagick,
                false, true},
        Encoded{"PNG RGBA 8 bits", 40, 30, 30, TOOL_SAVE "png mode=RGBA", Decoder::kPillow, false,
                true},
        Encoded{"PNG grey 8 bits", 40, 30, 30, TOOL_SAVE "png mode=L", Decoder::kPillow, false,
                true},
        Encoded{"PNG grey and alpha 8 bits", 40, 30, 30, TOOL_SAVE "png mode=LA", Decoder::kPillow,
                false, true},
        Encoded{"PNG grey 16 bits", 40, 30, 30, TOOL_SAVE "png mode=grey16", Decoder::kPillow,
                false, true},
        Encoded{"PNG RGB 16 bits", 50, 20, 30, "pamdepth 65535 {src} | pnmtopng > {out}",
                Decoder::kPillow, false, true},
        Encoded{"PNG RGB interlaced", 333, 222, 30,
                "/usr/bin/convert {src} -interlace PNG png24:{out}", Decoder::kPillow, false,
                true}),
    testsupport::PrintedName{});

}  // namespace
