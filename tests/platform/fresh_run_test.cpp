// A fresh run of the platform leaves nothing of the run before it.
#include "platform/fresh_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"

namespace {

bool restored = false;

class NullDisplay : public platform::DisplayDevice {
 public:
  void OnModeSet(uint8_t) override {}
  void Refresh() override {}
};

TEST(FreshRun, LeavesNothingOfTheRunBefore) {
  // The run before: a program ran, and left the machine, the latch, a break, the console and a
  // restore registration behind.
  platform::RunProgram("before", [] {});
  EXPECT_STREQ(platform::ProgramName(), "before");
  NullDisplay display;
  platform::Machine& m = platform::TheMachine();
  m.mode = 0x13;
  m.memory.Write(0xA000, 7, 9);
  m.dac.table[5] = {1, 2, 3};
  m.port_log.enabled = true;
  m.clock.now = [] { return uint64_t{1}; };
  m.display = &display;
  m.text_screen_back = [] {};
  platform::console::OpenScripted("keys\r");
  platform::console::Write("written");
  platform::SetIoLatch(EIO, "a.pcx", platform::IoAction::kRead);
  platform::RequestBreak();
  restored = false;
  platform::AtRunEnd([] { restored = true; }, nullptr);

  platform::StartFreshRun();

  EXPECT_EQ(m.mode, 0x03);
  EXPECT_EQ(m.memory.Read(0xA000, 7), 0);
  EXPECT_EQ(m.dac.table[5], platform::Rgb6{});
  EXPECT_FALSE(m.port_log.enabled);
  EXPECT_FALSE(static_cast<bool>(m.clock.now));
  EXPECT_EQ(m.display, nullptr);
  EXPECT_EQ(m.text_screen_back, nullptr);
  EXPECT_FALSE(platform::IoLatched());
  EXPECT_FALSE(platform::BreakRequested());
  EXPECT_STREQ(platform::ProgramName(), "");
  EXPECT_EQ(platform::console::TakeOutput(), "");
  // The scripted console is gone: a write finds the console closed.
  platform::console::Write("x");
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, platform::kErrNotOpen);
  platform::ClearIoLatch();
  // The restore work of the run before is not the next run's.
  platform::RunProgram("after", [] {});
  EXPECT_FALSE(restored);
}

}  // namespace
