// The display services: mode set through the BIOS, the retrace wait, the colour table loads and
// read-backs, each checked by the port accesses they make.
#include <vector>

#include "platform/bios.h"
#include "platform/ports.h"
#include "tests/support/case_name.h"
#include "tests/vgaunit/fresh_run.h"

namespace vgaunit_test {
namespace {

using platform::PortAccess;
using platform::TheMachine;

// Bit 3 (0x08) of this VGA status port is set while the vertical retrace lasts, so the tests below
// expect 0x08 inside it and 0x00 outside.
constexpr uint16_t kStatus = 0x3DA;
// Selects the colour table entry that the next three writes to kData fill, in the order red,
// green, blue.
constexpr uint16_t kWriteIndex = 0x3C8;
constexpr uint16_t kData = 0x3C9;

class DisplayServices : public FreshRun {};

TEST_F(DisplayServices, LibraryStartsOnTheVisibleScreenWithABlackPalette) {
  EXPECT_EQ(vgaunit::unit.ScreenAddr, 0xA000);
  for (const auto& entry : vgaunit::unit.Palette256) EXPECT_EQ(entry, (std::array<uint8_t, 3>{}));
  EXPECT_EQ(vgaunit::TargetSurface(), Surface(0xA000));
  // The target surface follows ScreenAddr at the next call, with no other step between.
  vgaunit::unit.ScreenAddr = 0x6000;
  EXPECT_EQ(vgaunit::TargetSurface(), Surface(0x6000));
}

TEST_F(DisplayServices, VideoModeSetsTheModeAndKeepsTheLibraryState) {
  vgaunit::unit.ScreenAddr = 0x6000;
  vgaunit::unit.Palette256 = testsupport::TestPalette();
  // A non-zero fill, so that the zeros found after the mode set prove that it cleared the screen.
  // Offset 63999 is the last pixel of 320 x 200.
  FillSurface(0xA000, 0x55);
  vgaunit::VideoMode(vgaunit::Mcga);
  EXPECT_EQ(TheMachine().mode, 0x13);
  EXPECT_EQ(Surface(0xA000)[0], 0);
  EXPECT_EQ(Surface(0xA000)[63999], 0);
  // The colour table and Palette256 are separate: the mode set reloads the first with its defaults
  // and leaves the second alone, so the two differ until a palette is shown.
  EXPECT_EQ(TheMachine().dac.table, platform::DefaultPalette256());
  EXPECT_EQ(vgaunit::unit.ScreenAddr, 0x6000);
  EXPECT_EQ(vgaunit::unit.Palette256, testsupport::TestPalette());
  vgaunit::VideoMode(3);
  EXPECT_EQ(TheMachine().mode, 3);
  EXPECT_EQ(TheMachine().dac.table, platform::DefaultTextPalette());
}

// No clock is set here: the case relies on a fresh run starting inside the retrace, where the
// first read already shows 0x08 and ends the wait.
TEST_F(DisplayServices, WaitVblInsideRetraceReadsTheStatusOnce) {
  TheMachine().port_log.enabled = true;
  vgaunit::WaitVbl();
  const std::vector<PortAccess> expected = {{false, kStatus, 0x08}};
  EXPECT_EQ(TheMachine().port_log.accesses, expected);
}

TEST_F(DisplayServices, WaitVblOutsideRetracePollsUntilRetraceBegins) {
  // The clock starts at a frame's start and moves on a little with every look at it.
  constexpr uint64_t kStep = 10'000;  // 10 us, shorter than a retrace
  uint64_t t = 0;
  // The clock holds a reference to the local t, so it must not be looked at after this test
  // returns. A step longer than the retrace could jump over it between two reads.
  TheMachine().clock.now = [&t] { return t += kStep; };
  TheMachine().port_log.enabled = true;
  vgaunit::WaitVbl();
  const auto& log = TheMachine().port_log.accesses;
  // At 10 us a step, 14 ms comes to roughly 1400 reads.
  ASSERT_GT(log.size(), 1000u);  // about 14 ms of steps before retrace
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_FALSE(log[i].write);
    EXPECT_EQ(log[i].port, kStatus);
    EXPECT_EQ(log[i].value, i + 1 == log.size() ? 0x08 : 0x00) << "read " << i;
  }
  EXPECT_TRUE(TheMachine().clock.InRetrace());
  EXPECT_LT(t, platform::kFrameNanos + kStep);  // the first retrace, not a later one
}

// Both ends are included; a min above max means no entries at all.
struct PaletteRange {
  uint8_t min;
  uint8_t max;
};

void PrintTo(const PaletteRange& r, std::ostream* os) {
  *os << "entries " << int{r.min} << " to " << int{r.max};
}

class ShowPcxPaletteRange : public FreshRun, public ::testing::WithParamInterface<PaletteRange> {};

TEST_P(ShowPcxPaletteRange, WaitsOnceThenWritesIndexAndThreeComponentsPerEntry) {
  const auto [min, max] = GetParam();
  vgaunit::unit.Palette256 = testsupport::TestPalette();
  // Components that are not multiples of four, so the shift drops bits: 255, 128, 3 must go out as
  // 63, 32, 0.
  vgaunit::unit.Palette256[251] = {255, 128, 3};
  // Outside retrace at first: every status read comes before the first write.
  uint64_t t = platform::kFrameNanos / 2;
  TheMachine().clock.now = [&t] { return t += 10'000; };
  TheMachine().port_log.enabled = true;
  vgaunit::ShowPCXPalette(min, max);

  std::vector<PortAccess> writes;
  // An int counter, because a uint8_t would wrap from 255 to 0 and never pass a max of 255.
  for (int i = min; i <= max; ++i) {
    const auto& e = vgaunit::unit.Palette256[static_cast<size_t>(i)];
    writes.push_back({true, kWriteIndex, static_cast<uint8_t>(i)});
    for (int c = 0; c < 3; ++c) writes.push_back({true, kData, static_cast<uint8_t>(e[c] >> 2)});
  }
  const auto& log = TheMachine().port_log.accesses;
  size_t reads = 0;
  while (reads < log.size() && !log[reads].write) ++reads;
  // At least one read outside the retrace and the one that sees it begin. This holds for an empty
  // range too: the wait comes even when nothing is written.
  ASSERT_GE(reads, 2u);
  EXPECT_EQ(log[reads - 1], (PortAccess{false, kStatus, 0x08}));  // retrace seen last
  for (size_t i = 0; i + 1 < reads; ++i) EXPECT_EQ(log[i], (PortAccess{false, kStatus, 0x00}));
  // Everything after the wait must match the writes exactly, so a second wait between entries
  // would fail here.
  EXPECT_EQ(std::vector<PortAccess>(log.begin() + static_cast<long>(reads), log.end()), writes);

  // The colour table holds the 6-bit values in the range and nothing outside it.
  for (int i = 0; i < 256; ++i) {
    const auto& e = vgaunit::unit.Palette256[static_cast<size_t>(i)];
    // No mode is set in this test, so entries outside the range are still the zeros of a fresh
    // run.
    const platform::Rgb6 expected =
        (i >= min && i <= max)
            ? platform::Rgb6{static_cast<uint8_t>(e[0] >> 2), static_cast<uint8_t>(e[1] >> 2),
                             static_cast<uint8_t>(e[2] >> 2)}
            : platform::Rgb6{};
    EXPECT_EQ(TheMachine().dac.table[static_cast<size_t>(i)], expected) << "entry " << i;
  }
}

// Besides the full table, these cover a single entry, an empty range just past its end (8 to 7), a
// range that stops at the last entry, and 255 to 0, which must write nothing and not wrap round.
INSTANTIATE_TEST_SUITE_P(Ranges, ShowPcxPaletteRange,
                         ::testing::Values(PaletteRange{0, 255}, PaletteRange{7, 7},
                                           PaletteRange{8, 7}, PaletteRange{250, 255},
                                           PaletteRange{255, 0}),
                         testsupport::PrintedName());

TEST_F(DisplayServices, ShowPcxPaletteTruncatesToSixBits) {
  vgaunit::unit.Palette256[9] = {255, 128, 3};
  // 251 tells truncation from rounding: 251 / 4 is 62.75, which must become 62 and not 63.
  vgaunit::unit.Palette256[10] = {252, 4, 251};
  vgaunit::ShowPCXPalette(9, 10);
  EXPECT_EQ(TheMachine().dac.table[9], (platform::Rgb6{63, 32, 0}));
  EXPECT_EQ(TheMachine().dac.table[10], (platform::Rgb6{63, 1, 62}));
}

TEST_F(DisplayServices, GetColorReadsBackEveryEntryShowPcxPaletteLoaded) {
  vgaunit::unit.Palette256 = testsupport::TestPalette();
  vgaunit::ShowPCXPalette(0, 255);
  for (int i = 0; i < 256; ++i) {
    // 99 is above the 6-bit maximum of 63, so a component that GetColor leaves unset cannot pass
    // by chance.
    uint8_t r = 99, g = 99, b = 99;
    vgaunit::GetColor(static_cast<uint8_t>(i), r, g, b);
    const auto& e = vgaunit::unit.Palette256[static_cast<size_t>(i)];
    EXPECT_EQ(r, e[0] >> 2);
    EXPECT_EQ(g, e[1] >> 2);
    EXPECT_EQ(b, e[2] >> 2);
  }
}

TEST_F(DisplayServices, GetColorWritesTheReadIndexThenReadsRedGreenBlue) {
  // Filled directly, so the log holds GetColor's accesses alone, and with three different values,
  // so that swapped components show.
  TheMachine().dac.table[200] = {1, 2, 3};
  TheMachine().port_log.enabled = true;
  uint8_t r = 0, g = 0, b = 0;
  vgaunit::GetColor(200, r, g, b);
  // One index write serves all three reads, and no status read comes first: GetColor does not wait
  // for the retrace.
  const std::vector<PortAccess> expected = {
      {true, 0x3C7, 200}, {false, kData, 1}, {false, kData, 2}, {false, kData, 3}};
  EXPECT_EQ(TheMachine().port_log.accesses, expected);
  EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{1, 2, 3}));
}

}  // namespace
}  // namespace vgaunit_test
