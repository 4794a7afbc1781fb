// The demo viewer over ssh: on a colour terminal it draws on the alternate screen until Enter and
// gives the terminal back, its normal screen as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/terminal_screen.h"
#include "tests/display/term_model.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

// Whether a colour other than black was set for a cell.
bool HasColour(const std::string& output) {
  for (size_t at = 0; (at = output.find(";2;", at)) != std::string::npos; at += 3) {
    if (output.compare(at + 3, 6, "0;0;0m") != 0) return true;
  }
  return false;
}

TEST(TestVornTerminal, DrawsOnTheTerminalUntilEnter) {
  testsupport::PtyOptions options;
  options.args = {testsupport::BinPath("testvorn")};
  options.env = {"TERM=xterm-256color"};
  options.rows = 24;
  options.cols = 80;
  testsupport::PtySession session(options);
  ASSERT_TRUE(session.WaitFor(testsupport::XtermSequences().enter)) << session.Output();
  // The mode set draws a black screen; the logo comes with the first frame of the wait.
  ASSERT_TRUE(testsupport::Eventually([&] {
    session.ReadFor(std::chrono::milliseconds(20));
    return HasColour(session.Output());
  })) << "the logo was not drawn";
  session.Send("\r");
  EXPECT_EQ(session.Wait(), 0);
  // Mode 3: the normal screen back, not cleared.
  EXPECT_TRUE(session.Output().ends_with(testsupport::XtermSequences().leave));
}

}  // namespace
