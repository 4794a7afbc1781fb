// The terminal screen: its scaling and escapes (pure), and its behaviour over a run of frames.
#include "platform/terminal_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/fresh_run.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "tests/display/probe_pattern.h"
#include "tests/display/term_model.h"
#include "tests/support/pty_session.h"

namespace {

using platform::CellGrid;
using platform::Rgb6;
using platform::Rgb8;
using platform::TermSize;
using testsupport::TermModel;

std::array<Rgb6, 256> ProbePalette() {
  std::array<Rgb6, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = probe::PaletteEntry(i);
  return table;
}

std::vector<uint8_t> ProbeFrame() {
  std::vector<uint8_t> frame(platform::kSurfaceBytes);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) frame[y * 320 + x] = probe::PixelAt(x, y);
  }
  return frame;
}

// --- How large the picture is on a terminal ---------------------------------------------------

struct SizeCase {
  TermSize terminal;
  TermSize picture;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << "a terminal of " << c.terminal.cols << " x " << c.terminal.rows << ", the picture "
      << c.picture.cols << " x " << c.picture.rows;
}

class PictureCellsTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PictureCellsTest, FitsTheTerminalAtFourToThree) {
  const SizeCase& c = GetParam();
  const TermSize got = platform::PictureCells(c.terminal);
  EXPECT_EQ(got.cols, c.picture.cols);
  EXPECT_EQ(got.rows, c.picture.rows);
  EXPECT_LE(got.cols, std::max(c.terminal.cols, 1));
  EXPECT_LE(got.rows, std::max(c.terminal.rows, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureCellsTest,
    testing::Values(SizeCase{{80, 24}, {64, 24}},      // the usual terminal: the height decides
                    SizeCase{{80, 30}, {80, 30}},      // exactly 4:3
                    SizeCase{{40, 50}, {40, 15}},      // narrow: the width decides
                    SizeCase{{400, 200}, {320, 120}},  // huge: never wider than the source
                    SizeCase{{1, 1}, {1, 1}},          // a single cell still shows something
                    SizeCase{{0, 0}, {1, 1}}),
    [](const testing::TestParamInfo<SizeCase>& item) {
      return std::to_string(item.param.terminal.cols) + "x" +
             std::to_string(item.param.terminal.rows);
    });

// --- Scaling the frame to cells -----------------------------------------------------------------

TEST(ScaleToCells, UpperHalfIsTheUpperPixelsAndLowerHalfTheLower) {
  // Top half of the screen colour 1, bottom half colour 2. On 40 x 50 the picture is 40 x 15
  // cells, 30 half cells of 6 or 7 rows: half cell 14 ends at row 99, 15 starts at row 100.
  std::vector<uint8_t> frame(platform::kSurfaceBytes, 1);
  std::fill(frame.begin() + 100 * 320, frame.end(), uint8_t{2});
  std::array<Rgb6, 256> palette{};
  palette[1] = {63, 0, 0};
  palette[2] = {0, 0, 63};
  const CellGrid grid = platform::ScaleToCells(frame.data(), palette, {40, 50});
  ASSERT_EQ(grid.cols, 40);
  ASSERT_EQ(grid.rows, 15);
  EXPECT_EQ(grid.left, 0);
  EXPECT_EQ(grid.top, 17);  // centred: (50 - 15) / 2
  const Rgb8 red{255, 0, 0};
  const Rgb8 blue{0, 0, 255};
  for (int row = 0; row < 15; ++row) {
    for (int col = 0; col < 40; ++col) {
      const platform::CellColours& cell = grid.cells[row * 40 + col];
      EXPECT_EQ(cell.upper, row <= 7 ? red : blue) << "cell " << col << "," << row;
      EXPECT_EQ(cell.lower, row <= 6 ? red : blue) << "cell " << col << "," << row;
    }
  }
}

TEST(ScaleToCells, AveragesThePixelsACellCovers) {
  // One-pixel stripes of black and white: 8 columns a cell on a 40-column picture, half of each.
  std::vector<uint8_t> frame(platform::kSurfaceBytes);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = (i % 320) % 2;
  std::array<Rgb6, 256> palette{};
  palette[1] = {63, 63, 63};
  palette[0] = {0, 0, 21};  // 21 -> 85
  const CellGrid grid = platform::ScaleToCells(frame.data(), palette, {40, 50});
  // (0 + 255) / 2 rounds to 128; blue is (85 + 255) / 2 = 170.
  const Rgb8 grey{128, 128, 170};
  for (const auto& cell : grid.cells) {
    ASSERT_EQ(cell.upper, grey);
    ASSERT_EQ(cell.lower, grey);
  }
}

TEST(ScaleToCells, ShowsEveryBlockOfTheProbeInItsColour) {
  const std::vector<uint8_t> frame = ProbeFrame();
  const CellGrid grid = platform::ScaleToCells(frame.data(), ProbePalette(), {80, 24});
  ASSERT_EQ(grid.cols, 64);  // 5 source columns a cell
  ASSERT_EQ(grid.rows, 24);  // 48 half cells of 4 or 5 rows
  EXPECT_EQ(grid.left, 8);
  for (int by = 0; by < probe::kBlockRows; ++by) {
    for (int bx = 0; bx < probe::kBlockCols; ++bx) {
      const int x = probe::kLeft + bx * probe::kBlock + probe::kBlock / 2;
      const int y = probe::kTop + by * probe::kBlock + probe::kBlock / 2;
      const int half = y * 48 / 200;
      const platform::CellColours& cell = grid.cells[(half / 2) * 64 + x * 64 / 320];
      const Rgb8 want = platform::ToRgb8(probe::PaletteEntry(probe::PixelAt(x, y)));
      EXPECT_EQ(half % 2 == 0 ? cell.upper : cell.lower, want) << "block " << bx << "," << by;
    }
  }
  // The corners are background, colour 0.
  const Rgb8 background = platform::ToRgb8(probe::PaletteEntry(0));
  EXPECT_EQ(grid.cells.front().upper, background);
  EXPECT_EQ(grid.cells.back().lower, background);
}

// --- The escapes
// -----------------------------------------------------------------------------------

TEST(EncodeCells, ATerminalShowsTheGridCellForCell) {
  const std::vector<uint8_t> frame = ProbeFrame();
  const TermSize size{80, 24};
  const CellGrid grid = platform::ScaleToCells(frame.data(), ProbePalette(), size);
  const std::string escapes = platform::EncodeCells(grid);
  TermModel model(80, 24);
  model.Feed(escapes);
  EXPECT_EQ(model.unknown(), 0);
  EXPECT_EQ(model.cursor_moves(), 24);  // one a row
  for (int row = 0; row < 24; ++row) {
    EXPECT_TRUE(model.At(7, row).glyph.empty()) << "nothing left of the picture";
    EXPECT_TRUE(model.At(72, row).glyph.empty()) << "nothing right of the picture";
    for (int col = 0; col < 64; ++col) {
      const platform::CellColours& want = grid.cells[row * 64 + col];
      ASSERT_EQ(model.At(8 + col, row).glyph, "\u2580");
      ASSERT_EQ(model.Upper(8 + col, row), want.upper) << col << "," << row;
      ASSERT_EQ(model.Lower(8 + col, row), want.lower) << col << "," << row;
    }
  }
  EXPECT_TRUE(escapes.ends_with("\x1b[0m")) << "colours are reset after the frame";
}

TEST(EncodeCells, ChangesAColourOnlyWhereItChanges) {
  std::vector<uint8_t> frame(platform::kSurfaceBytes, 0);
  std::array<Rgb6, 256> palette{};
  palette[0] = {1, 2, 3};
  const std::string escapes = platform::RenderFrame(frame.data(), palette, {80, 24});
  // One colour everywhere: one foreground and one background change for the whole frame.
  size_t fg = 0;
  size_t bg = 0;
  for (size_t at = 0; (at = escapes.find("\x1b[38;2;", at)) != std::string::npos; ++at) ++fg;
  for (size_t at = 0; (at = escapes.find("\x1b[48;2;", at)) != std::string::npos; ++at) ++bg;
  EXPECT_EQ(fg, 1u);
  EXPECT_EQ(bg, 1u);
  EXPECT_NE(escapes.find("\x1b[38;2;4;8;12m"), std::string::npos);
}

TEST(EncodeCells, RedrawsOnlyTheRowsThatDiffer) {
  std::vector<uint8_t> frame = ProbeFrame();
  const std::array<Rgb6, 256> palette = ProbePalette();
  const TermSize size{80, 24};
  const CellGrid before = platform::ScaleToCells(frame.data(), palette, size);
  EXPECT_EQ(platform::EncodeCells(before, &before), "") << "nothing changed, nothing drawn";

  // Two pixels of colour 40 in the middle of a block change one cell of row 12 (0-based).
  frame[100 * 320 + 160] = 40;
  frame[100 * 320 + 161] = 40;
  const CellGrid after = platform::ScaleToCells(frame.data(), palette, size);
  const std::string update = platform::EncodeCells(after, &before);
  TermModel model(80, 24);
  model.Feed(platform::EncodeCells(before));
  model.Feed(update);
  EXPECT_EQ(model.cursor_moves(), 24 + 1);
  EXPECT_NE(update.find("\x1b[13;9H"), std::string::npos);
  TermModel whole(80, 24);
  whole.Feed(platform::EncodeCells(after));
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(model.Upper(col, row), whole.Upper(col, row)) << col << "," << row;
      ASSERT_EQ(model.Lower(col, row), whole.Lower(col, row)) << col << "," << row;
    }
  }
}

// --- The screen over a run of frames -------------------------------------------------------------

// A terminal screen writing to a file, on a clock the test moves by hand. Inside a mode set to text
// mode, which holds the picture for a while, the clock moves on by `tick_` at every look.
class TerminalScreenRun : public testing::Test {
 protected:
  static constexpr uint64_t kTick = 50'000'000;  // 50 ms

  void SetUp() override {
    platform::ResetMachine();
    Attach();
  }
  // The clock and a new screen on a terminal file of its own, fresh.
  void Attach() {
    platform::TheMachine().clock.now = [this] {
      now_ += ticking_ ? tick_ : 0;
      if (on_look_) on_look_();
      return now_;
    };
    fd_ = open((dir_ / "tty").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd_, 0);
    seen_ = 0;
    screen_ = std::make_unique<platform::TerminalScreen>(fd_, [this](int) { return size_; });
    platform::TheMachine().display = screen_.get();
  }
  // The run ends (its screen gone) and the next one starts fresh on a screen of its own.
  void StartNextRun() {
    platform::TheMachine().display = nullptr;
    screen_.reset();
    close(fd_);
    platform::StartFreshRun();
    Attach();
  }
  void TearDown() override {
    platform::TheMachine().display = nullptr;
    screen_.reset();
    close(fd_);
    platform::ResetMachine();
  }

  void SetMode(uint8_t mode) {
    platform::Registers regs;
    regs.ax = mode;
    ticking_ = mode == platform::kModeText;
    platform::Int10(regs);
    ticking_ = false;
  }
  void NextFrame() { now_ += platform::kFrameNanos; }
  uint8_t* Screen() { return platform::TheMachine().memory.Segment(platform::kFrameBufferSegment); }
  // What was written since the last call.
  std::string Written() {
    std::string all = testsupport::ReadFile(dir_ / "tty");
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  testsupport::TempDir dir_;
  int fd_ = -1;
  uint64_t now_ = 1'000'000'000;
  bool ticking_ = false;
  uint64_t tick_ = kTick;
  std::function<void()> on_look_;  // called at every look at the clock
  TermSize size_{80, 24};
  size_t seen_ = 0;
  std::unique_ptr<platform::TerminalScreen> screen_;
};

TEST_F(TerminalScreenRun, ModeSetEntersTheAlternateScreenAndDrawsAtOnce) {
  SetMode(platform::kMode13h);
  const std::string out = Written();
  ASSERT_TRUE(out.starts_with(platform::kTerminalEnter));
  TermModel model(80, 24);
  model.Feed(out);
  EXPECT_EQ(model.unknown(), 0);
  EXPECT_TRUE(model.alternate());
  EXPECT_FALSE(model.cursor_visible());
  // A mode set clears to colour 0, which the default table makes black.
  EXPECT_EQ(model.Upper(8, 0), (Rgb8{0, 0, 0}));
  EXPECT_EQ(model.Lower(71, 23), (Rgb8{0, 0, 0}));
}

TEST_F(TerminalScreenRun, DrawsAtMostOnceAFrameAndOnlyWhatChanged) {
  SetMode(platform::kMode13h);
  Written();
  std::fill_n(Screen(), 320 * 10, uint8_t{15});  // the top rows white
  screen_->Refresh();
  EXPECT_EQ(Written(), "") << "the frame was shown already in this frame";
  NextFrame();
  screen_->Refresh();
  const std::string update = Written();
  EXPECT_NE(update, "");
  EXPECT_NE(update.find("\x1b[1;9H"), std::string::npos);
  EXPECT_NE(update.find("\x1b[2;9H"), std::string::npos);
  EXPECT_EQ(update.find("\x1b[3;"), std::string::npos) << "rows below the change are not drawn";
  NextFrame();
  screen_->Refresh();
  EXPECT_EQ(Written(), "") << "nothing changed";
}

TEST_F(TerminalScreenRun, AColourTableChangeIsDrawn) {
  SetMode(platform::kMode13h);
  Written();
  NextFrame();
  platform::TheMachine().dac.table[0] = {63, 0, 0};
  platform::KeepDisplayCurrent();
  TermModel model(80, 24);
  model.Feed(std::string(platform::kTerminalEnter));
  model.Feed(Written());
  EXPECT_EQ(model.Upper(40, 12), (Rgb8{255, 0, 0}));
}

TEST_F(TerminalScreenRun, ANewTerminalSizeDrawsTheWholePictureAgain) {
  SetMode(platform::kMode13h);
  Written();
  size_ = {40, 50};
  NextFrame();
  screen_->Refresh();
  const std::string out = Written();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  TermModel model(40, 50);
  model.Feed(out);
  EXPECT_EQ(model.cursor_moves(), 15);
  EXPECT_EQ(model.At(0, 16).glyph, "");
  EXPECT_EQ(model.At(0, 17).glyph, "\u2580");
}

TEST_F(TerminalScreenRun, TextModeGivesTheTerminalBackOnce) {
  SetMode(platform::kMode13h);
  Written();
  SetMode(platform::kModeText);
  EXPECT_TRUE(Written().starts_with(platform::kTerminalLeave));
  NextFrame();
  platform::KeepDisplayCurrent();
  SetMode(platform::kModeText);
  screen_->Leave();
  EXPECT_EQ(Written(), "") << "nothing drawn in text mode, nothing given back twice";
}

// Mode 3 gives the terminal back as it was before the picture: the dialogue stays, and what the
// console writes next stands below it, as the converters' success message does.
TEST_F(TerminalScreenRun, TextModeGivesBackTheNormalScreenAsItWas) {
  TermModel model(80, 24);
  model.Feed("Give the name of the picture: logo.pcx\r\n");  // the dialogue, on the normal screen
  SetMode(platform::kMode13h);
  model.Feed(Written());
  ASSERT_TRUE(model.alternate());
  SetMode(platform::kModeText);
  model.Feed(Written());
  model.Feed("Done");
  EXPECT_EQ(model.unknown(), 0);
  EXPECT_FALSE(model.alternate());
  EXPECT_TRUE(model.cursor_visible());
  EXPECT_EQ(model.At(0, 0).glyph, "G") << "the dialogue is kept";
  EXPECT_EQ(model.At(30, 0).glyph, "l");
  EXPECT_EQ(model.At(0, 1).glyph, "D") << "the console's next text stands below it";
}

// A frame drawn just before a mode set, in the same clock frame, is on the terminal before the
// mode set replaces it: before the normal screen comes back, and before a new mode 13h clears it.
struct PendingCase {
  const char* name;
  uint8_t next_mode;
  std::string after;  // what the mode set writes once the pending frame is drawn
};

void PrintTo(const PendingCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalScreenPending : public TerminalScreenRun,
                              public testing::WithParamInterface<PendingCase> {};

TEST_P(TerminalScreenPending, AFrameDrawnJustBeforeAModeSetIsShown) {
  SetMode(platform::kMode13h);
  Written();
  now_ += 2'000'000'000;  // the black picture has stood long enough: nothing holds it
  std::fill_n(Screen(), 320 * 200, uint8_t{15});  // white, with no refresh of the display
  SetMode(GetParam().next_mode);
  const std::string out = Written();
  const size_t white = out.find("\x1b[38;2;255;255;255m");
  ASSERT_NE(white, std::string::npos) << "the white frame never reached the terminal";
  const size_t after = out.find(GetParam().after, white);
  EXPECT_NE(after, std::string::npos) << testing::PrintToString(out.substr(white));
  TermModel model(80, 24);
  model.Feed(std::string(platform::kTerminalEnter));
  model.Feed(out.substr(0, after));
  EXPECT_EQ(model.Upper(8, 0), (Rgb8{255, 255, 255}));
  EXPECT_EQ(model.Lower(71, 23), (Rgb8{255, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(
    NextModes, TerminalScreenPending,
    testing::Values(PendingCase{"TextMode", platform::kModeText,
                                std::string(platform::kTerminalLeave)},
                    PendingCase{"Mode13hAgain", platform::kMode13h, "\x1b[38;2;0;0;0m"}),
    [](const testing::TestParamInfo<PendingCase>& item) { return std::string(item.param.name); });

// The last picture stands for a second before mode 3 takes it away, counted from the last change
// that was shown; the terminal is given back only then. Time is the test's clock, which moves on
// 50 ms at every look during the mode set.
struct HoldCase {
  const char* name;
  bool change_at_mode_set;  // the picture changes just before the mode set
  uint64_t since_shown;     // how long the picture on show has stood before the mode set
};

void PrintTo(const HoldCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalScreenHold : public TerminalScreenRun,
                           public testing::WithParamInterface<HoldCase> {};

TEST_P(TerminalScreenHold, HoldsTheLastPictureASecondFromItsChange) {
  const HoldCase& c = GetParam();
  SetMode(platform::kMode13h);
  NextFrame();
  std::fill_n(Screen(), 320 * 10, uint8_t{15});
  screen_->Refresh();
  const uint64_t shown = now_;
  now_ += c.since_shown;
  if (c.change_at_mode_set) std::fill_n(Screen(), 320 * 10, uint8_t{4});
  const uint64_t start = now_;
  Written();
  SetMode(platform::kModeText);
  EXPECT_TRUE(Written().ends_with(platform::kTerminalLeave));
  const uint64_t last_change = c.change_at_mode_set ? start : shown;
  const uint64_t hold_ends = std::max(start, last_change + platform::kPictureHoldNanos);
  EXPECT_GE(now_, hold_ends);
  EXPECT_LE(now_, hold_ends + 4 * kTick) << "held " << (now_ - start) / 1'000'000 << " ms";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, TerminalScreenHold,
    testing::Values(HoldCase{"ChangedAtTheModeSet", true, 3'000'000'000},
                    HoldCase{"ShownAMomentBefore", false, 0},
                    HoldCase{"ShownMoreThanHalfASecondBefore", false, 600'000'000},
                    HoldCase{"StoodLongEnough", false, 2'000'000'000}),
    [](const testing::TestParamInfo<HoldCase>& item) { return std::string(item.param.name); });

TEST_F(TerminalScreenRun, ABreakEndsTheHoldEarlyAndIsLeftForTheConsole) {
  SetMode(platform::kMode13h);
  Written();
  const uint64_t start = now_;
  on_look_ = [this, start] {
    if (now_ >= start + 300'000'000) platform::RequestBreak();
  };
  SetMode(platform::kModeText);
  on_look_ = nullptr;
  const bool break_left = platform::BreakRequested();
  platform::ClearBreak();
  EXPECT_TRUE(break_left);
  EXPECT_LT(now_, start + 500'000'000) << "held " << (now_ - start) / 1'000'000 << " ms";
  EXPECT_EQ(Written(), platform::kTerminalLeave);
}

// With no display nothing holds the run: the mode set does not even look at the clock.
TEST_F(TerminalScreenRun, NoHoldWithoutADisplay) {
  platform::TheMachine().display = nullptr;
  int looks = 0;
  on_look_ = [&looks] { ++looks; };
  SetMode(platform::kMode13h);
  std::fill_n(Screen(), 320 * 200, uint8_t{15});
  SetMode(platform::kModeText);
  on_look_ = nullptr;
  EXPECT_EQ(looks, 0);
  EXPECT_EQ(Written(), "");
}

// An end of the run without mode 3 (a break, a signal) gives the terminal back as it was: the
// normal screen is not cleared.
TEST_F(TerminalScreenRun, LeavingWithoutTextModeKeepsTheNormalScreen) {
  SetMode(platform::kMode13h);
  Written();
  screen_->Leave();
  EXPECT_EQ(Written(), platform::kTerminalLeave);
}

TEST_F(TerminalScreenRun, ASignalGivesTheTerminalBackOnlyWhileThePictureIsUp) {
  platform::LeaveTerminalFromSignal();
  EXPECT_EQ(Written(), "");
  SetMode(platform::kMode13h);
  Written();
  platform::LeaveTerminalFromSignal();
  EXPECT_EQ(Written(), platform::kTerminalLeave);
  SetMode(platform::kMode13h);
  SetMode(platform::kModeText);
  Written();
  platform::LeaveTerminalFromSignal();
  EXPECT_EQ(Written(), "") << "back in text mode, the terminal is the console's";
}

// A stop and its continuation belong to the run they happened in: a stop whose run ended before
// the continuation, or a continuation whose whole redraw was not yet drawn, leaves nothing for
// the next run's screen.
TEST_F(TerminalScreenRun, AStopEndedWithItsRunIsNotContinuedInTheNext) {
  SetMode(platform::kMode13h);
  Written();
  platform::SuspendTerminalFromSignal();
  EXPECT_EQ(Written(), platform::kTerminalLeave);
  StartNextRun();
  SetMode(platform::kMode13h);
  Written();
  platform::ResumeTerminalFromSignal();
  EXPECT_EQ(Written(), "") << "this run was never stopped: its screen is not entered again";
}

TEST_F(TerminalScreenRun, AContinuationsRedrawIsNotTheNextRuns) {
  SetMode(platform::kMode13h);
  const std::string entered = Written();
  platform::SuspendTerminalFromSignal();
  platform::ResumeTerminalFromSignal();
  EXPECT_TRUE(Written().ends_with(platform::kTerminalEnter));
  StartNextRun();
  SetMode(platform::kMode13h);
  EXPECT_EQ(Written(), entered) << "the next run enters its screen as the first did, once";
  NextFrame();
  screen_->Refresh();
  EXPECT_EQ(Written(), "") << "nothing changed since the mode set drew the picture";
  // The continuation's redraw in its own run draws the whole picture.
  platform::SuspendTerminalFromSignal();
  platform::ResumeTerminalFromSignal();
  Written();
  NextFrame();
  screen_->Refresh();
  EXPECT_NE(Written().find("\x1b[2J"), std::string::npos);
}

}  // namespace
