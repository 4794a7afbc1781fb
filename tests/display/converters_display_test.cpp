// The converters with each kind of display: the generated file is the same, byte for byte,
// whether the preview is shown in a window, on the terminal or nowhere; the terminal is given back
// before the success message.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal_screen.h"
#include "tests/display/term_model.h"
#include "tests/support/pty_session.h"
#ifdef VGAPAS_WINDOW_TESTS
#include "tests/display/x_desktop.h"
#endif

namespace {

using testsupport::PtyOptions;
using testsupport::PtySession;

struct Dialogue {
  const char* program;
  std::vector<std::pair<std::string, std::string>> answers;  // prompt, answer
};

// The corners are inclusive: 0..205 by 0..53 is 206 x 54 = 11124 pixels, the byte count that the
// size line shows in the dialogue test below.
const Dialogue kBrakto = {"brakto",
                          {{"Pcx Filename...........: ", "logo.pcx"},
                           {"Pascal Filename........: ", "OUT.PAS"},
                           {"Picture procedure......: ", "Logo"},
                           {"X1 Coord (left)........: ", "0"},
                           {"Y1 Coord (up)..........: ", "0"},
                           {"X2 Coord (right).......: ", "205"},
                           {"Y2 Coord (down)........: ", "53"}}};
const Dialogue kTrimbel = {"trimbel",
                           {{"Pcx Filename...........: ", "logo.pcx"},
                            {"Pascal Filename........: ", "OUT.PAS"},
                            {"Palette procedure......: ", "LogoPalette"}}};

enum class Shown { Nowhere, Terminal, Window };

constexpr int kCols = 80;
constexpr int kRows = 25;

// code stays -1 when a prompt never came, so the callers' check for 0 fails and prints the output
// up to there.
struct RunResult {
  int code = -1;
  std::string file;
  std::string output;
};

// Runs one converter on a pseudo-terminal and answers its prompts in order. Each run has its own
// folder with a copy of the picture, so an OUT.PAS found there comes from this run.
RunResult Converse(const Dialogue& dialogue, std::vector<std::string> env) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "logo.pcx",
                         testsupport::ReadFile(testsupport::SourcePath("testvorn/logo.pcx")));
  PtyOptions options;
  options.args = {testsupport::BinPath(dialogue.program)};
  options.cwd = dir.path();
  options.env = std::move(env);
  options.rows = kRows;
  options.cols = kCols;
  PtySession session(options);
  RunResult result;
  for (const auto& [prompt, answer] : dialogue.answers) {
    // An answer goes out only after its prompt was seen; a failed wait ends the run early instead
    // of sending keys to a program that is not at that prompt.
    if (!session.WaitFor(prompt) || !session.WaitForKeysAtOnce()) {
      result.output = session.Output();
      return result;
    }
    session.Send(answer + "\r");
  }
  result.code = session.Wait();
  result.file = testsupport::ReadFile(dir / "OUT.PAS");
  result.output = session.Output();
  return result;
}

struct DisplayCase {
  const Dialogue* dialogue;
  Shown shown;
  const char* name;
};
// Names the case in test output.
inline void PrintTo(const DisplayCase& c, std::ostream* os) {
  *os << c.name;
}

class ConverterDisplay : public testing::TestWithParam<DisplayCase> {};

// The run without a display is the reference: its file must not be empty, or two empty files would
// compare equal. Nowhere therefore needs no case of its own.
TEST_P(ConverterDisplay, WritesTheSameFile) {
  const DisplayCase& c = GetParam();
  const RunResult headless = Converse(*c.dialogue, {});
  ASSERT_EQ(headless.code, 0) << headless.output;
  ASSERT_FALSE(headless.file.empty());
  EXPECT_EQ(headless.output.find(testsupport::XtermSequences().enter), std::string::npos);

  std::vector<std::string> env;
#ifdef VGAPAS_WINDOW_TESTS
  // Declared outside the branch so that the desktop lives until the second run is over.
  std::unique_ptr<testsupport::VirtualDesktop> desktop;
#endif
  if (c.shown == Shown::Terminal) {
    env = {"TERM=xterm-256color"};
  } else {
#ifdef VGAPAS_WINDOW_TESTS
    desktop = std::make_unique<testsupport::VirtualDesktop>();
    if (!desktop->ok()) GTEST_SKIP() << desktop->why();
    env = {"DISPLAY=" + desktop->display(),
           "LSAN_OPTIONS=print_suppressions=0:suppressions=" + std::string(LSAN_SUPPRESSIONS)};
#else
    GTEST_SKIP() << "built without the window";
#endif
  }
  const RunResult shown = Converse(*c.dialogue, env);
  ASSERT_EQ(shown.code, 0) << shown.output;
  EXPECT_EQ(shown.file, headless.file);
  if (c.shown == Shown::Terminal) {
    // The picture came and went before the success message.
    const size_t enter = shown.output.find(testsupport::XtermSequences().enter);
    const size_t leave = shown.output.find(testsupport::XtermSequences().leave);
    ASSERT_NE(enter, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, leave);
    // The search starts at the leave sequence, so a message written while the picture was still up
    // does not count.
    EXPECT_NE(shown.output.find("Succesfully", leave), std::string::npos) << shown.output;
  }
}

// The cases point at the constants above, which live as long as the program. Their names become
// part of the test names, so they must be unique and hold no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Programs, ConverterDisplay,
    testing::Values(DisplayCase{&kBrakto, Shown::Terminal, "BraktoOnTheTerminal"},
                    DisplayCase{&kBrakto, Shown::Window, "BraktoInAWindow"},
                    DisplayCase{&kTrimbel, Shown::Terminal, "TrimbelOnTheTerminal"},
                    DisplayCase{&kTrimbel, Shown::Window, "TrimbelInAWindow"}),
    [](const testing::TestParamInfo<DisplayCase>& item) { return std::string(item.param.name); });

// The picture on the terminal takes the alternate screen, so the person's screen keeps what they
// did: after the run the normal screen shows the banner, every prompt with its answer, the size
// line, and the success line below them, nothing wiped.
TEST(ConverterDisplayDialogue, StaysOnTheScreenAfterThePicture) {
  const RunResult run = Converse(kBrakto, {"TERM=xterm-256color"});
  ASSERT_EQ(run.code, 0) << run.output;
  ASSERT_NE(run.output.find(testsupport::XtermSequences().enter), std::string::npos)
      << "the picture shown";
  testsupport::TermModel model(kCols, kRows);
  model.Feed(run.output);
  // At reads the screen in use, so the rows below are the normal screen's only once the alternate
  // screen was left.
  ASSERT_FALSE(model.alternate());
  std::vector<std::string> rows;
  for (int row = 0; row < kRows; ++row) {
    std::string text;
    for (int col = 0; col < kCols; ++col) {
      const std::string& glyph = model.At(col, row).glyph;
      text += glyph.empty() ? " " : glyph;
    }
    // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  std::vector<std::string> expected = {
      "", "Brakto v1.0 Written for the VGA picture toolkit - Only VGA Lowres 320x200!", ""};
  for (size_t i = 0; i < kBrakto.answers.size(); ++i) {
    // A blank line is expected before the first coordinate, answer 3.
    if (i == 3) expected.push_back("");
    expected.push_back(kBrakto.answers[i].first + kBrakto.answers[i].second);
  }
  for (const char* line :
       {"", "Picture size:..........: 11124 bytes", "", "Succesfully converted!", ""}) {
    expected.push_back(line);
  }
  // Three opening lines, seven answers with one blank line between them and five closing lines
  // make 16; the other 9 rows are filled with empty strings, so anything drawn there fails the
  // comparison.
  expected.resize(kRows);
  EXPECT_EQ(rows, expected);
}

}  // namespace
