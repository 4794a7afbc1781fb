// A run that lacks answers where nobody can give them: with no terminal on the standard input
// the dialogue does not open; the run ends at once with exit code 2 and one line naming every
// option that is missing. Each case runs the real program through a shell, as a script or a build
// starts it: without any terminal, or at a terminal with the standard input taken from elsewhere.
// Under `make -j4` at a terminal, of four rules that lack a name only the one job that has the
// terminal as its standard input asks, and one Ctrl-C ends make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ListDir;
using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* kOld = "old\r\n";

struct MissingCase {
  const char* name;
  bool terminal;        // run at a terminal (a pseudo-terminal), else with none at all
  const char* command;  // for sh -c, with $P the program
  const char* program;
  const char* err;  // the standard error, whole
};
void PrintTo(const MissingCase& c, std::ostream* os) {
  *os << c.name << ": " << c.command;
}

constexpr const char* kNoTerminal = " (no terminal on the standard input to ask)\n";

class MissingAnswers : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingAnswers, EndAtOnceNamingEveryOne) {
  const auto& c = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "answers.txt", "Logo\n57\n50\n262\n103\n");
  WriteFile(dir / "out.pas", kOld);
  const auto before = ListDir(dir.path());
  const std::vector<std::string> args = {"/bin/sh", "-c", c.command, "sh"};
  const std::vector<std::string> env = {std::string("P=") + BinPath(c.program)};

  int code = -1;
  std::string err;
  if (c.terminal) {
    PtyOptions options;
    options.args = args;
    options.cwd = dir.path();
    options.env = env;
    PtySession session(options);
    code = session.Wait();
    // The terminal shows the line and nothing else: no banner, no question.
    err = session.Output();
    std::erase(err, '\r');
    struct termios t = {};
    ASSERT_EQ(tcgetattr(session.master(), &t), 0);
    EXPECT_TRUE((t.c_lflag & ICANON) && (t.c_lflag & ECHO)) << "the terminal as it was";
  } else {
    const auto run = RunWithoutTerminal(args, dir.path(), env);
    code = run.code;
    err = run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(code, 2);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(ReadFile(dir / "out.pas"), kOld);
  EXPECT_EQ(ListDir(dir.path()), before) << "no file made";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingAnswers,
    testing::Values(
        MissingCase{"NoTerminalNameAndRectangle", false, "exec \"$P\" -o - picture.pcx </dev/null",
                    "brakto",
                    "brakto: missing -n NAME and -r X1,Y1,X2,Y2 (no terminal on the standard input "
                    "to ask)\n"},
        MissingCase{"NoTerminalEverything", false, "exec \"$P\" </dev/null", "brakto",
                    "brakto: missing PICTURE, -o FILE, -n NAME and -r X1,Y1,X2,Y2 (no terminal "
                    "on the standard input to ask)\n"},
        MissingCase{"NoTerminalOnlyThePascalFile", false,
                    "exec \"$P\" -n Palette picture.pcx </dev/null", "trimbel",
                    "trimbel: missing -o FILE (no terminal on the standard input to ask)\n"},
        MissingCase{"NoTerminalAnswersPiped", false, "cat answers.txt | \"$P\" -o - picture.pcx",
                    "brakto",
                    "brakto: missing -n NAME and -r X1,Y1,X2,Y2 (no terminal on the standard input "
                    "to ask; answers are read from the terminal, not from a pipe)\n"},
        MissingCase{"NoTerminalAnswersFromAFile", false,
                    "exec \"$P\" -o - picture.pcx <answers.txt", "brakto",
                    "brakto: missing -n NAME and -r X1,Y1,X2,Y2 (no terminal on the standard input "
                    "to ask; answers are read from the terminal, not from a file)\n"},
        MissingCase{"NoTerminalPictureOnTheStandardInput", false,
                    "exec \"$P\" -o - -r 1,1,2,2 - <picture.pcx", "brakto",
                    "brakto: missing -n NAME (no terminal on the standard input to ask)\n"},
        MissingCase{"TerminalStandardInputNull", true,
                    "exec \"$P\" -o - -r 1,1,2,2 picture.pcx </dev/null", "brakto",
                    "brakto: missing -n NAME (no terminal on the standard input to ask)\n"},
        MissingCase{"TerminalAnswersPiped", true, "cat answers.txt | \"$P\" -o - picture.pcx",
                    "brakto",
                    "brakto: missing -n NAME and -r X1,Y1,X2,Y2 (no terminal on the standard input "
                    "to ask; answers are read from the terminal, not from a pipe)\n"},
        MissingCase{"TerminalAnswersFromAFile", true, "exec \"$P\" picture.pcx <answers.txt",
                    "trimbel",
                    "trimbel: missing -o FILE and -n NAME (no terminal on the standard input to "
                    "ask; answers are read from the terminal, not from a file)\n"}),
    [](const testing::TestParamInfo<MissingCase>& p) { return std::string(p.param.name); });

// The README's Makefile with the brakto rule's rectangle taken out, for four targets at once (the
// name comes from each target's own name).
std::string FourRulesWithoutARectangle() {
  const std::string readme = ReadFile(SourcePath("README.md"));
  const auto start = readme.find("```make\n") + 8;
  std::string makefile = readme.substr(start, readme.find("```", start) - start);
  const auto rule = makefile.find("LOGO.PAS: logo.pcx\n");
  const auto rule_end = makefile.find("\n\n", rule);
  EXPECT_TRUE(rule != std::string::npos && rule_end != std::string::npos) << makefile;
  std::string recipe = makefile.substr(rule + 19, rule_end + 1 - rule - 19);
  const auto rectangle = recipe.find(" -r 57,50,262,103");
  EXPECT_NE(rectangle, std::string::npos) << recipe;
  recipe.erase(rectangle, 17);
  for (const char* target : {"A.PAS", "B.PAS", "C.PAS", "D.PAS"}) {
    makefile.append("\n").append(target).append(": logo.pcx\n").append(recipe);
  }
  return makefile;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(MissingAnswersUnderMake, OneDialogueAtMostAndOneCtrlCEndsMake) {
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  WriteFile(dir / "Makefile", FourRulesWithoutARectangle());
  PtyOptions options;
  options.args = {MAKE, "-j4", "BRAKTO=" + BinPath("brakto"), "A.PAS", "B.PAS", "C.PAS", "D.PAS"};
  options.cwd = dir.path();
  PtySession make(options);
  // Either a dialogue asks for the rectangle, or (no job had the terminal) make ends by itself.
  const std::string prompt = "X1 Coord (left)........: ";
  const std::string missing =
      "brakto: missing -r X1,Y1,X2,Y2 (no terminal on the standard input to ask)";
  const std::string started = "brakto -o ";  // make's echo of a recipe it starts
  if (make.WaitFor(prompt)) {
    ASSERT_TRUE(make.WaitForKeysAtOnce()) << make.Output();
    // The other jobs make has started end by themselves meanwhile (after the first failure it
    // starts no more); then the one Ctrl-C.
    EXPECT_TRUE(testsupport::Eventually([&] {
      make.ReadFor(std::chrono::milliseconds(5));
      const size_t jobs = Count(make.Output(), started);
      return jobs >= 2 && Count(make.Output(), missing) + 1 >= jobs;
    })) << make.Output();
    make.Send("\x03");
  }
  const int code = make.Wait();
  const std::string shown = make.Output();
  EXPECT_EQ(code, 2) << shown;
  EXPECT_LE(Count(shown, "Brakto v1.0"), 1u) << shown;
  EXPECT_LE(Count(shown, prompt), 1u) << shown;
  const size_t dialogues = Count(shown, prompt);
  // Two jobs at least ran at once: the first waits for its answer while make starts more.
  EXPECT_GE(Count(shown, started), 2u) << shown;
  EXPECT_EQ(Count(shown, missing), Count(shown, started) - dialogues) << shown;
  for (const char* target : {"A.PAS", "B.PAS", "C.PAS", "D.PAS"}) {
    EXPECT_FALSE(testsupport::FileExists(dir / target)) << target;
  }
}

// --pick where nothing can show the picture: no display server, and no terminal or one without a
// picture screen (TERM=dumb). Refused at once, with exit code 2, nothing asked and nothing
// written.
struct NothingToShowOn {
  const char* name;
  bool terminal;
  const char* command;  // for sh -c, with $P the program
  const char* shown;    // the line told, on the standard error or the console
};

void PrintTo(const NothingToShowOn& c, std::ostream* os) {
  *os << c.name;
}

class PickWithNoDisplay : public testing::TestWithParam<NothingToShowOn> {};

TEST_P(PickWithNoDisplay, IsRefusedClearly) {
  const NothingToShowOn& c = GetParam();
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  const std::vector<std::string> args = {"/bin/sh", "-c", c.command, "sh"};
  const std::vector<std::string> env = {std::string("P=") + BinPath("brakto")};
  int code = -1;
  std::string told;
  if (c.terminal) {
    PtyOptions options;
    options.args = args;
    options.cwd = dir.path();
    options.env = env;  // TERM=dumb: no picture screen
    PtySession session(options);
    code = session.Wait();
    told = session.Output();
  } else {
    const auto run = RunWithoutTerminal(args, dir.path(), env);
    code = run.code;
    told = run.err;
  }
  EXPECT_EQ(code, 2) << told;
  EXPECT_NE(told.find(c.shown), std::string::npos) << told;
  EXPECT_EQ(told.find("Pcx Filename"), std::string::npos) << "nothing asked";
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"logo.pcx"}) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PickWithNoDisplay,
    testing::Values(NothingToShowOn{"NoTerminalAtAll", false,
                                    "exec \"$P\" --pick -o LOGO.PAS -n Logo logo.pcx < /dev/null",
                                    "brakto: --pick has no window or terminal"},
                    NothingToShowOn{"DumbTerminal", true,
                                    "exec \"$P\" --pick -o LOGO.PAS -n Logo logo.pcx",
                                    "brakto: --pick has no window or terminal"},
                    NothingToShowOn{"DumbTerminalsDialogue", true, "exec \"$P\" --pick",
                                    "brakto: --pick has no window or terminal"}),
    [](const testing::TestParamInfo<NothingToShowOn>& item) {
      return std::string(item.param.name);
    });

}  // namespace
