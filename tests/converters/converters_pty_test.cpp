// The real programs, end to end through a pseudo-terminal as a person at a terminal runs them:
// generated files compared byte for byte with the expected files kept beside their inputs in data/,
// the exit codes with their messages, and the terminal left as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::Answer;
using convtest::DataPath;
using convtest::kBraktoPrompts;
using convtest::kTrimbelPrompts;
using convtest::WaitAfter;
using testsupport::BinPath;
using testsupport::ListDir;
using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

std::vector<std::string> AnswersOf(const std::string& path) {
  std::vector<std::string> answers;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) answers.push_back(line);
  return answers;
}

// The line discipline as a terminal has it between programs: lines and echo on.
void ExpectTerminalRestored(const PtySession& session) {
  struct termios t = {};
  ASSERT_EQ(tcgetattr(session.master(), &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON) << "canonical input back";
  EXPECT_TRUE(t.c_lflag & ECHO) << "echo back";
  EXPECT_TRUE(t.c_lflag & ISIG) << "signal keys back";
}

PtyOptions Options(const std::string& program, const TempDir& dir) {
  PtyOptions options;
  options.args = {BinPath(program)};
  options.cwd = dir.path();
  return options;
}

// ---- Complete runs against the expected files ---------------------------------------------------

struct FixtureRun {
  const char* program;
  const char* picture;  // data/<picture>
  const char* name;     // data/<name>.answers and data/<name>.pas
};
void PrintTo(const FixtureRun& c, std::ostream* os) {
  *os << c.program << " " << c.name;
}

class ConverterRun : public ::testing::TestWithParam<FixtureRun> {};

TEST_P(ConverterRun, WritesTheExpectedFile) {
  const auto& c = GetParam();
  TempDir dir;
  WriteFile(dir / c.picture, ReadFile(DataPath(c.picture)));
  const auto answers = AnswersOf(DataPath(std::string(c.name) + ".answers"));
  const bool brakto = std::string(c.program) == "brakto";
  PtySession session(Options(c.program, dir));
  Answer(session, brakto ? kBraktoPrompts : kTrimbelPrompts, answers);
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_NE(session.Output().find("Succesfully converted!"), std::string::npos);
  const std::string written = ReadFile(dir / answers[1]);
  EXPECT_EQ(written, ReadFile(DataPath(std::string(c.name) + ".pas")))
      << "differs from data/" << c.name << ".pas";
  ExpectTerminalRestored(session);
  EXPECT_EQ(ListDir(dir.path()).size(), 2u) << "the picture and the generated file, nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConverterRun,
    ::testing::Values(FixtureRun{"brakto", "picture.pcx", "picture.rect-100-50-110-60"},
                      FixtureRun{"brakto", "picture.pcx", "picture.rect-300-190-319-199"},
                      FixtureRun{"trimbel", "palette.pcx", "palette.trimbel"}),
    [](const auto& item) {
      std::string name = item.param.name;
      for (auto& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return std::string(item.param.program) + "_" + name;
    });

// The README's sample answers: the dialogue shows the README's own block, then the success line
// below it, and the file holds the demo's committed values.
TEST(ConverterPty, ReadmeSampleDialogue) {
  const std::string readme = ReadFile(testsupport::SourcePath("README.md"));
  const size_t start = readme.find("Pcx Filename...........: ");
  const size_t end = readme.find(" bytes\n", start);
  ASSERT_NE(end, std::string::npos) << "the README's sample block";
  const std::string block = readme.substr(start, end + 6 - start);
  std::vector<std::string> answers;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos && line.rfind("Picture size", 0) != 0) {
      answers.push_back(line.substr(colon + 2));
    }
  }
  ASSERT_EQ(answers.size(), 7u);

  TempDir dir;
  mkdir((dir / "testvorn").c_str(), 0755);
  WriteFile(dir / answers[0], ReadFile(testsupport::SourcePath("testvorn/logo.pcx")));
  PtySession session(Options("brakto", dir));
  Answer(session, kBraktoPrompts, answers);
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  std::string shown = session.Output();
  std::erase(shown, '\r');
  const size_t at = shown.find(block);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(
      shown.find("Brakto v1.0 Written for the VGA picture toolkit - Only VGA Lowres 320x200!\n\n"),
      shown.find("Brakto v1.0"))
      << "the banner before the answers";
  EXPECT_LT(shown.find("Brakto v1.0"), at);
  EXPECT_NE(shown.find("Succesfully converted!\n", at + block.size()), std::string::npos);
  EXPECT_EQ(convtest::DataBlock(ReadFile(dir / answers[1])).values,
            convtest::DataBlock(ReadFile(testsupport::SourcePath("testvorn/LOGO.PAS"))).values);
  ExpectTerminalRestored(session);
}

// Answers typed ahead in one burst, with keys beyond the last of them, show the very bytes that the
// same answers given one at a time show: every prompt, echo and line in its place, and all of them
// before the picture takes the screen. A colour terminal, so that the picture screen is entered.
TEST(ConverterPty, AnswersTypedAheadShowTheSameDialogue) {
  const std::vector<std::string> answers = {"picture.pcx", "out.pas", "Picture", "100",
                                            "50",          "110",     "60"};
  std::string shown[2];
  for (int burst = 0; burst < 2; ++burst) {
    SCOPED_TRACE(burst != 0 ? "typed ahead" : "one at a time");
    TempDir dir;
    WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
    PtyOptions options = Options("brakto", dir);
    options.env = {"TERM=xterm-256color"};
    PtySession session(options);
    if (burst != 0) {
      size_t seen = 0;
      ASSERT_TRUE(WaitAfter(session, kBraktoPrompts[0], seen)) << session.Output();
      ASSERT_TRUE(session.WaitForKeysAtOnce());
      std::string keys;
      for (const std::string& answer : answers) keys += answer + "\r";
      session.Send(keys + "zz");
    } else {
      Answer(session, kBraktoPrompts, answers);
    }
    ASSERT_EQ(session.Wait(), 0) << session.Output();
    EXPECT_EQ(ReadFile(dir / "out.pas"), ReadFile(DataPath("picture.rect-100-50-110-60.pas")));
    shown[burst] = session.Output();
  }
  EXPECT_EQ(shown[1], shown[0]);
  const size_t size_line = shown[1].find("Picture size");
  ASSERT_NE(size_line, std::string::npos);
  EXPECT_LT(size_line, shown[1].find("\x1b[?1049h")) << "the text before the picture screen";
}

// With every answer given nothing is asked and nothing shown, even at a colour terminal; --show
// shows the picture there all the same.
TEST(ConverterPty, QuietUnlessShown) {
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "--show" : "quiet");
    TempDir dir;
    WriteFile(dir / "palette.pcx", ReadFile(DataPath("palette.pcx")));
    auto options = Options("trimbel", dir);
    options.args = {BinPath("trimbel"), "-o", "palette.pas", "-n", "LogoPalette", "palette.pcx"};
    if (show) options.args.push_back("--show");
    options.env = {"TERM=xterm-256color"};
    PtySession session(options);
    ASSERT_EQ(session.Wait(), 0) << session.Output();
    if (show) {
      EXPECT_NE(session.Output().find("\x1b[?1049h"), std::string::npos) << "the picture screen";
      EXPECT_EQ(session.Output().find("Pcx Filename"), std::string::npos);
    } else {
      EXPECT_EQ(session.Output(), "") << "nothing on the terminal";
    }
    EXPECT_EQ(ReadFile(dir / "palette.pas"), ReadFile(DataPath("palette.trimbel.pas")));
    ExpectTerminalRestored(session);
  }
}

// An empty Pascal file name: the generated text on the standard output, the dialogue on the
// terminal.
TEST(ConverterPty, EmptyPascalNameGoesToStandardOutput) {
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  auto answers = AnswersOf(DataPath("picture.rect-100-50-110-60.answers"));
  answers[1] = "";
  auto options = Options("brakto", dir);
  options.stdout_file = dir / "stdout.txt";
  PtySession session(options);
  Answer(session, kBraktoPrompts, answers);
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  EXPECT_EQ(ReadFile(dir / "stdout.txt"), ReadFile(DataPath("picture.rect-100-50-110-60.pas")));
  EXPECT_EQ(session.Output().find("Db "), std::string::npos);
  ExpectTerminalRestored(session);
}

// An empty Pascal file name with the standard output a pipe that nobody reads any more (as in
// `brakto | head -1` once head is done): a write that fails, reported with exit code 2, not a
// death by signal that leaves the terminal as the run had it.
TEST(ConverterPty, StandardOutputClosedIsAFailedWrite) {
  struct Case {
    const char* program;
    const char* picture;
    const char* answers;
    const std::vector<std::string>* prompts;
  };
  const Case cases[] = {
      {"brakto", "picture.pcx", "picture.rect-100-50-110-60.answers", &kBraktoPrompts},
      {"trimbel", "palette.pcx", "palette.trimbel.answers", &kTrimbelPrompts}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    WriteFile(dir / c.picture, ReadFile(DataPath(c.picture)));
    auto answers = AnswersOf(DataPath(c.answers));
    answers[1] = "";
    PtyOptions options = Options(c.program, dir);
    // The pipe's only reading end is closed before the program starts, so no reader can still be
    // there when the file is written; SIGPIPE at its default action, as a shell leaves it.
    options.args = {"/usr/bin/python3", "-c",
                    "import os, signal, sys\n"
                    "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n"
                    "r, w = os.pipe()\n"
                    "os.close(r)\n"
                    "os.dup2(w, 1)\n"
                    "os.execv(sys.argv[1], sys.argv[1:])\n",
                    BinPath(c.program)};
    PtySession session(options);
    Answer(session, *c.prompts, answers);
    EXPECT_EQ(session.Wait(), 2) << session.Output();
    EXPECT_NE(session.Output().find("The standard output cannot be written: Broken pipe."),
              std::string::npos)
        << session.Output();
    EXPECT_EQ(session.Output().find("Succesfully"), std::string::npos);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{c.picture});
    ExpectTerminalRestored(session);
  }
}

// ---- Exit codes 1, 2 and 255 --------------------------------------------------------------------

struct Ending {
  const char* name;
  const char* program;
  std::vector<std::string> answers;  // the last one is sent without Enter when it ends in Ctrl-C
  int code;
  const char* message;
};
void PrintTo(const Ending& c, std::ostream* os) {
  *os << c.name;
}

class ConverterEnds : public ::testing::TestWithParam<Ending> {};

TEST_P(ConverterEnds, WithItsCodeAndMessage) {
  const auto& c = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "out.pas", "old\r\n");
  WriteFile(dir / "short.pcx", ReadFile(DataPath("picture.pcx")).substr(0, 700));
  const auto before = ListDir(dir.path());
  const bool brakto = std::string(c.program) == "brakto";
  PtySession session(Options(c.program, dir));
  auto answers = c.answers;
  std::string last;
  if (!answers.empty() && answers.back().find('\x03') != std::string::npos) {
    last = answers.back();
    answers.pop_back();
  }
  Answer(session, brakto ? kBraktoPrompts : kTrimbelPrompts, answers);
  if (!last.empty()) {
    ASSERT_TRUE(session.WaitFor((brakto ? kBraktoPrompts : kTrimbelPrompts)[answers.size()]));
    ASSERT_TRUE(session.WaitForKeysAtOnce());
    session.Send(last);
  }
  EXPECT_EQ(session.Wait(), c.code) << session.Output();
  EXPECT_NE(session.Output().find(c.message), std::string::npos) << session.Output();
  EXPECT_EQ(session.Output().find("Succesfully"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "out.pas"), "old\r\n");
  EXPECT_EQ(ListDir(dir.path()), before);
  ExpectTerminalRestored(session);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterEnds,
    ::testing::Values(
        Ending{"SizeRefused",
               "brakto",
               {"picture.pcx", "out.pas", "P", "0", "0", "120", "199"},
               1,
               "Sorry, but you can't continue here..."},
        Ending{"BreakBrakto", "brakto", {"picture.pcx", "out.pas", "P", "1", "2\x03"}, 255, "2^C"},
        Ending{"BreakTrimbel", "trimbel", {"picture.pcx", "out\x03"}, 255, "out^C"}),
    [](const auto& item) { return std::string(item.param.name); });

// ---- Wrong answers: the message, then the same question again
// ------------------------------------

struct WrongAnswer {
  const char* name;
  const char* program;
  size_t index;  // the answer given wrong first, then right
  const char* wrong;
  const char* message;  // the line between the two questions
};
void PrintTo(const WrongAnswer& c, std::ostream* os) {
  *os << c.name;
}

class ConverterAsksAgain : public ::testing::TestWithParam<WrongAnswer> {};

TEST_P(ConverterAsksAgain, WithOneLineAndTheSamePrompt) {
  const auto& c = GetParam();
  TempDir dir;
  const bool brakto = std::string(c.program) == "brakto";
  const char* picture = brakto ? "picture.pcx" : "palette.pcx";
  WriteFile(dir / picture, ReadFile(DataPath(picture)));
  WriteFile(dir / "short.pcx", ReadFile(DataPath("picture.pcx")).substr(0, 700));
  auto answers = AnswersOf(
      DataPath(brakto ? "picture.rect-100-50-110-60.answers" : "palette.trimbel.answers"));
  auto prompts = brakto ? kBraktoPrompts : kTrimbelPrompts;
  answers.insert(answers.begin() + static_cast<long>(c.index), c.wrong);
  prompts.insert(prompts.begin() + static_cast<long>(c.index), prompts[c.index]);
  PtySession session(Options(c.program, dir));
  Answer(session, prompts, answers);
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  const std::string& prompt = prompts[c.index];
  // Line ends as the terminal shows them, whatever carriage returns the line discipline adds.
  std::string shown = session.Output();
  std::erase(shown, '\r');
  const std::string expected = prompt + c.wrong + "\n" + c.message + "\n" + prompt;
  EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(dir / answers.at(1 + (c.index <= 1 ? 1 : 0))),
            ReadFile(DataPath(brakto ? "picture.rect-100-50-110-60.pas" : "palette.trimbel.pas")));
  ExpectTerminalRestored(session);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterAsksAgain,
    ::testing::Values(
        WrongAnswer{"PictureMissing", "brakto", 0, "gone.pcx",
                    "The picture file \"gone.pcx\" cannot be opened: No such file or directory."},
        WrongAnswer{"NoPalette", "trimbel", 0, "short.pcx",
                    "The picture file \"short.pcx\" holds no 256-colour palette."},
        WrongAnswer{"OutputIsThePicture", "trimbel", 1, "./palette.pcx",
                    "The Pascal file \"./palette.pcx\" is the picture file itself."},
        WrongAnswer{"OutputFolderMissing", "brakto", 1, "no/out.pas",
                    "The Pascal file \"no/out.pas\" cannot be created: No such file or directory."},
        WrongAnswer{"ReservedName", "trimbel", 2, "Begin",
                    "\"Begin\" is no procedure name: it is a reserved word of Pascal."},
        WrongAnswer{"X2OutsideThePicture", "brakto", 5, "400",
                    "400 is refused: X2 must lie in 100..319."}),
    [](const auto& item) { return std::string(item.param.name); });

// A palette of --palette with entries equal at 6 bits (the test palette's 4 and 5, 8 and 9 ...):
// the warning is one line in the dialogue, once, although the picture is asked again; the file is
// written all the same.
TEST(ConverterPty, CollisionWarningOnceInTheDialogue) {
  TempDir dir;
  WriteFile(dir / "palette.pcx", ReadFile(DataPath("palette.pcx")));
  PtyOptions options = Options("trimbel", dir);
  options.args.insert(options.args.end(), {"--palette", "palette.pcx"});
  PtySession session(options);
  std::vector<std::string> prompts = kTrimbelPrompts;
  prompts.insert(prompts.begin(), prompts[0]);
  Answer(session, prompts, {"gone.pcx", "palette.pcx", "out.pas", "LogoPalette"});
  ASSERT_EQ(session.Wait(), 0) << session.Output();
  std::string shown = session.Output();
  std::erase(shown, '\r');
  const std::string warning =
      "palette.pcx: warning: has entries equal at 6 bits: 4 and 5, 8 and 9, ";
  const size_t at = shown.find(warning);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown.find(warning, at + 1), std::string::npos) << "told twice:\n" << shown;
  EXPECT_NE(shown.find("; the lower index is taken for both\n", at), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "out.pas"), ReadFile(DataPath("palette.trimbel.pas")));
}

// SIGTERM while a line is being read: the run ends by the signal, the terminal as it was.
TEST(ConverterPty, TerminatedWhileReading) {
  TempDir dir;
  PtySession session(Options("trimbel", dir));
  ASSERT_TRUE(session.WaitFor("Pcx Filename...........: "));
  ASSERT_TRUE(session.WaitForKeysAtOnce());
  session.Send("half");
  ASSERT_TRUE(session.WaitFor("half"));
  kill(session.pid(), SIGTERM);
  EXPECT_EQ(session.Wait(), 128 + SIGTERM);
  ExpectTerminalRestored(session);
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

// A terminal on the standard input that is not the program's own (no controlling terminal):
// there is no console to open, and the reason goes to the standard error, code 2.
TEST(ConverterPty, NoTerminal) {
  for (const char* program : {"brakto", "trimbel"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    testsupport::ProgramStart start;
    start.args = {BinPath(program)};
    start.cwd = dir.path();
    // Opened without becoming the controlling terminal of the program's new session.
    start.files = {{ttyname(slave), 0, O_RDWR | O_NOCTTY},
                   {dir / "err", 2, O_WRONLY | O_CREAT | O_TRUNC}};
    const pid_t pid = testsupport::Spawn(start, [] { setsid(); });
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(slave);
    close(master);
    EXPECT_EQ(testsupport::ExitCodeOf(status), 2);
    const std::string err = ReadFile(dir / "err");
    EXPECT_EQ(
        err.rfind(
            std::string(program) + ": the console (the controlling terminal) cannot be opened", 0),
        0u)
        << err;
  }
}

// ---- The expected files, checked against a decoder of our own making nowhere near ---------------

// ImageMagick decodes the fixture picture to colours; the trailer's palette maps them back to
// colour indices. The expected file's values must be the rectangle's indices, row after row.
TEST(ConverterFixtures, ExpectedPictureFilesAgreeWithImageMagick) {
  if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string pcx = ReadFile(DataPath("picture.pcx"));
  ASSERT_GT(pcx.size(), 769u);
  ASSERT_EQ(pcx[pcx.size() - 769], 12);
  std::map<std::array<uint8_t, 3>, int> index_of;
  for (int i = 0; i < 256; ++i) {
    std::array<uint8_t, 3> rgb;
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<uint8_t>(pcx[pcx.size() - 768 + i * 3 + k]);
    index_of[rgb] = i;
  }
  ASSERT_EQ(index_of.size(), 256u) << "the palette's colours must differ for the mapping";
  const std::string command = "/usr/bin/convert '" + DataPath("picture.pcx") + "' -depth 8 rgb:-";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string rgb;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) rgb.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(rgb.size(), 320u * 200u * 3u);

  for (const auto& [name, r] : std::vector<std::pair<std::string, std::array<int, 4>>>{
           {"picture.rect-100-50-110-60", {100, 50, 110, 60}},
           {"picture.rect-300-190-319-199", {300, 190, 319, 199}}}) {
    SCOPED_TRACE(name);
    std::vector<int> expected;
    for (int y = r[1]; y <= r[3]; ++y) {
      for (int x = r[0]; x <= r[2]; ++x) {
        const size_t at = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 3;
        expected.push_back(
            index_of.at({static_cast<uint8_t>(rgb[at]), static_cast<uint8_t>(rgb[at + 1]),
                         static_cast<uint8_t>(rgb[at + 2])}));
      }
    }
    EXPECT_EQ(convtest::DataBlock(ReadFile(DataPath(name + ".pas"))).values, expected);
  }
}

// The palette file holds the trailer's values shifted right by two, entry 0 to 255.
TEST(ConverterFixtures, ExpectedPaletteFileIsTheTrailerInSixBits) {
  const std::string pcx = ReadFile(DataPath("palette.pcx"));
  ASSERT_EQ(pcx[pcx.size() - 769], 12);
  std::vector<int> expected;
  for (size_t i = pcx.size() - 768; i < pcx.size(); ++i)
    expected.push_back(static_cast<uint8_t>(pcx[i]) >> 2);
  ASSERT_EQ(std::vector<int>(expected.end() - 3, expected.end()), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(convtest::DataBlock(ReadFile(DataPath("palette.trimbel.pas"))).values, expected);
}

}  // namespace
