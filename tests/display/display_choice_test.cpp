// Which display a run gets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/terminal_caps.h"
#include "tests/support/case_name.h"

namespace {

using platform::DisplayKind;
using platform::DisplaySurroundings;

// ChooseDisplay is given the surroundings as plain flags, so a case needs no real desktop or
// terminal.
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

// The first and third cases differ only in window_starts: a display server alone is not enough for
// a window, and the choice falls to the terminal when that is usable.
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
    testsupport::PrintedName());

// This one goes through the real environment, not through flags: the variables are set before
// AttachDisplay is called, and they stay changed for the rest of the process.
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

// What terminfo's entries give: the picture screen only with an alternate screen to show it on
// (the Linux console has none, though it has colours), nothing for a terminal it does not know.
struct CapsCase {
  // May be null, as getenv gives for an unset TERM.
  const char* term;
  bool picture_screen;
  bool colours;
};
// Writing a null const char* to a stream is undefined, and one case has a null name.
void PrintTo(const CapsCase& c, std::ostream* os) {
  *os << (c.term != nullptr ? c.term : "(null)");
}

class TerminalCapsTest : public ::testing::TestWithParam<CapsCase> {};

// What is expected of the sequences hangs on picture_screen alone: with it, enter and leave must
// hold the switch to and from the alternate screen and clear the erase of the whole screen;
// without it, all three must be empty, even if the terminal has colours.
TEST_P(TerminalCapsTest, FromTerminfo) {
  const CapsCase& c = GetParam();
  const platform::TerminalCaps caps = platform::LookUpTerminal(c.term);
  EXPECT_EQ(caps.picture_screen, c.picture_screen);
  EXPECT_EQ(caps.colours, c.colours);
  if (caps.picture_screen) {
    EXPECT_NE(caps.sequences.enter.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(caps.sequences.leave.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(caps.sequences.clear.find("\x1b[2J"), std::string::npos);
  } else {
    EXPECT_TRUE(caps.sequences.enter.empty() && caps.sequences.leave.empty() &&
                caps.sequences.clear.empty());
  }
}

// The linux entry tells the two flags apart, as it has colours without the picture screen; the
// unknown, the empty and the null name must each give neither.
INSTANTIATE_TEST_SUITE_P(
    Terms, TerminalCapsTest,
    ::testing::Values(CapsCase{"xterm-256color", true, true}, CapsCase{"linux", false, true},
                      CapsCase{"vt100", false, false}, CapsCase{"dumb", false, false},
                      CapsCase{"no-such-terminal", false, false}, CapsCase{"", false, false},
                      CapsCase{nullptr, false, false}),
    testsupport::PrintedName());

}  // namespace
