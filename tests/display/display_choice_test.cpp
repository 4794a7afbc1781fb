// Which display a run gets.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/display.h"
#include "platform/machine.h"

namespace {

using platform::DisplayKind;
using platform::DisplaySurroundings;

struct ChoiceCase {
  const char* what;
  DisplaySurroundings s;
  DisplayKind want;
};
// Names the case in test output.
inline void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.what;
}

class ChooseDisplayTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseDisplayTest, Chooses) {
  EXPECT_EQ(platform::ChooseDisplay(GetParam().s), GetParam().want) << GetParam().what;
}

// display_server, window_starts, tty_opens, colour_terminal, person_at_terminal
INSTANTIATE_TEST_SUITE_P(
    Surroundings, ChooseDisplayTest,
    testing::Values(
        ChoiceCase{"a desktop", {true, true, true, true, true}, DisplayKind::Window},
        ChoiceCase{
            "a desktop, no terminal", {true, true, false, false, false}, DisplayKind::Window},
        ChoiceCase{"a display server that does not answer",
                   {true, false, true, true, true},
                   DisplayKind::Terminal},
        ChoiceCase{
            "ssh to a colour terminal", {false, false, true, true, true}, DisplayKind::Terminal},
        ChoiceCase{"TERM=dumb", {false, false, true, false, true}, DisplayKind::Headless},
        ChoiceCase{
            "no controlling terminal", {false, false, false, true, true}, DisplayKind::Headless},
        ChoiceCase{"output and console not the terminal",
                   {false, false, true, true, false},
                   DisplayKind::Headless},
        ChoiceCase{"nothing", {false, false, false, false, false}, DisplayKind::Headless}),
    [](const testing::TestParamInfo<ChoiceCase>& item) {
      std::string name;
      for (const char* c = item.param.what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
      }
      return name;
    });

TEST(AttachDisplay, IsHeadlessWithADumbTerminalAndNoDisplayServer) {
  setenv("TERM", "dumb", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  platform::ResetMachine();
  platform::AttachDisplay();
  EXPECT_EQ(platform::AttachedDisplay(), DisplayKind::Headless);
  EXPECT_EQ(platform::TheMachine().display, nullptr);
  platform::DetachDisplay();
}

}  // namespace
