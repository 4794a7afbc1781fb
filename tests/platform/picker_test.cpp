// The pick's logic without a display: the terminal's key bytes into the picker's corners, the
// window's scale mapped back to exact pixels, a sheet larger than the screen scrolled, and the
// frames drawn over a window's canvas and the terminal's cells without touching the rest.
#include "platform/picker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pick_overlay.h"
#include "platform/terminal_screen.h"

namespace {

using platform::PickBox;
using platform::Picker;
using platform::PickInput;
using platform::PickKeyReader;

// Feeds the bursts to a reader, each as it came, and an end of burst behind the last one; every
// input made goes to the picker.
void Type(Picker& picker, const std::vector<std::string>& bursts) {
  PickKeyReader reader;
  PickInput input;
  for (const std::string& burst : bursts) {
    reader.Feed(burst);
    while (reader.Take(input)) picker.Take(input);
  }
  reader.EndOfBurst();
  while (reader.Take(input)) picker.Take(input);
}

const std::string kRight = "\x1b[C";
const std::string kDown = "\x1b[B";
const std::string kLeft = "\x1b[D";
const std::string kUp = "\x1b[A";
const std::string kShiftRight = "\x1b[1;2C";
const std::string kShiftDown = "\x1b[1;2B";

struct KeyCase {
  const char* name;
  std::vector<std::string> bursts;
  Picker::Phase phase;
  std::vector<PickBox> picked;
  std::string status;  // where not empty, what the status says at the end
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class PickerKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PickerKeys, EndWithTheCorners) {
  const KeyCase& c = GetParam();
  Picker picker(320, 200);
  Type(picker, c.bursts);
  EXPECT_EQ(picker.phase(), c.phase);
  EXPECT_EQ(picker.picked(), c.picked);
  if (!c.status.empty()) {
    EXPECT_EQ(picker.Status(), c.status);
  }
}

const PickBox kLogo{57, 50, 262, 103};

INSTANTIATE_TEST_SUITE_P(
    Keys, PickerKeys,
    ::testing::Values(
        KeyCase{"CountsThenSpaceAndEnter",
                {"57" + kRight + "50" + kDown + " 205" + kRight + "53" + kDown + "\r"},
                Picker::Phase::kAccepted,
                {kLogo},
                ""},
        // 57 = 7 x 8 + 1, 50 = 6 x 8 + 2, 205 = 25 x 8 + 5, 53 = 6 x 8 + 5.
        KeyCase{"ShiftBy8",
                {"7" + kShiftRight + kRight + "6" + kShiftDown + "2" + kDown + " 25" + kShiftRight +
                 "5" + kRight + "6" + kShiftDown + "5" + kDown + "\r"},
                Picker::Phase::kAccepted,
                {kLogo},
                ""},
        KeyCase{"ApplicationModeArrowsAndLineFeed",
                {"57\x1bOC50\x1bOB 205\x1bOC53\x1bOB\n"},
                Picker::Phase::kAccepted,
                {kLogo},
                ""},
        KeyCase{"SecondCornerAboveAndLeftOfTheFirst",
                {"262" + kRight + "103" + kDown + " 205" + kLeft + "53" + kUp + "\r"},
                Picker::Phase::kAccepted,
                {kLogo},
                ""},
        KeyCase{"SequenceSplitAcrossReads",
                {"57\x1b", "[C50\x1b[", "B \x1b[1;", "2C\r"},
                Picker::Phase::kAccepted,
                {{57, 50, 65, 50}},
                ""},
        KeyCase{"ClampedToTheSheet",
                {"99999" + kRight + "99999" + kDown + " 3" + kLeft + "\r"},
                Picker::Phase::kAccepted,
                {{316, 199, 319, 199}},
                ""},
        KeyCase{"NeverLeftOfTheFirstColumn",
                {"9" + kLeft + "9" + kUp + " \r"},
                Picker::Phase::kAccepted,
                {{0, 0, 0, 0}},
                ""},
        KeyCase{"EscCancelsEverything",
                {" 9" + kRight + "+", "5" + kRight + "\x1b"},
                Picker::Phase::kCancelled,
                {},
                ""},
        KeyCase{
            "EnterWithoutACornerWaits", {"5" + kRight + "\r"}, Picker::Phase::kNoCorner, {}, "5,0"},
        KeyCase{"StatusOfTheRectangleAndTheCount",
                {"57" + kRight + "50" + kDown + " 205" + kRight + "53" + kDown + "12"},
                Picker::Phase::kDragging,
                {},
                "57,50-262,103 206x54 count 12"},
        KeyCase{"PlusAddsAndBeginsAnother",
                {" 9" + kRight + "9" + kDown + "+", "20" + kRight + " " + kRight + "\r"},
                Picker::Phase::kAccepted,
                {{0, 0, 9, 9}, {29, 9, 30, 9}},
                ""},
        KeyCase{"OtherKeysAndSequencesPassedOver",
                {"x\x1b[Z\x1b[3~" + std::string("5") + kRight + " \r"},
                Picker::Phase::kAccepted,
                {{5, 0, 5, 0}},
                ""}),
    [](const auto& item) { return std::string(item.param.name); });

// Each window position shows the pixel it maps back to: the window's columns of a pixel hold the
// position, whatever the window's size (a whole scale, a scale between, smaller than the screen).
TEST(PickScale, EveryWindowPixelMapsToThePixelItShows) {
  for (const int32_t extent : {960, 720, 640, 1000, 333, 320, 200, 100}) {
    for (const int32_t screen : {320, 200}) {
      for (int32_t at = 0; at < extent; ++at) {
        const int32_t pixel = platform::WindowToScreen(at, extent, screen);
        // As the window draws it: pixel at * screen / extent.
        ASSERT_EQ(pixel, static_cast<int32_t>(int64_t{at} * screen / extent));
        int32_t first = 0;
        int32_t last = 0;
        platform::ScreenToWindow(pixel, extent, screen, first, last);
        ASSERT_LE(first, at) << extent << " " << screen << " " << at;
        ASSERT_GE(last, at) << extent << " " << screen << " " << at;
      }
    }
  }
  EXPECT_EQ(platform::WindowToScreen(-5, 960, 320), 0);
  EXPECT_EQ(platform::WindowToScreen(5000, 960, 320), 319);
}

// A drag with the mouse, from the middle of one pixel's window columns and rows to another's,
// picks exactly those pixels at every window size.
TEST(PickScale, ADragPicksThePixelsUnderThePointer) {
  struct Size {
    int32_t w, h;
  };
  for (const Size s : {Size{960, 720}, Size{640, 480}, Size{1000, 750}, Size{320, 240}}) {
    auto middle = [](int32_t pixel, int32_t extent, int32_t screen) {
      int32_t first = 0;
      int32_t last = 0;
      platform::ScreenToWindow(pixel, extent, screen, first, last);
      return platform::WindowToScreen((first + last) / 2, extent, screen);
    };
    Picker picker(320, 200);
    PickInput in;
    in.kind = PickInput::Kind::kPress;
    in.x = middle(57, s.w, 320);
    in.y = middle(50, s.h, 200);
    picker.Take(in);
    in.kind = PickInput::Kind::kDrag;
    in.x = middle(150, s.w, 320);
    in.y = middle(180, s.h, 200);
    picker.Take(in);
    in.kind = PickInput::Kind::kRelease;
    in.x = middle(262, s.w, 320);
    in.y = middle(103, s.h, 200);
    picker.Take(in);
    EXPECT_EQ(picker.phase(), Picker::Phase::kReleased) << s.w;
    in.kind = PickInput::Kind::kKey;
    in.key = platform::PickKey::kEnter;
    picker.Take(in);
    EXPECT_EQ(picker.picked(), std::vector<PickBox>{kLogo}) << s.w << " x " << s.h;
  }
}

// A sheet larger than the screen: the view follows the cursor and the wheel; the coordinates are
// the sheet's, also for the mouse over a scrolled view.
TEST(PickScroll, TheViewFollowsAndTheCornersAreTheSheets) {
  Picker picker(700, 300);
  Type(picker, {"600" + kRight + "250" + kDown});
  EXPECT_EQ(picker.view_x(), 600 - 319);
  EXPECT_EQ(picker.view_y(), 250 - 199);
  PickInput in;
  in.kind = PickInput::Kind::kPress;
  in.x = 10;
  in.y = 20;
  picker.Take(in);
  EXPECT_EQ(picker.cursor_x(), 291);
  EXPECT_EQ(picker.cursor_y(), 71);
  // Four notches down while the button is held: 64 rows, but the view stops at the sheet's end.
  in.kind = PickInput::Kind::kWheel;
  in.x = 0;
  in.y = 4;
  picker.Take(in);
  EXPECT_EQ(picker.view_y(), 100);
  EXPECT_EQ(picker.cursor_y(), 120) << "the drag goes on over the pixel under the pointer";
  in.kind = PickInput::Kind::kRelease;
  in.x = 319;
  in.y = 199;
  picker.Take(in);
  PickBox box;
  ASSERT_TRUE(picker.Current(box));
  EXPECT_EQ(box, (PickBox{291, 71, 600, 299}));
  // Sideways with Shift, back to the left edge and no further.
  in.kind = PickInput::Kind::kWheel;
  in.fast = true;
  in.y = -100;
  picker.Take(in);
  EXPECT_EQ(picker.view_x(), 0);
  Type(picker, {"\x1b[F"});  // End: the last column, scrolled to
  EXPECT_EQ(picker.cursor_x(), 699);
  EXPECT_EQ(picker.view_x(), 380);
}

// The frame over a window's canvas: one window pixel wide on the outermost pixels of the box's
// pixels, black over a light pixel and white over a dark one; nothing else changes.
TEST(PickOverlay, FramesTheBoxOnTheWindowAndLeavesTheRest) {
  constexpr int kW = 960;
  constexpr int kH = 720;
  struct Case {
    uint32_t beneath, ink;
  };
  for (const Case c : {Case{0xFFFFFFFFu, 0xFF000000u}, Case{0xFF202020u, 0xFFFFFFFFu},
                       Case{0xFFFFFF00u, 0xFF000000u}, Case{0xFF0000C0u, 0xFFFFFFFFu}}) {
    const uint32_t beneath = c.beneath;
    const uint32_t ink = c.ink;
    std::vector<uint32_t> canvas(static_cast<size_t>(kW) * kH, beneath);
    platform::PickOverlay overlay;
    overlay.frames.push_back({{57, 50, 262, 103}, platform::FrameStyle::kPicking});
    platform::DrawOverlay(canvas.data(), kW, kH, kW, overlay);
    // Pixel 57 is shown by columns 171..173, 262 by 786..788; row 50 by 180..183, 103 by 371..374.
    int framed = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool on_side = (x == 171 || x == 788) && y >= 180 && y <= 374;
        const bool on_edge = (y == 180 || y == 374) && x >= 171 && x <= 788;
        const uint32_t want = on_side || on_edge ? ink : beneath;
        ASSERT_EQ(canvas[static_cast<size_t>(y) * kW + x], want) << x << "," << y;
        framed += on_side || on_edge ? 1 : 0;
      }
    }
    EXPECT_EQ(framed, 2 * (788 - 171 + 1) + 2 * (374 - 180 - 1));
  }
}

// The frame's side that lies beyond the screen (a box on a scrolled sheet) is not drawn.
TEST(PickOverlay, DrawsNoSideBeyondTheScreen) {
  constexpr int kW = 320;
  constexpr int kH = 200;
  std::vector<uint32_t> canvas(static_cast<size_t>(kW) * kH, 0xFF000000u);
  platform::PickOverlay overlay;
  overlay.frames.push_back({{-10, 20, 30, 500}, platform::FrameStyle::kPicking});
  platform::DrawOverlay(canvas.data(), kW, kH, kW, overlay);
  auto at = [&](int x, int y) { return canvas[static_cast<size_t>(y) * kW + x]; };
  EXPECT_EQ(at(0, 19), 0xFF000000u);
  EXPECT_EQ(at(0, 20), 0xFFFFFFFFu) << "the top edge, from the screen's left";
  EXPECT_EQ(at(30, 100), 0xFFFFFFFFu) << "the right side";
  EXPECT_EQ(at(0, 100), 0xFF000000u) << "no left side: it lies beyond the screen";
  EXPECT_EQ(at(15, 199), 0xFF000000u) << "no bottom edge: it lies below";
}

// On the terminal's cells: the half cells holding the box's edges take the frame's colour, the
// cells inside and outside keep the picture's.
TEST(PickOverlay, MarksTheHalfCellsOfTheEdgesOnTheTerminal) {
  std::vector<uint8_t> pixels(64000, 1);
  std::array<platform::Rgb6, 256> palette{};
  palette[1] = {63, 63, 63};
  const platform::CellGrid plain = platform::ScaleToCells(pixels.data(), palette, {80, 24});
  platform::CellGrid grid = plain;
  platform::PickOverlay overlay;
  overlay.frames.push_back({{0, 0, 319, 199}, platform::FrameStyle::kPicking});
  platform::OverlayCells(grid, overlay);
  ASSERT_EQ(grid.cols, 64);
  ASSERT_EQ(grid.rows, 24);
  const platform::Rgb8 black{0, 0, 0};
  const platform::Rgb8 white{255, 255, 255};
  auto cell = [&](int x, int y) { return grid.cells[static_cast<size_t>(y) * grid.cols + x]; };
  for (int x = 0; x < grid.cols; ++x) {
    EXPECT_EQ(cell(x, 0).upper, black) << x;
    EXPECT_EQ(cell(x, 23).lower, black) << x;
  }
  for (int y = 0; y < grid.rows; ++y) {
    EXPECT_EQ(cell(0, y).upper, black) << y;
    EXPECT_EQ(cell(63, y).lower, black) << y;
  }
  EXPECT_EQ(cell(0, 0).lower, black) << "the left side";
  EXPECT_EQ(cell(10, 0).lower, white) << "below the top edge";
  EXPECT_EQ(cell(30, 12), plain.cells[12 * 64 + 30]) << "inside";
}

}  // namespace
