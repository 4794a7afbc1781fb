// The probe program under a pseudo-terminal, as a person over ssh runs it: the picture on the
// alternate screen, and the terminal given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <string>

#include "platform/colour.h"
#include "platform/terminal_screen.h"
#include "tests/display/probe_pattern.h"
#include "tests/display/term_model.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using testsupport::PtyOptions;
using testsupport::PtySession;

constexpr int kCols = 80;
constexpr int kRows = 24;

PtyOptions ProbeOn(std::string term) {
  PtyOptions options;
  options.args = {PROBE_PATH};
  options.env = {"TERM=" + term};
  options.rows = kRows;
  options.cols = kCols;
  return options;
}

// The picture is up when the alternate screen was entered and a frame drawn in the probe's colours.
bool WaitForPicture(PtySession& session) {
  const platform::Rgb8 c = platform::ToRgb8(probe::PaletteEntry(1));
  const std::string block =
      "2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
  return session.WaitFor(testsupport::XtermSequences().enter) && session.WaitFor(block);
}

// The blocks of the probe that a terminal model fed with `output` does not show in their colours.
int WrongBlocks(const std::string& output, std::string* first = nullptr) {
  testsupport::TermModel model(kCols, kRows);
  model.Feed(output);
  int wrong = 0;
  // 64 x 24 cells from column 8: 5 source columns a cell, 48 half cells over 200 rows.
  for (int by = 0; by < probe::kBlockRows; ++by) {
    for (int bx = 0; bx < probe::kBlockCols; ++bx) {
      const int x = probe::kLeft + bx * probe::kBlock + probe::kBlock / 2;
      const int y = probe::kTop + by * probe::kBlock + probe::kBlock / 2;
      const int col = 8 + x / 5;
      const int half = y * 48 / 200;
      const auto got = half % 2 == 0 ? model.Upper(col, half / 2) : model.Lower(col, half / 2);
      if (got == platform::ToRgb8(probe::PaletteEntry(probe::PixelAt(x, y)))) continue;
      if (wrong++ == 0 && first != nullptr)
        *first = "block " + std::to_string(bx) + "," + std::to_string(by);
    }
  }
  if (model.Upper(8, 0) != platform::ToRgb8(probe::PaletteEntry(0))) ++wrong;
  return wrong;
}

// A frame may reach the terminal in pieces: reads until all of it is there, up to the colour reset
// that ends it. Nothing more is written until the picture changes, so a key typed then is echoed
// behind the frame and not into the middle of one of its sequences.
bool WaitForWholeFrame(PtySession& session) {
  return testsupport::Eventually([&session] {
    session.ReadFor(std::chrono::milliseconds(20));
    return session.Output().ends_with("\x1b[0m") && WrongBlocks(session.Output()) == 0;
  });
}

TEST(TerminalPty, ShowsTheProbeInItsColoursUntilEnter) {
  PtySession session(ProbeOn("xterm-256color"));
  ASSERT_TRUE(WaitForPicture(session)) << session.Output();
  EXPECT_NE(session.Output().find("display=terminal"), std::string::npos);
  // The model below is not to be fed half a sequence.
  WaitForWholeFrame(session);
  std::string first;
  EXPECT_EQ(WrongBlocks(session.Output(), &first), 0) << first;

  testsupport::TermModel model(kCols, kRows);
  model.Feed(session.Output());
  EXPECT_EQ(model.unknown(), 0);
  EXPECT_TRUE(model.alternate());
  EXPECT_FALSE(model.cursor_visible());

  session.Send("\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_TRUE(session.Output().ends_with(testsupport::XtermSequences().leave));
  model.Feed(session.Output().substr(session.Output().rfind(testsupport::XtermSequences().leave)));
  EXPECT_FALSE(model.alternate());
  EXPECT_TRUE(model.cursor_visible());
}

// Mode 3 gives the terminal back as it was before the picture: what the probe wrote to it before
// (its display line on the standard error, its text on the standard output) is still there.
TEST(TerminalPty, TextModeKeepsWhatWasOnTheNormalScreen) {
  PtySession session(ProbeOn("xterm-256color"));
  ASSERT_TRUE(WaitForPicture(session)) << session.Output();
  ASSERT_TRUE(WaitForWholeFrame(session)) << "the frame was not written whole";
  session.Send("\r");
  ASSERT_EQ(session.Wait(), 0);
  testsupport::TermModel model(kCols, kRows);
  model.Feed(session.Output());
  EXPECT_EQ(model.unknown(), 0);
  ASSERT_FALSE(model.alternate());
  const auto row_text = [&model](int row) {
    std::string text;
    for (int col = 0; col < kCols; ++col) text += model.At(col, row).glyph;
    return text;
  };
  EXPECT_TRUE(row_text(0).starts_with("display=terminal")) << row_text(0);
  EXPECT_TRUE(row_text(1).starts_with(probe::kStdoutText)) << row_text(1);
}

// Every way a run ends gives the terminal back: the last thing written is the restore sequence.
struct EndCase {
  const char* name;
  int code;  // 128 + signal for a signal
  void (*end)(PtySession&);
};
// Names the case in test output.
inline void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalPtyEnd : public testing::TestWithParam<EndCase> {};

TEST_P(TerminalPtyEnd, LeavesTheTerminalAsItWas) {
  PtySession session(ProbeOn("xterm-256color"));
  ASSERT_TRUE(WaitForPicture(session)) << session.Output();
  GetParam().end(session);
  EXPECT_EQ(session.Wait(), GetParam().code);
  EXPECT_TRUE(session.Output().ends_with(testsupport::XtermSequences().leave))
      << "ends with: "
      << testing::PrintToString(session.Output().substr(
             session.Output().size() - std::min<size_t>(40, session.Output().size())));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalPtyEnd,
    testing::Values(EndCase{"Enter", 0, [](PtySession& s) { s.Send("\r"); }},
                    EndCase{"CtrlC", 255, [](PtySession& s) { s.Send("\x03"); }},
                    EndCase{"Sigterm", 128 + SIGTERM,
                            [](PtySession& s) { kill(s.pid(), SIGTERM); }},
                    EndCase{"Sighup", 128 + SIGHUP, [](PtySession& s) { kill(s.pid(), SIGHUP); }}),
    [](const testing::TestParamInfo<EndCase>& item) { return std::string(item.param.name); });

TEST(TerminalPty, DrawsNothingOnADumbTerminal) {
  PtySession session(ProbeOn("dumb"));
  ASSERT_TRUE(session.WaitFor("display=headless")) << session.Output();
  session.Send("\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_EQ(session.Output().find('\x1b'), std::string::npos) << session.Output();
}

// The display writes to the terminal only: what the program writes to its standard output and to
// its files is the same, byte for byte, whether or not its screen is drawn.
class TerminalPtyFiles : public testing::TestWithParam<const char*> {};

TEST_P(TerminalPtyFiles, OutputAndFilesAreTheProgramsOwn) {
  testsupport::TempDir dir;
  PtyOptions options = ProbeOn(GetParam());
  options.args.push_back(dir / "probe.txt");
  options.stdout_file = dir / "stdout.txt";
  PtySession session(options);
  ASSERT_TRUE(session.WaitFor("display=")) << session.Output();
  session.Send("\r");  // kept by the terminal until the probe reads it, after the file
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  const bool drawn = std::string(GetParam()) != "dumb";
  EXPECT_EQ(session.Output().find(testsupport::XtermSequences().enter) != std::string::npos, drawn);

  std::string want;
  for (int i = 0; i < probe::kFileLines; ++i) want += probe::FileLine(i) + "\r\n";
  EXPECT_EQ(testsupport::ReadFile(dir / "probe.txt"), want);
  EXPECT_EQ(testsupport::ReadFile(dir / "stdout.txt"), std::string(probe::kStdoutText) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPtyFiles, testing::Values("dumb", "xterm-256color"),
                         [](const testing::TestParamInfo<const char*>& item) {
                           return std::string(item.param[0] == 'd' ? "Headless" : "Drawn");
                         });

}  // namespace
