// The emulated machine: the colour table behind its ports, unknown ports, the retrace flag of the
// input status port, and the video BIOS mode set and colour table block load.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/ports.h"
#include "tests/support/case_name.h"

namespace {

using platform::Port;
using platform::PortIn;
using platform::PortOut;
using platform::Rgb6;
using platform::TheMachine;

class Machine : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetMachine(); }
  void TearDown() override { platform::ResetMachine(); }
};

// ---- The colour table -----------------------------------------------------------------------

struct DacCase {
  uint8_t index;
  uint8_t r, g, b;  // as written
  Rgb6 kept;        // as read back: the low six bits
};

void PrintTo(const DacCase& c, std::ostream* os) {
  *os << "entry " << int{c.index} << ": written " << int{c.r} << ", " << int{c.g} << ", "
      << int{c.b} << ", kept " << int{c.kept.r} << ", " << int{c.kept.g} << ", " << int{c.kept.b};
}

class DacRoundTrip : public Machine, public ::testing::WithParamInterface<DacCase> {};

TEST_P(DacRoundTrip, AnEntryWrittenReadsBackItsSixBits) {
  const DacCase c = GetParam();
  PortOut(Port::DacWriteIndex, c.index);
  PortOut(Port::DacData, c.r);
  PortOut(Port::DacData, c.g);
  PortOut(Port::DacData, c.b);
  PortOut(Port::DacReadIndex, c.index);
  const Rgb6 read{PortIn(Port::DacData), PortIn(Port::DacData), PortIn(Port::DacData)};
  EXPECT_EQ(read, c.kept);
  EXPECT_EQ(TheMachine().dac.table[c.index], c.kept);
  // Its neighbours are untouched.
  EXPECT_EQ(TheMachine().dac.table[static_cast<uint8_t>(c.index + 1)], Rgb6{});
  EXPECT_EQ(TheMachine().dac.table[static_cast<uint8_t>(c.index - 1)], Rgb6{});
}

INSTANTIATE_TEST_SUITE_P(Entries, DacRoundTrip,
                         ::testing::Values(DacCase{0, 1, 2, 3, {1, 2, 3}},
                                           DacCase{7, 63, 0, 63, {63, 0, 63}},
                                           DacCase{128, 64, 65, 0xFF, {0, 1, 63}},
                                           DacCase{255, 0x80, 0xC0, 0x3F, {0, 0, 63}}),
                         [](const ::testing::TestParamInfo<DacCase>& case_info) {
                           return "Entry" + std::to_string(case_info.param.index);
                         });

TEST_F(Machine, DacAdvancesAfterBlueAndWrapsAfter255) {
  PortOut(Port::DacWriteIndex, 254);
  for (uint8_t v = 1; v <= 9; ++v) PortOut(Port::DacData, v);  // entries 254, 255, 0
  EXPECT_EQ(TheMachine().dac.table[254], (Rgb6{1, 2, 3}));
  EXPECT_EQ(TheMachine().dac.table[255], (Rgb6{4, 5, 6}));
  EXPECT_EQ(TheMachine().dac.table[0], (Rgb6{7, 8, 9}));
  PortOut(Port::DacReadIndex, 255);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(PortIn(Port::DacData));
  EXPECT_EQ(read, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9}));
}

TEST_F(Machine, SettingAnIndexStartsAgainAtRed) {
  PortOut(Port::DacWriteIndex, 3);
  PortOut(Port::DacData, 10);
  PortOut(Port::DacWriteIndex, 3);  // a new index after red only
  PortOut(Port::DacData, 20);
  PortOut(Port::DacData, 21);
  PortOut(Port::DacData, 22);
  EXPECT_EQ(TheMachine().dac.table[3], (Rgb6{20, 21, 22}));
  PortOut(Port::DacReadIndex, 3);
  EXPECT_EQ(PortIn(Port::DacData), 20);
  PortOut(Port::DacReadIndex, 3);
  EXPECT_EQ(PortIn(Port::DacData), 20);
}

TEST_F(Machine, UnknownPortsReadFFAndIgnoreWrites) {
  TheMachine().dac.table[0] = {1, 2, 3};
  for (const uint16_t port :
       std::initializer_list<uint16_t>{0x0000, 0x0060, 0x03C6, 0x03D4, 0x03DB, 0xFFFF}) {
    EXPECT_EQ(PortIn(port), 0xFF) << std::hex << port;
    PortOut(port, 0x00);
  }
  EXPECT_EQ(TheMachine().dac.table[0], (Rgb6{1, 2, 3}));
  EXPECT_EQ(TheMachine().dac.write_index, 0);
  EXPECT_EQ(TheMachine().dac.write_component, 0);
}

TEST_F(Machine, PortLogRecordsOnlyWhileEnabled) {
  PortOut(Port::DacWriteIndex, 1);
  EXPECT_TRUE(TheMachine().port_log.accesses.empty());
  TheMachine().port_log.enabled = true;
  PortOut(Port::DacWriteIndex, 2);
  PortIn(0x60);
  const std::vector<platform::PortAccess> expected = {{true, 0x3C8, 2}, {false, 0x60, 0xFF}};
  EXPECT_EQ(TheMachine().port_log.accesses, expected);
}

// ---- Retrace --------------------------------------------------------------------------------

struct RetraceCase {
  uint64_t now;
  bool in_retrace;
};

void PrintTo(const RetraceCase& c, std::ostream* os) {
  *os << "at " << c.now << " ns " << (c.in_retrace ? "in retrace" : "outside retrace");
}

class Retrace : public Machine, public ::testing::WithParamInterface<RetraceCase> {};

TEST_P(Retrace, StatusBitThreeFollowsTheFrameClock) {
  const RetraceCase c = GetParam();
  TheMachine().clock.now = [t = c.now] { return t; };
  EXPECT_EQ(TheMachine().clock.InRetrace(), c.in_retrace);
  EXPECT_EQ(PortIn(Port::InputStatus1), c.in_retrace ? 0x08 : 0x00);
}

constexpr uint64_t kFrame = platform::kFrameNanos;
constexpr uint64_t kRetraceStart = kFrame - platform::kRetraceNanos;

INSTANTIATE_TEST_SUITE_P(Moments, Retrace,
                         ::testing::Values(RetraceCase{0, false}, RetraceCase{kFrame / 2, false},
                                           RetraceCase{kRetraceStart - 1, false},
                                           RetraceCase{kRetraceStart, true},
                                           RetraceCase{kFrame - 1, true},
                                           RetraceCase{kFrame, false},
                                           RetraceCase{100 * kFrame + kRetraceStart + 5, true}),
                         testsupport::PrintedName());

TEST_F(Machine, FrameClockCountsSeventyFramesASecond) {
  uint64_t t = 0;
  TheMachine().clock.now = [&t] { return t; };
  t = 70 * platform::kFrameNanos - 1;
  EXPECT_EQ(TheMachine().clock.Frame(), 69u);
  t = 70 * platform::kFrameNanos;
  EXPECT_EQ(TheMachine().clock.Frame(), 70u);
  t = 1'000'000'000;  // one second
  EXPECT_EQ(TheMachine().clock.Frame(), 70u);
  EXPECT_GT(platform::kRetraceNanos, 0u);
}

// The real clock's rules on a steady clock the test moves: every reading is `step` nanoseconds
// after the one before, as a program that polls the port sees time pass.
class SteadyClock {
 public:
  explicit SteadyClock(uint64_t start, uint64_t step) : t_(start), step_(step) {}
  void Install() {
    TheMachine().clock.steady = [this] { return t_ += step_; };
  }
  void Advance(uint64_t nanos) { t_ += nanos; }

 private:
  uint64_t t_;
  uint64_t step_;
};

// With no display nobody sees the retrace: on the real clock a look at the status port goes
// straight to the next retrace, so a wait for retrace returns at its first look, however little
// time passes between looks.
TEST_F(Machine, HeadlessRetraceWaitsReturnAtOnceOnTheRealClock) {
  ASSERT_EQ(TheMachine().display, nullptr);
  SteadyClock steady(5 * kFrame + kFrame / 3, 1'000);  // a microsecond from look to look
  steady.Install();
  const uint64_t first_frame = TheMachine().clock.Frame();
  for (int wait = 0; wait < 140; ++wait) {
    ASSERT_FALSE(TheMachine().clock.InRetrace()) << wait;
    ASSERT_NE(PortIn(Port::InputStatus1) & platform::kRetraceBit, 0) << wait;
    steady.Advance(kFrame / 2);  // the program's work until its next wait: the retrace is over
  }
  // Two seconds of frames went by on the machine's clock, one for each wait.
  EXPECT_GE(TheMachine().clock.Frame() - first_frame, 140u);
}

// A replaced time source is used as given, display or not: outside retrace stays outside.
TEST_F(Machine, HeadlessRetraceKeepsAReplacedClock) {
  TheMachine().clock.now = [] { return kFrame / 2; };
  for (int look = 0; look < 100; ++look) ASSERT_EQ(PortIn(Port::InputStatus1), 0x00) << look;
  EXPECT_EQ(TheMachine().clock.Now(), kFrame / 2);
}

// With a display the real clock runs in real time: looking at the port does not move it on. From
// the start of a frame, the looks find it outside retrace until the frame's time has passed.
TEST_F(Machine, WithADisplayTheRetraceComesInRealTime) {
  struct NoDisplay : platform::DisplayDevice {
    void OnModeSet(uint8_t) override {}
    void Refresh() override {}
  } display;
  TheMachine().display = &display;
  constexpr uint64_t kStep = 10'000;  // 10 microseconds from look to look
  SteadyClock steady(7 * kFrame, kStep);
  steady.Install();
  int looks_outside = 0;
  while ((PortIn(Port::InputStatus1) & platform::kRetraceBit) == 0) ++looks_outside;
  TheMachine().display = nullptr;
  EXPECT_EQ(TheMachine().clock.skipped, 0u);
  // The looks that fit before the retrace starts, give or take the first and the last.
  const auto before_retrace = static_cast<int>(kRetraceStart / kStep);
  EXPECT_GE(looks_outside, before_retrace - 1);
  EXPECT_LE(looks_outside, before_retrace + 1);
}

// ---- The video BIOS -------------------------------------------------------------------------

TEST_F(Machine, ModeSet13hClearsTheScreenAndLoadsTheDefaultTable) {
  auto& memory = TheMachine().memory;
  std::fill_n(memory.Segment(0xA000), 65536, uint8_t{0x5A});
  std::fill_n(memory.Segment(0x6000), 64000, uint8_t{0x33});
  platform::Registers regs;
  regs.ax = 0x0013;
  platform::Int10(regs);
  EXPECT_EQ(TheMachine().mode, 0x13);
  const uint8_t* screen = memory.Segment(0xA000);
  EXPECT_TRUE(std::all_of(screen, screen + 64000, [](uint8_t b) { return b == 0; }));
  const uint8_t* offscreen = memory.Segment(0x6000);
  EXPECT_TRUE(std::all_of(offscreen, offscreen + 64000, [](uint8_t b) { return b == 0x33; }));

  const auto& table = TheMachine().dac.table;
  EXPECT_EQ(table, platform::DefaultPalette256());
  EXPECT_EQ(table[0], (Rgb6{0, 0, 0}));
  EXPECT_EQ(table[1], (Rgb6{0, 0, 42}));
  EXPECT_EQ(table[4], (Rgb6{42, 0, 0}));
  EXPECT_EQ(table[6], (Rgb6{42, 21, 0}));  // brown
  EXPECT_EQ(table[15], (Rgb6{63, 63, 63}));
  EXPECT_EQ(table[16], (Rgb6{0, 0, 0}));
  EXPECT_EQ(table[31], (Rgb6{63, 63, 63}));
  for (int i = 16; i < 31; ++i) {
    EXPECT_EQ(table[i].r, table[i].g) << i;
    EXPECT_EQ(table[i].g, table[i].b) << i;
    EXPECT_LT(table[i].r, table[i + 1].r) << i;
  }
  EXPECT_EQ(table[32], (Rgb6{0, 0, 63}));
  EXPECT_EQ(table[40], (Rgb6{63, 0, 0}));
  EXPECT_EQ(table[48], (Rgb6{0, 63, 0}));
  for (int i = 248; i < 256; ++i) EXPECT_EQ(table[i], Rgb6{}) << i;
}

// The mode set clears only a frame buffer that something may have written since it was last
// cleared: every way of writing into it counts, to its first and last byte, and writes beside it
// do not.
struct FrameBufferWrite {
  const char* name;
  void (*write)(platform::Memory& m);
  bool reaches;  // the write lands inside the 64000 bytes at A000:0000
};

void PrintTo(const FrameBufferWrite& c, std::ostream* os) {
  *os << c.name;
}

class FrameBufferWrites : public Machine, public ::testing::WithParamInterface<FrameBufferWrite> {};

TEST_P(FrameBufferWrites, AreClearedByTheNextModeSet) {
  const FrameBufferWrite& c = GetParam();
  auto& memory = TheMachine().memory;
  platform::Registers regs;
  regs.ax = 0x0013;
  platform::Int10(regs);  // a fresh frame buffer: zero, nothing to clear
  EXPECT_FALSE(memory.frame_buffer_written);
  std::fill_n(memory.Segment(0x6000), 64, uint8_t{0x77});  // the source of the copies
  c.write(memory);
  EXPECT_EQ(memory.frame_buffer_written, c.reaches);
  platform::Int10(regs);
  const uint8_t* screen = static_cast<const platform::Memory&>(memory).Segment(0xA000);
  EXPECT_EQ(std::count(screen, screen + 64000, uint8_t{0}), 64000);
  EXPECT_FALSE(memory.frame_buffer_written);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FrameBufferWrites,
    ::testing::Values(
        FrameBufferWrite{"a write of its first byte",
                         [](platform::Memory& m) { m.Write(0xA000, 0, 1); }, true},
        FrameBufferWrite{"a write of its last byte",
                         [](platform::Memory& m) { m.Write(0xA000, 63999, 1); }, true},
        FrameBufferWrite{"a write through a segment below it",
                         [](platform::Memory& m) { m.Write(0x9FFF, 16, 1); }, true},
        FrameBufferWrite{"a copy into it",
                         [](platform::Memory& m) { m.Copy(0xA000, 320, 0x6000, 0, 64); }, true},
        FrameBufferWrite{"a copy that ends in it",
                         [](platform::Memory& m) { m.Copy(0x9FFF, 0, 0x6000, 0, 17); }, true},
        FrameBufferWrite{"a copy whose offsets wrap into it",
                         [](platform::Memory& m) { m.Copy(0xA000, 0xFFF0, 0x6000, 0, 32); }, true},
        FrameBufferWrite{"a segment below that reaches it",
                         [](platform::Memory& m) { m.Segment(0x9100)[0xF000] = 1; }, true},
        FrameBufferWrite{"a write of the byte behind it",
                         [](platform::Memory& m) { m.Write(0xA000, 64000, 1); }, false},
        FrameBufferWrite{"a write of the byte before it",
                         [](platform::Memory& m) { m.Write(0x9FFF, 15, 1); }, false},
        FrameBufferWrite{"a copy that ends before it",
                         [](platform::Memory& m) { m.Copy(0x9FFF, 0, 0x6000, 0, 16); }, false}),
    testsupport::PrintedName{});

TEST_F(Machine, ModeSet3LoadsTheTextTable) {
  platform::Registers regs;
  regs.ax = 0x0013;
  platform::Int10(regs);
  regs.ax = 0x0003;
  platform::Int10(regs);
  EXPECT_EQ(TheMachine().mode, 3);
  const auto& table = TheMachine().dac.table;
  EXPECT_EQ(table, platform::DefaultTextPalette());
  EXPECT_EQ(table[7], (Rgb6{42, 42, 42}));
  EXPECT_EQ(table[20], (Rgb6{42, 21, 0}));  // brown in the text attribute mapping
  EXPECT_EQ(table[63], (Rgb6{63, 63, 63}));
}

TEST_F(Machine, UnknownModeAndServicesChangeNothing) {
  TheMachine().dac.table[5] = {1, 1, 1};
  TheMachine().memory.Write(0xA000, 10, 9);
  for (const uint16_t ax : std::initializer_list<uint16_t>{0x0012, 0x00FF, 0x0F00, 0x1010}) {
    platform::Registers regs;
    regs.ax = ax;
    platform::Int10(regs);
  }
  EXPECT_EQ(TheMachine().mode, 3);
  EXPECT_EQ(TheMachine().dac.table[5], (Rgb6{1, 1, 1}));
  EXPECT_EQ(TheMachine().memory.Read(0xA000, 10), 9);
}

TEST_F(Machine, BlockLoadTakesEntriesFromEsDx) {
  auto& memory = TheMachine().memory;
  constexpr uint16_t kSeg = 0x1234;
  constexpr uint16_t kOff = 0x0010;
  for (uint16_t i = 0; i < 30; ++i) {
    memory.Write(kSeg, static_cast<uint16_t>(kOff + i), static_cast<uint8_t>(i * 9));
  }
  TheMachine().dac.table[99] = {5, 5, 5};
  TheMachine().dac.table[110] = {6, 6, 6};
  platform::Registers regs;
  regs.ax = 0x1012;
  regs.bx = 100;
  regs.cx = 10;
  regs.es = kSeg;
  regs.dx = kOff;
  platform::Int10(regs);
  for (int e = 0; e < 10; ++e) {
    const auto v = [&](int c) { return static_cast<uint8_t>((e * 3 + c) * 9 & 0x3F); };
    EXPECT_EQ(TheMachine().dac.table[100 + e], (Rgb6{v(0), v(1), v(2)})) << e;
  }
  EXPECT_EQ(TheMachine().dac.table[99], (Rgb6{5, 5, 5}));
  EXPECT_EQ(TheMachine().dac.table[110], (Rgb6{6, 6, 6}));
  EXPECT_EQ(TheMachine().mode, 3);  // a block load sets no mode
}

TEST_F(Machine, ResetGivesAFreshMachine) {
  auto& m = TheMachine();
  m.memory.Write(0x6000, 0, 1);
  m.dac.table[3] = {1, 2, 3};
  m.mode = 0x13;
  m.port_log.enabled = true;
  m.clock.now = [] { return uint64_t{0}; };
  platform::ResetMachine();
  EXPECT_EQ(m.memory.Read(0x6000, 0), 0);
  EXPECT_EQ(m.dac.table[3], Rgb6{});
  EXPECT_EQ(m.mode, 3);
  EXPECT_FALSE(m.port_log.enabled);
  EXPECT_FALSE(static_cast<bool>(m.clock.now));
}

// A fresh machine zero-fills only the blocks of the address space that something may have
// written: every way of writing marks each block it reaches, at both ends and across the ends of
// the address space.
struct MemoryWrite {
  const char* name;
  void (*write)(platform::Memory& m);
};

void PrintTo(const MemoryWrite& c, std::ostream* os) {
  *os << c.name;
}

class MemoryWrites : public Machine, public ::testing::WithParamInterface<MemoryWrite> {};

TEST_P(MemoryWrites, LeaveNothingBehindAFreshMachine) {
  auto& memory = TheMachine().memory;
  GetParam().write(memory);
  platform::ResetMachine();
  const uint8_t* all = static_cast<const platform::Memory&>(memory).Segment(0);
  const auto left =
      std::find_if(all, all + platform::kMemorySize, [](uint8_t b) { return b != 0; });
  EXPECT_EQ(left - all, platform::kMemorySize) << "a byte left at " << (left - all);
  EXPECT_EQ(memory.written_blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MemoryWrites,
    ::testing::Values(MemoryWrite{"a byte at the first address",
                                  [](platform::Memory& m) { m.Write(0, 0, 1); }},
                      MemoryWrite{"a byte at a block's last address",
                                  [](platform::Memory& m) { m.Write(0x2FFF, 0xF, 1); }},
                      MemoryWrite{"a byte at the last address",
                                  [](platform::Memory& m) { m.Write(0xF000, 0xFFFF, 1); }},
                      MemoryWrite{"a byte whose address wraps to the start",
                                  [](platform::Memory& m) { m.Write(0xFFFF, 0x20, 1); }},
                      MemoryWrite{"a segment's last byte, in the next block",
                                  [](platform::Memory& m) { m.Segment(0x4100)[0xFFFF] = 1; }},
                      MemoryWrite{"a copy across two blocks",
                                  [](platform::Memory& m) {
                                    std::fill_n(m.Segment(0x1000), 16, uint8_t{9});
                                    m.Copy(0x7FFF, 8, 0x1000, 0, 16);
                                  }},
                      MemoryWrite{"a copy whose offsets wrap",
                                  [](platform::Memory& m) {
                                    std::fill_n(m.Segment(0x1000), 32, uint8_t{9});
                                    m.Copy(0x8000, 0xFFF0, 0x1000, 0, 32);
                                  }},
                      MemoryWrite{"the whole surface and frame buffer",
                                  [](platform::Memory& m) {
                                    std::fill_n(m.Segment(0x6000), 64000, uint8_t{5});
                                    std::fill_n(m.Segment(0xA000), 64000, uint8_t{6});
                                  }}),
    testsupport::PrintedName{});

TEST_F(Machine, ColourExpansionKeepsBlackAndFullIntensity) {
  EXPECT_EQ(platform::Expand6To8(0), 0);
  EXPECT_EQ(platform::Expand6To8(63), 255);
  EXPECT_EQ(platform::Expand6To8(32), 130);
  for (uint8_t v = 0; v < 63; ++v) EXPECT_LT(platform::Expand6To8(v), platform::Expand6To8(v + 1));
}

}  // namespace
