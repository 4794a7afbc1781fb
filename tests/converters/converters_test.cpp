// Both converters run in-process with scripted keys: the dialogue, the size limit and the rectangle
// check, the preview, the generated file, and every failure with its message and exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "brakto/brakto.h"
#include "converters/conversion.h"
#include "converters/frontend.h"
#include "platform/console.h"
#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "platform/text_file.h"
#include "tests/converters/converter_fixture.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"
#include "trimbel/trimbel.h"
#include "vgaunit/vgaunit.h"

namespace {

using convtest::DataBlock;
using convtest::Lines;
using convtest::Pixel;
using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The code stays -1 until a run has returned, and AsOrdinaryUser also uses it for a child that did
// not exit normally, so it cannot be mistaken for the codes 0, 1, 2 and 255 that the tests expect.
struct Outcome {
  int code = -1;
  std::string console;  // everything the dialogue wrote
};

// Each answer is ended by the carriage return of the Enter key, so an empty answer is a lone "\r":
// {"a", ""} becomes "a\r\r". A script that must break off in the middle of an answer has to be
// spelt out by hand, since this would press Enter after it.
std::string Keys(const std::vector<std::string>& answers) {
  std::string keys;
  for (const auto& a : answers) keys += a + "\r";
  return keys;
}

const converters::Converter& Of(bool trimbel) {
  if (trimbel) return trimbel::kConverter;
  return brakto::kConverter;
}

// A fresh run of a converter, as a fresh process would have it.
Outcome RunConverter(const converters::Converter& converter, const std::string& keys,
                     bool log_ports = false) {
  platform::StartFreshRun();
  platform::TheMachine().port_log.enabled = log_ports;
  converters::StartConversion(converter);
  platform::console::OpenScripted(keys);
  Outcome outcome;
  converters::Run run(converter.tool());
  outcome.code = platform::RunProgram(converter.tool().name,
                                      [&] { converters::RunConversion(converter, run); });
  platform::console::Close();
  outcome.console = platform::console::TakeOutput();
  return outcome;
}

// The answers follow the order of the questions: picture, Pascal file, procedure name, then X1,
// Y1, X2 and Y2. A refused answer is asked again and uses up the next one in the list, so a test
// with a wrong answer must put the right one behind it.
Outcome Brakto(const std::vector<std::string>& answers) {
  return RunConverter(brakto::kConverter, Keys(answers));
}
// Only three questions are asked here: picture, Pascal file and procedure name. The port log is
// off unless a test wants to look at the colour table accesses.
Outcome Trimbel(const std::vector<std::string>& answers, bool log_ports = false) {
  return RunConverter(trimbel::kConverter, Keys(answers), log_ports);
}

// A quiet run, every answer given as the command line gives them: no console is opened. The
// outcome's text is what the run wrote to the standard error.
Outcome Quiet(bool trimbel, const std::string& pcx, const std::string& pas, const std::string& proc,
              const std::string& rect = "0,0,9,9", void (*prepare_machine)() = nullptr,
              const std::vector<std::string>& options = {}) {
  platform::StartFreshRun();
  if (prepare_machine != nullptr) prepare_machine();
  std::vector<std::string> args = {trimbel ? "trimbel" : "brakto", "-o", pas, "-n", proc};
  if (!trimbel) args.insert(args.end(), {"-r", rect});
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(pcx);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome outcome;
  TempDir err_dir;
  const std::string err = err_dir / "stderr.txt";
  const int saved = dup(STDERR_FILENO);
  const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, STDERR_FILENO);
  close(fd);
  outcome.code = converters::RunConverter(Of(trimbel), static_cast<int>(args.size()), argv.data());
  dup2(saved, STDERR_FILENO);
  close(saved);
  outcome.console = ReadFile(err);
  return outcome;
}

// Put into the output file before a run that must not finish. Finding it unchanged afterwards
// shows that the run neither truncated nor replaced the file.
constexpr const char* kOldText = "the old contents\r\n";

// Gives each test its own folder with a good picture in it. The output path is only a name at
// first: no file stands there unless a test or a converter creates it, so a folder holding
// picture.pcx alone means that nothing was written.
class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    picture = dir / "picture.pcx";
    out = dir / "out.pas";
    convtest::WritePicture(picture);
  }
  // The folder holds exactly these names: no temporary file is left behind.
  void ExpectFolder(const std::vector<std::string>& names) {
    // The comparison is for the whole list, order included, so the callers give the names in
    // alphabetical order. An extra file fails the test just as a missing one does.
    EXPECT_EQ(ListDir(dir.path()), names);
  }

  TempDir dir;
  std::string picture;
  std::string out;
};

// ---- Brakto: rectangles that are converted ------------------------------------------------------

struct Rect {
  // Both corners belong to the rectangle, so its width is x2 - x1 + 1: (100, 50)-(110, 60) is 11
  // by 11, which is 121 pixels and as many output bytes.
  int x1, y1, x2, y2;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Rect.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Rect& c, std::ostream* os) {
  *os << "(" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
}

class BraktoConverts : public ConverterTest, public ::testing::WithParamInterface<Rect> {};

TEST_P(BraktoConverts, RowsFromTheTopEachFromItsLeftColumn) {
  const Rect r = GetParam();
  const auto o = Brakto({picture, out, "Pic", std::to_string(r.x1), std::to_string(r.y1),
                         std::to_string(r.x2), std::to_string(r.y2)});
  // An assertion that stops the test, since the checks below read an output file that a failed run
  // does not leave.
  ASSERT_EQ(o.code, 0) << o.console;
  const int w = r.x2 - r.x1 + 1;
  const int h = r.y2 - r.y1 + 1;
  EXPECT_NE(o.console.find("Picture size:..........: " + std::to_string(w * h) + " bytes\r\n"),
            std::string::npos);
  EXPECT_NE(o.console.find("Succesfully converted!\r\n\r\n"), std::string::npos);
  EXPECT_EQ(platform::TheMachine().mode, 0x03) << "back in text mode";

  const std::string text = ReadFile(out);
  const auto lines = Lines(text);
  // Guards the fixed indexes below, and the subtraction from the size, against a short or empty
  // file.
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[9], "    X size..................: " + std::to_string(w));
  EXPECT_EQ(lines[10], "    Y size..................: " + std::to_string(h));
  EXPECT_EQ(lines[lines.size() - 2], "End;");
  EXPECT_EQ(lines.back(), "End; { Pic }");

  const auto block = DataBlock(text);
  std::vector<int> expected;
  // Row by row from the top, and left to right within a row: this is the order in which the
  // generated procedure must hold the bytes, so the loops may not be swapped.
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) expected.push_back(Pixel(x, y));
  EXPECT_EQ(block.values, expected);
  const size_t n = expected.size();
  // A line holds 28 values and the count is rounded up. For 121 values, (121 + 27) / 28 gives 5
  // lines, and the last holds 121 - 28 * 4 = 9. For 56 values it gives 2 lines, and the last is
  // full with 28 and not empty.
  ASSERT_EQ(block.per_line.size(), (n + 27) / 28);
  EXPECT_EQ(block.per_line.back(), static_cast<int>(n - 28 * (block.per_line.size() - 1)));

  // The preview: the rectangle's rows at their own rows, moved to column 0; colour 0 elsewhere.
  const uint8_t* screen = platform::TheMachine().memory.Segment(platform::kFrameBufferSegment);
  // Differences are counted and checked once, so a wrong preview gives one failure with a number
  // instead of up to 64000 messages.
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Only the columns are moved, so y is compared with the rectangle's own rows but x with its
      // width. For (100, 50)-(110, 60) the screen's pixel (0, 50) must show the picture's (100,
      // 50), and column 11 is already outside.
      const bool inside = y >= r.y1 && y <= r.y2 && x < w;
      const int want = inside ? Pixel(x + r.x1, y) : 0;
      if (screen[y * 320 + x] != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of the preview that differ";
  ExpectFolder({"out.pas", "picture.pcx"});
}

// The two cases of 24000 bytes stand exactly on the limit, as 120 x 200 and as 320 x 75. The
// refused cases further down start one column or one row beyond them, with 24200 and 24320 bytes,
// so together they pin the limit from both sides.
INSTANTIATE_TEST_SUITE_P(Rectangles, BraktoConverts,
                         ::testing::Values(Rect{100, 50, 110, 60},  // 121 values: 4 x 28 + 9
                                           Rect{0, 0, 0, 0},        // one value
                                           Rect{0, 0, 119, 199},    // 24000, the largest
                                           Rect{0, 0, 319, 74},     // 24000 in whole rows
                                           Rect{319, 199, 319, 199},
                                           Rect{200, 120, 227, 121}),  // two full lines
                         [](const ::testing::TestParamInfo<Rect>& case_info) {
                           const Rect& r = case_info.param;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants them unique, so the form that PrintTo writes cannot
                           // be used. A negative coordinate would also break the name.
                           return "From" + std::to_string(r.x1) + "_" + std::to_string(r.y1) +
                                  "To" + std::to_string(r.x2) + "_" + std::to_string(r.y2);
                         });

// ---- Brakto: the size limit ---------------------------------------------

struct Refusal {
  const char* name;
  Rect r;
  // The size is reported even when it is refused, so the user sees by how much the picture is too
  // large.
  const char* size_line;
  const char* message;
};
void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class BraktoRefuses : public ConverterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(BraktoRefuses, BeforeGraphicsWithExitCodeOneAndNoFile) {
  const auto& c = GetParam();
  // All seven answers are given and each is valid by itself. The size is known only after the last
  // of them, so the refusal ends the run and no question is repeated.
  const auto o = Brakto({picture, out, "Pic", std::to_string(c.r.x1), std::to_string(c.r.y1),
                         std::to_string(c.r.x2), std::to_string(c.r.y2)});
  // Exit code 1 belongs to the refused size; files that cannot be read or written end with 2, and
  // a break with 255.
  EXPECT_EQ(o.code, 1) << o.console;
  EXPECT_NE(o.console.find(std::string(c.size_line) + "\r\n"), std::string::npos) << o.console;
  EXPECT_NE(o.console.find(c.message), std::string::npos) << o.console;
  EXPECT_EQ(o.console.find("Succesfully"), std::string::npos);
  EXPECT_EQ(platform::TheMachine().mode, 0x03) << "no graphics";
  ExpectFolder({"picture.pcx"});
}

// The text is looked for as one piece, so its line ends and blank lines count as well as its
// words.
constexpr const char* kSizeRefusal =
    "Your picture is larger than 24k. Pascal doesn't allow statements with sizes\r\n"
    "bigger than 24k. You should split up your picture in several parts...\r\n\r\n"
    "Sorry, but you can't continue here...\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(Rectangles, BraktoRefuses,
                         ::testing::Values(Refusal{"Wide121x200",
                                                   {0, 0, 120, 199},
                                                   "Picture size:..........: 24200 bytes",
                                                   kSizeRefusal},
                                           Refusal{"Whole320x76",
                                                   {0, 0, 319, 75},
                                                   "Picture size:..........: 24320 bytes",
                                                   kSizeRefusal},
                                           Refusal{"WholePicture",
                                                   {0, 0, 319, 199},
                                                   "Picture size:..........: 64000 bytes",
                                                   kSizeRefusal}),
                         [](const auto& item) { return std::string(item.param.name); });

// ---- Answers checked as they are given
// -----------------------------------------------------------

// A wrong answer gets one line naming it and the reason, then the same question again; the right
// answer after it is taken and the run converts. `wrong` may start with "DIR/", the test's folder.
struct WrongAnswer {
  const char* name;
  bool trimbel;
  // Counts from 0 in the order of the questions. It selects both the place where the wrong answer
  // is put in and the prompt that must come twice.
  size_t index;       // which answer is given wrong first
  const char* wrong;  // the wrong answer
  const char* message;
  // Optional: it sets up what makes the answer wrong, such as a folder or a link, and runs after
  // the fixture has written its good picture.
  void (*prepare)(const TempDir& dir) = nullptr;
};
void PrintTo(const WrongAnswer& c, std::ostream* os) {
  *os << c.name;
}

void WritePlanes(const TempDir& dir) {
  testsupport::PcxWriter writer;
  writer.header().Nplanes = 3;
  writer.Lines(960, 200, Pixel).Write(dir / "planes.pcx");
}
// The picture 640 x 480: only its top-left 320 x 200 can be cut.
void WriteLarge(const TempDir& dir) {
  testsupport::PcxWriter writer;
  writer.header().Xmax = 639;
  writer.header().Ymax = 479;
  writer.header().Bytes_per_line_per_plane = 640;
  writer.Lines(640, 480, Pixel).Palette(testsupport::TestPalette()).Write(dir / "picture.pcx");
}
void WriteTwoBitsInTwoPlanes(const TempDir& dir) {
  testsupport::PcxWriter writer;
  writer.header().Bits_per_pixel = 2;
  writer.header().Nplanes = 2;
  writer.header().Bytes_per_line_per_plane = 80;
  writer.Lines(160, 200, Pixel).Write(dir / "mono.pcx");
}
void WriteText(const TempDir& dir) {
  WriteFile(dir / "text.pcx", std::string(2000, 'x'));
}
void WriteShort(const TempDir& dir) {
  WriteFile(dir / "short.pcx", std::string("\x0a\x05\x01\x08", 4));
}
void WriteNoTrailer(const TempDir& dir) {
  testsupport::PcxWriter writer;
  writer.Lines(320, 200, Pixel).Write(dir / "bare.pcx");
}
void MakeFolder(const TempDir& dir) {
  mkdir((dir / "pics").c_str(), 0755);
}
void MakeFifo(const TempDir& dir) {
  mkfifo((dir / "fifo.pcx").c_str(), 0644);
}
void HardLink(const TempDir& dir) {
  ASSERT_EQ(link((dir / "picture.pcx").c_str(), (dir / "again.pcx").c_str()), 0);
}
void SymLink(const TempDir& dir) {
  ASSERT_EQ(symlink("picture.pcx", (dir / "pointer.pcx").c_str()), 0);
}
// A read-only file, as DOS has them: refused also for root, whom the system would let write it.
void ReadOnlyFile(const TempDir& dir) {
  testsupport::WriteFile(dir / "locked.pas", "old");
  chmod((dir / "locked.pas").c_str(), 0444);
}

class AnswerRefused : public ConverterTest, public ::testing::WithParamInterface<WrongAnswer> {};

TEST_P(AnswerRefused, NamedWithItsReasonAndAskedAgain) {
  const auto& c = GetParam();
  if (c.prepare != nullptr) c.prepare(dir);
  const auto before = ListDir(dir.path());
  // A complete set of good answers. With the wrong one put in front of its right counterpart, the
  // dialogue must still come out even and the run must succeed.
  std::vector<std::string> answers = {picture, out, "Pic"};
  if (!c.trimbel) answers.insert(answers.end(), {"100", "50", "110", "60"});
  std::string wrong = c.wrong;
  // rfind with position 0 matches only at the start, so this is a test for the prefix, and
  // substr(4) drops its four characters: "DIR/gone.pcx" becomes gone.pcx in the test's folder. The
  // folder's name is not known when the table is built.
  if (wrong.rfind("DIR/", 0) == 0) wrong = dir / wrong.substr(4);
  // For index 3 and the wrong answer "320" the keys become picture, out, Pic, 320, 100, 50, 110,
  // 60: the first X1 is refused and the second is taken.
  answers.insert(answers.begin() + static_cast<long>(c.index), wrong);

  const auto o = c.trimbel ? Trimbel(answers) : Brakto(answers);
  ASSERT_EQ(o.code, 0) << o.console;
  // In the same order as the answers, so that one index fits both lists.
  const std::vector<std::string> prompts =
      c.trimbel ? std::vector<std::string>{"Pcx Filename...........: ", "Pascal Filename........: ",
                                           "Palette procedure......: "}
                : std::vector<std::string>{"Pcx Filename...........: ", "Pascal Filename........: ",
                                           "Picture procedure......: ", "X1 Coord (left)........: ",
                                           "Y1 Coord (up)..........: ", "X2 Coord (right).......: ",
                                           "Y2 Coord (down)........: "};
  const std::string prompt = prompts[c.index];
  // The typed answer is echoed behind its prompt and Enter shows as a line end, so this text marks
  // the exact place where the wrong answer was given.
  const std::string asked = prompt + wrong + "\r\n";
  const size_t at = o.console.find(asked);
  ASSERT_NE(at, std::string::npos) << o.console;
  const size_t line_end = o.console.find("\r\n", at + asked.size());
  ASSERT_NE(line_end, std::string::npos);
  // Cuts out the text between the echoed answer and the next line end. Searching only in this line
  // shows that the reason follows at once and fits on one line.
  const std::string line = o.console.substr(at + asked.size(), line_end - at - asked.size());
  EXPECT_NE(line.find(c.message), std::string::npos) << "the refusal's one line: " << line;
  // The 2 skips the line end of the refusal, so the prompt must start the very next line.
  EXPECT_EQ(o.console.substr(line_end + 2, prompt.size()), prompt) << "the same question again";
  // The search starts behind the second prompt; a hit there would mean that the right answer was
  // refused as well.
  EXPECT_EQ(o.console.find(prompt, line_end + 2 + prompt.size()), std::string::npos)
      << "asked no third time";
  // Trimbel writes 256 colours of three values, which is 768; Brakto writes the 11 by 11
  // rectangle, which is 121.
  EXPECT_EQ(DataBlock(ReadFile(out)).values.size(), c.trimbel ? 768u : 121u);
  // Matters most where the wrong answer named the picture itself as the output: its first byte
  // must still be that of a PCX file.
  EXPECT_EQ(ReadFile(picture).substr(0, 1), "\x0a") << "the picture is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerRefused,
    ::testing::Values(
        WrongAnswer{"PictureMissing", false, 0, "DIR/gone.pcx",
                    "gone.pcx\" cannot be opened: No such file or directory."},
        WrongAnswer{"PictureEmpty", true, 0, "", "No picture file name was given."},
        WrongAnswer{"PictureIsAFolder", false, 0, "DIR/pics",
                    "pics\" cannot be opened: Is a directory.", MakeFolder},
        WrongAnswer{"PictureIsAFifo", true, 0, "DIR/fifo.pcx", "fifo.pcx\" is not a regular file.",
                    MakeFifo},
        WrongAnswer{"NotAPcxPicture", false, 0, "DIR/text.pcx", "text.pcx\" is not a PCX picture.",
                    WriteText},
        WrongAnswer{"TooShortForAHeader", false, 0, "DIR/short.pcx",
                    "short.pcx\" is too short to hold a header (4 bytes, a PCX header has 128).",
                    WriteShort},
        WrongAnswer{"ThreePlanes", false, 0, "DIR/planes.pcx",
                    "planes.pcx\" is a 24-bit PCX picture without a palette of its own; it is "
                    "converted only onto one (--palette FILE).",
                    WritePlanes},
        WrongAnswer{"TwoBitsInTwoPlanes", true, 0, "DIR/mono.pcx",
                    "mono.pcx\" is a PCX picture of a layout that is not read (2 bits per pixel, "
                    "2 planes; read are 1, 2, 4 or 8 bits with 1 plane, 1 bit with 2, 3 or 4 "
                    "planes, and 8 bits with 3 planes).",
                    WriteTwoBitsInTwoPlanes},
        WrongAnswer{"BeyondALargePicture", false, 3, "640",
                    "640 is refused: X1 must lie in 0..639.", WriteLarge},
        WrongAnswer{"TrimbelWithoutTrailer", true, 0, "DIR/bare.pcx",
                    "bare.pcx\" holds no 256-colour palette.", WriteNoTrailer},
        WrongAnswer{"OutputFolderMissing", false, 1, "DIR/nowhere/out.pas",
                    "nowhere/out.pas\" cannot be created: No such file or directory."},
        WrongAnswer{"OutputReadOnly", false, 1, "DIR/locked.pas",
                    "locked.pas\" cannot be created: Permission denied.", ReadOnlyFile},
        WrongAnswer{"OutputIsAFolder", true, 1, "DIR/pics",
                    "pics\" cannot be created: Is a directory.", MakeFolder},
        WrongAnswer{"OutputIsThePictureThroughDot", false, 1, "DIR/./picture.pcx",
                    "picture.pcx\" is the picture file itself."},
        WrongAnswer{"OutputIsThePictureThroughAHardLink", true, 1, "DIR/again.pcx",
                    "again.pcx\" is the picture file itself.", HardLink},
        WrongAnswer{"OutputIsThePictureThroughASymlink", false, 1, "DIR/pointer.pcx",
                    "pointer.pcx\" is the picture file itself.", SymLink},
        WrongAnswer{"NameWithABlank", false, 2, "My Proc",
                    "\"My Proc\" is no procedure name: it must be a Pascal identifier: a letter or "
                    "\"_\", then letters, digits and \"_\"."},
        WrongAnswer{"NameStartsWithADigit", true, 2, "1abc", "\"1abc\" is no procedure name"},
        WrongAnswer{"NameEmpty", false, 2, "", "\"\" is no procedure name"},
        WrongAnswer{"NameReserved", true, 2, "Begin",
                    "\"Begin\" is no procedure name: it is a reserved word of Pascal."},
        WrongAnswer{"NameReservedAnyCase", false, 2, "iMPLEMENTATION",
                    "is a reserved word of Pascal."},
        WrongAnswer{"X1RightOfThePicture", false, 3, "320",
                    "320 is refused: X1 must lie in 0..319."},
        WrongAnswer{"X1NotWrapped", false, 3, "65855", "65855 is refused: X1 must lie in 0..319."},
        WrongAnswer{"X1HexNotWrapped", false, 3, "$10064",
                    "65636 is refused: X1 must lie in 0..319."},
        WrongAnswer{"X1Negative", false, 3, "-1", "-1 is refused: X1 must lie in 0..319."},
        WrongAnswer{"Y1BelowThePicture", false, 4, "200", "200 is refused: Y1 must lie in 0..199."},
        WrongAnswer{"X2LeftOfX1", false, 5, "99", "99 is refused: X2 must lie in 100..319."},
        WrongAnswer{"X2Large", false, 5, "400", "400 is refused: X2 must lie in 100..319."},
        WrongAnswer{"Y2AboveY1", false, 6, "49", "49 is refused: Y2 must lie in 50..199."}),
    [](const auto& item) { return std::string(item.param.name); });

// The ranges are the picture's own: a 100 x 60 picture has no column 150 and no row 60.
TEST_F(ConverterTest, RangesOfASmallPicture) {
  testsupport::PcxWriter writer;
  writer.header().Xmax = 99;
  writer.header().Ymax = 59;
  writer.header().Bytes_per_line_per_plane = 100;
  writer.Lines(100, 60, Pixel).Palette(testsupport::TestPalette()).Write(picture);
  // Each coordinate is given wrong and then right: 150 then 99, 60 then 59, 100 then 99, 60 then
  // 59. Starting in the last column and the last row leaves one allowed value for X2 and for Y2,
  // and a rectangle of a single pixel.
  const auto o = Brakto({picture, out, "Pic", "150", "99", "60", "59", "100", "99", "60", "59"});
  ASSERT_EQ(o.code, 0) << o.console;
  for (const char* line :
       {"150 is refused: X1 must lie in 0..99.\r\n", "60 is refused: Y1 must lie in 0..59.\r\n",
        "100 is refused: X2 must lie in 99..99.\r\n",
        "60 is refused: Y2 must lie in 59..59.\r\n"}) {
    EXPECT_NE(o.console.find(line), std::string::npos) << line << o.console;
  }
  EXPECT_EQ(DataBlock(ReadFile(out)).values, std::vector<int>{Pixel(99, 59)});
}

// ---- Brakto: the dialogue -----------------------------------------------------------------------

TEST_F(ConverterTest, BraktoDialogueInOrderWithItsTexts) {
  // Four different coordinates, so that a mix-up of two questions would show. Columns 1 to 3 and
  // rows 2 to 4 make 9 bytes.
  const auto o = Brakto({picture, out, "Pic", "1", "2", "3", "4"});
  ASSERT_EQ(o.code, 0) << o.console;
  const std::string banner =
      "Brakto v1.0 Written for the VGA picture toolkit - Only VGA Lowres 320x200!\r\n";
  const std::vector<std::string> in_order = {
      "\r\n",
      std::string(platform::console::ColourSequence(12)) + banner,
      std::string(platform::console::ColourSequence(7)) + "\r\n",
      "Pcx Filename...........: " + picture,
      "Pascal Filename........: " + out,
      "Picture procedure......: Pic\r\n\r\n",
      "X1 Coord (left)........: 1",
      "Y1 Coord (up)..........: 2",
      "X2 Coord (right).......: 3",
      "Y2 Coord (down)........: 4\r\n\r\n",
      "Picture size:..........: 9 bytes\r\n\r\n",
      "Succesfully converted!\r\n\r\n"};
  // Each search begins where the part before it ended, so a text that appears too early does not
  // count. Other output may stand between two parts.
  size_t pos = 0;
  for (const auto& part : in_order) {
    const auto found = o.console.find(part, pos);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << o.console;
    pos = found + part.size();
  }
}

// In the c form the name's prompt takes C's rules: a C keyword is refused and asked again, a word
// that Pascal reserves is a name there.
TEST_F(ConverterTest, CFormNameRulesAtThePrompt) {
  platform::StartFreshRun();
  converters::StartConversion(brakto::kConverter);
  converters::Request request;
  request.form = srcgen::Form::kC;
  converters::Run run(converters::kBrakto, request);
  platform::console::OpenScripted(Keys({picture, out, "int", "begin", "100", "50", "110", "60"}));
  const int code =
      platform::RunProgram("brakto", [&] { converters::RunConversion(brakto::kConverter, run); });
  platform::console::Close();
  const std::string console = platform::console::TakeOutput();
  EXPECT_EQ(code, 0) << console;
  EXPECT_NE(console.find("Picture procedure......: int\r\n\"int\" is no procedure name: it is a "
                         "keyword of C or C++ (or of a DOS C compiler).\r\nPicture "
                         "procedure......: begin\r\n"),
            std::string::npos)
      << console;
  EXPECT_NE(ReadFile(out).find("BEGIN_DATA unsigned char begin[121] = {"), std::string::npos);
}

// An answer that is no number, or a number beyond any coordinate, is refused and the same question
// asked again, prompt included; blanks and empty lines before a number wait on without a new
// prompt.
TEST_F(ConverterTest, NoNumberAskedAgain) {
  // In order: "abc" is refused and "$64", hexadecimal for 100, becomes X1; the eleven digits are
  // refused and "  +50  and more" gives 50 for Y1, the text behind the number being ignored; "x1"
  // is refused, the empty line only waits, and "  110" becomes X2; 60 is Y2.
  const auto o = Brakto({picture, out, "Pic", "abc", "$64", "99999999999", "  +50  and more", "x1",
                         "", "  110", "60"});
  ASSERT_EQ(o.code, 0) << o.console;
  EXPECT_NE(
      o.console.find("X1 Coord (left)........: abc\r\nThat is no number; please try again.\r\n"
                     "X1 Coord (left)........: $64\r\n"),
      std::string::npos)
      << o.console;
  EXPECT_NE(o.console.find("Y1 Coord (up)..........: 99999999999\r\n"
                           "That number is out of range; please try again.\r\n"
                           "Y1 Coord (up)..........: "),
            std::string::npos)
      << o.console;
  EXPECT_NE(o.console.find("X2 Coord (right).......: x1\r\nThat is no number; please try again.\r\n"
                           "X2 Coord (right).......: \r\n  110\r\n"),
            std::string::npos)
      << o.console;
  // The state of the run can still be read after it has ended; the next run starts it afresh.
  EXPECT_EQ(brakto::state.x1, 100);
  EXPECT_EQ(brakto::state.y1, 50);
  EXPECT_EQ(brakto::state.x2, 110);
  EXPECT_EQ(brakto::state.y2, 60);
  EXPECT_NE(o.console.find("Picture size:..........: 121 bytes"), std::string::npos);
  EXPECT_EQ(DataBlock(ReadFile(out)).values.size(), 121u);
}

// An empty Pascal file name sends the generated text to the standard output.
TEST_F(ConverterTest, EmptyPascalNameWritesToStandardOutput) {
  const std::string captured = dir / "stdout.txt";
  // Text that the test runner has buffered must go out first, or it would end up in the captured
  // file when the descriptor is switched.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int fd = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  const auto o = Brakto({picture, "", "Pic", "100", "50", "110", "60"});
  // Put back before the first assertion on the result, so that the runner's own messages do not
  // land in the captured file.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ASSERT_EQ(o.code, 0) << o.console;
  const std::string text = ReadFile(captured);
  // The text must start at the very first byte: nothing else may precede it on the standard
  // output.
  EXPECT_EQ(text.rfind("{\r\n    This code was generated by Brakto v1.0\r\n", 0), 0u);
  EXPECT_EQ(DataBlock(text).values.size(), 121u);
  EXPECT_EQ(o.console.find("Db "), std::string::npos) << "no generated text on the console";
  // The capture file lies in the test's folder and is therefore part of the listing, while no
  // out.pas may appear.
  ExpectFolder({"picture.pcx", "stdout.txt"});
}

// A file of at least 128 bytes but too short for a trailer: its pixels are converted all the same.
TEST_F(ConverterTest, BraktoConvertsAPictureWithoutATrailer) {
  testsupport::PcxWriter writer;
  writer.header().Xmax = 9;
  writer.header().Bytes_per_line_per_plane = 10;
  // Gives the values 1 to 30 in reading order, so a lost, doubled or shifted byte shows at once in
  // the comparison.
  writer.Lines(10, 3, [](int x, int y) { return 10 * y + x + 1; });
  const std::string small = dir / "small.pcx";
  writer.Write(small);
  // Checks what the test relies on: a palette trailer is a marker byte and 768 colour bytes, 769
  // in all, so a smaller file has no place where one could start.
  ASSERT_LT(ReadFile(small).size(), 769u);
  const auto o = Brakto({small, out, "Pic", "0", "0", "9", "2"});
  ASSERT_EQ(o.code, 0) << o.console;
  std::vector<int> expected;
  for (int i = 1; i <= 30; ++i) expected.push_back(i);
  EXPECT_EQ(DataBlock(ReadFile(out)).values, expected);
}

// The picture of the run that cuts it short while it is loaded.
std::string cut_picture;

// A picture cut short while it is loaded, once its header and trailer are read (at the retrace
// wait before its colours, which --preview has loaded: it draws the pieces in the colour table's
// colours): the rows behind the bytes that came are refused as a fresh run on the cut file refuses
// them, never taken from what the buffers held.
TEST_F(ConverterTest, PictureCutShortWhileItIsLoaded) {
  cut_picture = picture;
  const std::vector<std::string> preview = {"--preview", dir / "preview.png"};
  const auto cut = Quiet(
      false, picture, out, "P", "0,0,9,199",
      [] {
        platform::TheMachine().clock.now = [] {
          EXPECT_EQ(truncate(cut_picture.c_str(), 30000), 0);
          return platform::kFrameNanos - 1;
        };
      },
      preview);
  ASSERT_EQ(ReadFile(picture).size(), 30000u);
  const auto fresh = Quiet(false, picture, out, "P", "0,0,9,199", nullptr, preview);
  EXPECT_EQ(fresh.code, 2);
  EXPECT_NE(fresh.console.find("brakto: " + picture + ": ends early, at row "), std::string::npos)
      << fresh.console;
  EXPECT_EQ(cut.code, fresh.code);
  EXPECT_EQ(cut.console, fresh.console);
  ExpectFolder({"picture.pcx"});
}

// A break in a quiet run (SIGINT, no key is read there): the run ends with 255 before the file
// takes its name.
TEST_F(ConverterTest, BreakInAQuietRun) {
  for (const bool trimbel : {false, true}) {
    SCOPED_TRACE(trimbel ? "trimbel" : "brakto");
    WriteFile(out, kOldText);
    // The break arrives while the picture is loaded: at the retrace wait before its colours
    // (Brakto loads them for --preview, which draws the pieces in them).
    const auto o = Quiet(
        trimbel, picture, out, "P", "0,0,9,9",
        [] {
          platform::TheMachine().clock.now = [] {
            platform::RequestBreak();
            return platform::kFrameNanos - 1;
          };
        },
        trimbel ? std::vector<std::string>{}
                : std::vector<std::string>{"--preview", dir / "preview.png"});
    EXPECT_EQ(o.code, 255) << o.console;
    EXPECT_EQ(ReadFile(out), kOldText);
    ExpectFolder({"out.pas", "picture.pcx"});
  }
}

// ---- Brakto: pictures whose data end early
// -------------------------------------------------------

// Rows of 320 literal bytes (below 192, no two neighbours equal): row y takes bytes
// 128 + 320 y .. 128 + 320 y + 319 of the file.
uint8_t Literal(int x, int y) {
  // The values run from 0 to 190, below the bytes that PCX reads as run counts, so each pixel
  // takes exactly one byte and file offsets can be calculated. The 3 * y shifts each row against
  // the one above, so a row taken from the wrong place is noticed.
  return static_cast<uint8_t>((x + 3 * y) % 191);
}

struct Cut {
  const char* name;
  long keep;     // the bytes of the file kept; -1: all
  bool trailer;  // a palette trailer behind the rows
  int rows;      // the rows written
  int y2;        // the rectangle is (0, 0)-(9, y2)
  int code;
  // Used only where the run must fail; the cases that convert leave it at -1.
  int early_row;  // the row named in "ends early, at row N"
};
void PrintTo(const Cut& c, std::ostream* os) {
  *os << c.name;
}

class BraktoCutPicture : public ConverterTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(BraktoCutPicture, ConvertsOnlyWhatItsDataCover) {
  const auto& c = GetParam();
  testsupport::PcxWriter writer;
  // Only the rows written differ from case to case. The header is not adapted to them, which is
  // how a file comes to promise more rows than it holds.
  writer.Lines(320, c.rows, Literal);
  if (c.trailer) writer.Palette(testsupport::TestPalette());
  writer.Write(picture, c.keep);
  const auto o = Quiet(false, picture, out, "P", "0,0,9," + std::to_string(c.y2));
  EXPECT_EQ(o.code, c.code) << o.console;
  if (c.code == 0) {
    // A quiet run that succeeds says nothing on the standard error.
    EXPECT_EQ(o.console, "");
    std::vector<int> expected;
    for (int y = 0; y <= c.y2; ++y)
      for (int x = 0; x <= 9; ++x) expected.push_back(Literal(x, y));
    EXPECT_EQ(DataBlock(ReadFile(out)).values, expected);
  } else {
    EXPECT_EQ(o.console,
              "brakto: " + picture + ": ends early, at row " + std::to_string(c.early_row) + "\n");
    ExpectFolder({"picture.pcx"});
  }
}

// The cut of 128 + 320 * 5 + 100 leaves 1828 bytes: rows 0 to 4 end at 1728 and row 5 has 100 of
// its 320 bytes. A rectangle down to row 4 converts. One down to row 5 is refused even though its
// ten columns are there, because the row is not whole. With three rows and a trailer, row 3 would
// have to come from the palette's bytes, so it counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BraktoCutPicture,
    ::testing::Values(
        // Cut inside row 5: rows 0 to 4 are whole.
        Cut{"CutInsideTheRectangle", 128 + 320 * 5 + 100, false, 200, 9, 2, 5},
        Cut{"CutInItsLastRow", 128 + 320 * 5 + 100, false, 200, 5, 2, 5},
        Cut{"CutBehindTheRectangle", 128 + 320 * 5 + 100, false, 200, 4, 0, -1},
        Cut{"CutRightBehindItsLastRow", 128 + 320 * 5, false, 200, 4, 0, -1},
        // A trailer is no picture data: a row decoded from its bytes ran past the end.
        Cut{"RowsFromTheTrailer", -1, true, 3, 3, 2, 3},
        Cut{"TrailerBehindTheRows", -1, true, 4, 3, 0, -1}),
    [](const auto& item) { return std::string(item.param.name); });

// ---- Trimbel ------------------------------------------------------------------------------------

TEST_F(ConverterTest, TrimbelWritesTheColourTableAsReadBack) {
  // The entries are chosen for the loss from 8 to 6 bits: 0 to 3 all become 0, 4 and 5 become 1,
  // 128 becomes 32, and 252, 253 and 255 become 63.
  testsupport::PcxPalette palette = testsupport::TestPalette();
  palette[0] = {0, 1, 2};
  palette[1] = {3, 4, 5};
  palette[2] = {128, 252, 253};
  palette[255] = {255, 255, 255};
  testsupport::PcxWriter writer;
  writer.Lines(320, 200, Pixel).Palette(palette).Write(picture);

  const auto o = Trimbel({picture, out, "Pal"}, /*log_ports=*/true);
  ASSERT_EQ(o.code, 0) << o.console;
  // Mode 3 gives back the text screen as it was: the success line follows the dialogue.
  EXPECT_NE(o.console.find("Palette procedure......: Pal\r\n"
                           "Succesfully converted!\r\n\r\n"),
            std::string::npos)
      << o.console;
  EXPECT_EQ(platform::TheMachine().mode, 0x03);

  const std::string text = ReadFile(out);
  const auto lines = Lines(text);
  // The count is fixed because the table's size is: 768 values at 28 a line give 27 full lines and
  // one of 12, and the text around them does not vary.
  ASSERT_EQ(lines.size(), 46u);
  EXPECT_EQ(lines[44], "End;");
  EXPECT_EQ(lines[45], "End; { Pal }");
  const auto block = DataBlock(text);
  std::vector<int> expected;
  // The VGA colour table holds 6 bits per component, so a value that went through it comes back
  // without its two lowest bits.
  for (const auto& entry : palette)
    for (const uint8_t c : entry) expected.push_back(c >> 2);
  EXPECT_EQ(block.values, expected);
  EXPECT_EQ(std::vector<int>(block.values.begin(), block.values.begin() + 9),
            (std::vector<int>{0, 0, 0, 0, 1, 1, 32, 63, 63}));
  std::vector<int> per_line(27, 28);
  per_line.push_back(12);
  EXPECT_EQ(block.per_line, per_line);

  // The values come from the colour table: an index written to 3C7h, three reads of 3C9h, for
  // entries 0 to 255 in turn, and what was read is what the file holds.
  std::vector<int> read_back;
  int next_entry = 0;
  const auto& log = platform::TheMachine().port_log.accesses;
  // The bound keeps the three accesses behind an index write inside the log.
  for (size_t i = 0; i + 3 < log.size(); ++i) {
    if (!log[i].write || log[i].port != 0x3C7) continue;
    // The entries must be asked for in rising order without a gap. That all 256 were read follows
    // from the comparison of read_back with the 768 expected values below.
    EXPECT_EQ(log[i].value, next_entry++);
    for (size_t k = 1; k <= 3; ++k) {
      // Nothing may come between the index write and its three reads: the colour table steps
      // through red, green and blue by itself, so another access could shift the components.
      ASSERT_FALSE(log[i + k].write);
      ASSERT_EQ(log[i + k].port, 0x3C9);
      read_back.push_back(log[i + k].value);
    }
  }
  EXPECT_EQ(read_back, expected);

  // The preview is the whole picture.
  const uint8_t* screen = platform::TheMachine().memory.Segment(platform::kFrameBufferSegment);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) wrong += screen[y * 320 + x] != Pixel(x, y);
  EXPECT_EQ(wrong, 0);
  ExpectFolder({"out.pas", "picture.pcx"});
}

// Trimbel needs only the colours. Where nothing shows the picture (a quiet run without --show) no
// line of it is decoded and no preview is copied; a dialogue and --show decode and preview it as
// ever. The file is the same either way.
// --fade with --show: the tables written are played on the screen through the colour table, each
// loaded whole (from index 0) right after a look at the input status port found the retrace, in
// the order written.
TEST_F(ConverterTest, TrimbelPlaysTheFadeAtTheRetrace) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("TERM", "dumb", 1);
  const std::string pcx = dir / "picture.pcx";
  convtest::WritePicture(pcx);
  for (const char* fade : {"4", "7:63,0,20"}) {
    SCOPED_TRACE(fade);
    const std::string bin = dir / "fade.bin";
    const Outcome o =
        Quiet(true, pcx, bin, "Fade", "", [] { platform::TheMachine().port_log.enabled = true; },
              {"--show", "-f", "bin", "--fade", fade});
    ASSERT_EQ(o.code, 0) << o.console;
    const std::string tables = ReadFile(bin);
    const std::vector<platform::PortAccess>& log = platform::TheMachine().port_log.accesses;
    // The loads of the whole colour table: a write of 0 to 3C8h and 768 writes to 3C9h behind it.
    std::vector<std::string> loads;
    std::vector<bool> at_retrace;
    for (size_t i = 0; i + 768 < log.size(); ++i) {
      if (!log[i].write || log[i].port != 0x3C8 || log[i].value != 0) continue;
      std::string values;
      for (size_t k = 1; k <= 768 && log[i + k].write && log[i + k].port == 0x3C9; ++k) {
        values += static_cast<char>(log[i + k].value);
      }
      if (values.size() != 768) continue;
      loads.push_back(values);
      // The port access before the load: a look at 3DAh that found the retrace.
      at_retrace.push_back(i > 0 && !log[i - 1].write && log[i - 1].port == 0x3DA &&
                           (log[i - 1].value & 0x08) != 0);
    }
    const size_t steps = tables.size() / 768;
    ASSERT_GE(loads.size(), steps);
    ASSERT_GE(steps, 5U);
    for (size_t s = 0; s < steps; ++s) {
      const size_t load = loads.size() - steps + s;
      EXPECT_EQ(loads[load], tables.substr(s * 768, 768)) << "step " << s;
      EXPECT_TRUE(at_retrace[load]) << "step " << s;
    }
  }
}

// Trimbel needs only the colours. Where nothing shows the picture (a quiet run without --show) no
// line of it is decoded and no preview is copied; a dialogue and --show decode and preview it as
// ever. The file is the same either way.
TEST_F(ConverterTest, TrimbelWritesTheSameFileWhetherThePictureIsDecodedOrNot) {
  // No window and no terminal screen for --show: the display is headless.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("TERM", "dumb", 1);
  // Each way of running is a lambda without captures, so it fits a plain function pointer, and
  // decoded says whether the picture must be found in memory after it.
  struct Way {
    const char* name;
    Outcome (*run)(const std::string& pcx, const std::string& pas);
    bool decoded;
  };
  const Way ways[] = {
      {"quiet",
       [](const std::string& pcx, const std::string& pas) { return Quiet(true, pcx, pas, "Pal"); },
       false},
      {"quiet with --show",
       [](const std::string& pcx, const std::string& pas) {
         return Quiet(true, pcx, pas, "Pal", "", nullptr, {"--show"});
       },
       true},
      {"dialogue",
       [](const std::string& pcx, const std::string& pas) {
         return Trimbel({pcx, pas, "Pal"});
       },
       true},
  };
  std::vector<std::string> files;
  for (const Way& w : ways) {
    // Each way writes a file of its own (out0.pas, out1.pas, out2.pas), so a run that wrote
    // nothing could not pass with the file of the one before.
    const std::string pas = dir / ("out" + std::to_string(files.size()) + ".pas");
    const Outcome o = w.run(picture, pas);
    ASSERT_EQ(o.code, 0) << w.name << ": " << o.console;
    // The memory has to be examined here, before the next pass starts a fresh run.
    auto& memory = platform::TheMachine().memory;
    const uint8_t* screen = memory.Segment(platform::kFrameBufferSegment);
    const uint8_t* offscreen = memory.Segment(platform::kOffscreenSegment);
    int preview = 0;
    int decoded = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        preview += screen[y * 320 + x] == Pixel(x, y);
        decoded += offscreen[y * 320 + x] == Pixel(x, y);
      }
    }
    // The fixture's pixels take every value: a surface left zero matches a few of them only.
    EXPECT_EQ(preview == 64000, w.decoded) << w.name << ": " << preview << " pixels previewed";
    EXPECT_EQ(decoded == 64000, w.decoded) << w.name << ": " << decoded << " pixels decoded";
    files.push_back(ReadFile(pas));
  }
  // The first file is checked against the palette itself. Comparing the three files only with each
  // other would also pass if they were all wrong in the same way.
  const auto block = DataBlock(files[0]);
  std::vector<int> expected;
  for (const auto& entry : testsupport::TestPalette())
    for (const uint8_t c : entry) expected.push_back(c >> 2);
  EXPECT_EQ(block.values, expected);
  EXPECT_EQ(files[1], files[0]) << "--show";
  EXPECT_EQ(files[2], files[0]) << "the dialogue";
}

// ---- Failures: message, exit code 2, the existing output file untouched, no temporary file
// -------

struct Failure {
  const char* name;
  bool trimbel;
  // Prepares the folder; returns the answers for the picture file and the Pascal file.
  std::pair<std::string, std::string> (*prepare)(const TempDir& dir);
  // Without the program's name, the file name and the line end, which the test adds, so both
  // converters can share one reason.
  const char* reason;   // the standard error's reason
  bool output = false;  // the line names the Pascal file, else the picture
};
void PrintTo(const Failure& c, std::ostream* os) {
  *os << c.name;
}

std::pair<std::string, std::string> Missing(const TempDir& dir) {
  return {dir / "missing.pcx", dir / "out.pas"};
}
std::pair<std::string, std::string> PictureIsFolder(const TempDir& dir) {
  mkdir((dir / "pics").c_str(), 0755);
  return {dir / "pics", dir / "out.pas"};
}
std::pair<std::string, std::string> NotPcx(const TempDir& dir) {
  WriteFile(dir / "text.pcx", std::string(2000, 'x'));
  return {dir / "text.pcx", dir / "out.pas"};
}
// The rows and the palette are good; the header's encoding field alone makes the picture
// unacceptable.
std::pair<std::string, std::string> WrongEncoding(const TempDir& dir) {
  testsupport::PcxWriter writer;
  writer.header().Encoding = 0;
  writer.Lines(320, 200, Pixel).Palette(testsupport::TestPalette()).Write(dir / "raw.pcx");
  return {dir / "raw.pcx", dir / "out.pas"};
}
std::pair<std::string, std::string> TooShort(const TempDir& dir) {
  // With 100 bytes kept, the cut falls inside the 128-byte header, and the message has to name
  // both numbers.
  testsupport::PcxWriter writer;  // a good header, cut short: the first bytes say PCX
  writer.Lines(320, 1, Pixel).Write(dir / "short.pcx", 100);
  return {dir / "short.pcx", dir / "out.pas"};
}
std::pair<std::string, std::string> EmptyPictureName(const TempDir& dir) {
  return {"", dir / "out.pas"};
}
// The picture is a good one here, so that only the output can be the reason for the failure.
std::pair<std::string, std::string> OutputFolderMissing(const TempDir& dir) {
  convtest::WritePicture(dir / "picture.pcx");
  return {dir / "picture.pcx", dir / "nowhere/out.pas"};
}
std::pair<std::string, std::string> OutputIsFolder(const TempDir& dir) {
  convtest::WritePicture(dir / "picture.pcx");
  // The folder cannot be called out.pas, because the test has already put the file with the old
  // text there.
  mkdir((dir / "out.pas.d").c_str(), 0755);
  return {dir / "picture.pcx", dir / "out.pas.d"};
}
// Header and three rows of ten pixels stay far below the 769 bytes that a palette trailer needs.
std::pair<std::string, std::string> NoTrailerForTrimbel(const TempDir& dir) {
  testsupport::PcxWriter writer;
  writer.header().Xmax = 9;
  writer.header().Bytes_per_line_per_plane = 10;
  writer.Lines(10, 3, [](int x, int) { return x; }).Write(dir / "small.pcx");
  return {dir / "small.pcx", dir / "out.pas"};
}
std::pair<std::string, std::string> NoMarkerForTrimbel(const TempDir& dir) {
  testsupport::PcxWriter writer;  // long enough, but the byte at size - 769 is no 12
  writer.Lines(320, 200, Pixel).Tail(std::vector<uint8_t>(769, 7)).Write(dir / "nomark.pcx");
  return {dir / "nomark.pcx", dir / "out.pas"};
}

// Not built on ConverterTest, since each case makes its own folder and several of them must have
// no good picture in it.
class ConverterFails : public ::testing::TestWithParam<Failure> {};

TEST_P(ConverterFails, WithAMessageAndExitCodeTwo) {
  const auto& c = GetParam();
  TempDir dir;
  // Written before the case prepares its folder and listed after it, so the list in before holds
  // both and must be the same once the run has failed.
  WriteFile(dir / "out.pas", kOldText);
  const auto [pcx, pas] = c.prepare(dir);
  const auto before = ListDir(dir.path());
  const auto o = Quiet(c.trimbel, pcx, pas, "P");
  EXPECT_EQ(o.code, 2) << o.console;
  // The line names the file at fault. With an empty picture name there is nothing to name, so the
  // second colon goes too: "brakto: no picture file name was given".
  const std::string file = c.output ? pas : pcx;
  EXPECT_EQ(o.console, std::string(c.trimbel ? "trimbel: " : "brakto: ") + file +
                           (file.empty() ? "" : ": ") + c.reason + "\n")
      << "one line on the standard error";
  EXPECT_EQ(platform::TheMachine().mode, 0x03) << "back in text mode";
  EXPECT_EQ(ReadFile(dir / "out.pas"), kOldText);
  EXPECT_EQ(ListDir(dir.path()), before) << "no file made, none left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterFails,
    ::testing::Values(
        Failure{"PictureMissing", false, Missing, "cannot be opened: No such file or directory"},
        Failure{"PictureMissingTrimbel", true, Missing,
                "cannot be opened: No such file or directory"},
        Failure{"PictureIsAFolder", false, PictureIsFolder, "cannot be opened: Is a directory"},
        Failure{"NotAPcxPicture", false, NotPcx, "is not a PCX picture"},
        Failure{"NotRunLengthEncoded", true, WrongEncoding, "is not a PCX picture"},
        Failure{"TooShortForAHeader", false, TooShort,
                "is too short to hold a header (100 bytes, a PCX header has 128)"},
        Failure{"TooShortForAHeaderTrimbel", true, TooShort,
                "is too short to hold a header (100 bytes, a PCX header has 128)"},
        Failure{"NoPictureName", false, EmptyPictureName, "no picture file name was given"},
        Failure{"OutputFolderMissing", false, OutputFolderMissing,
                "cannot be created: No such file or directory", true},
        Failure{"OutputIsAFolder", true, OutputIsFolder, "cannot be created: Is a directory", true},
        Failure{"TrimbelWithoutTrailer", true, NoTrailerForTrimbel, "holds no 256-colour palette"},
        Failure{"TrimbelWithoutMarker", true, NoMarkerForTrimbel, "holds no 256-colour palette"}),
    [](const auto& item) { return std::string(item.param.name); });

// Permissions do not hold for root: run as the user nobody then, in a child process.
Outcome AsOrdinaryUser(const TempDir& dir, Outcome (*run)(const TempDir&)) {
  // An ordinary user needs no child process, as permissions already hold.
  if (geteuid() != 0) return run(dir);
  // The folder belongs to root, so it is opened to others. Otherwise the child could neither write
  // its report nor create files, and the run would fail for a reason the test is not about.
  chmod(dir.path().c_str(), 0777);
  const std::string report = dir / ".report";
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    // The group must be changed first: once the user is no longer root, the process may not change
    // it. Code 99 tells the tests that the switch failed, as no run is expected to end with it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    const Outcome o = run(dir);
    // The child's memory is lost to the parent, so the text travels through a file and the code
    // through the exit status, which carries 0 to 255. _exit skips the destructors and exit
    // handlers copied by the fork, so the child does not tear down what the parent still uses.
    WriteFile(report, o.console);
    _exit(o.code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.console = ReadFile(report);
  // The report is removed, so the tests can go on to check the exact contents of the folder.
  unlink(report.c_str());
  return o;
}

TEST_F(ConverterTest, OutputNotWritableKeepsTheOldFile) {
  WriteFile(out, kOldText);
  chmod(out.c_str(), 0444);
  // The refused file name shifts the remaining answers by one question: "P" is taken as the next
  // file name and so on. The keys run out before the dialogue is complete, and the run ends with
  // 2.
  const auto o = AsOrdinaryUser(dir, [](const TempDir& d) {
    return Brakto({d / "picture.pcx", d / "out.pas", "P", "0", "0", "9", "9"});
  });
  ASSERT_NE(o.code, 99) << "cannot become an ordinary user";
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.console.find("out.pas\" cannot be created: Permission denied."), std::string::npos)
      << o.console;
  EXPECT_EQ(ReadFile(out), kOldText);
  ExpectFolder({"out.pas", "picture.pcx"});
}

TEST_F(ConverterTest, PictureNotReadable) {
  chmod(picture.c_str(), 0);
  // Here too the answers behind the refusal go to the repeated question, and code 2 comes when the
  // keys are used up.
  const auto o = AsOrdinaryUser(dir, [](const TempDir& d) {
    return Trimbel({d / "picture.pcx", d / "out.pas", "P"});
  });
  ASSERT_NE(o.code, 99) << "cannot become an ordinary user";
  EXPECT_EQ(o.code, 2);
  EXPECT_NE(o.console.find("picture.pcx\" cannot be opened: Permission denied."), std::string::npos)
      << o.console;
  ExpectFolder({"picture.pcx"});
}

// A disk that fills up while the file is written: a small tmpfs, mountable only by root.
TEST_F(ConverterTest, DiskFullKeepsTheOldFile) {
  const std::string small = dir / "small";
  mkdir(small.c_str(), 0755);
  if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=48k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  }
  const std::string target = small + "/out.pas";
  WriteFile(target, kOldText);
  // The largest rectangle allowed, 24000 values, because its text must be longer than the 48k of
  // the file system. All answers are good, so the failure comes while the file is being written.
  const auto o = Brakto({picture, target, "P", "0", "0", "119", "199"});
  // Listing and contents are taken before the unmount, which makes them unreachable. The
  // assertions come only after it, so a failing one cannot leave the file system mounted.
  const auto left = ListDir(small);
  const std::string kept = ReadFile(target);
  umount2(small.c_str(), MNT_DETACH);
  EXPECT_EQ(o.code, 2) << o.console;
  EXPECT_NE(o.console.find("out.pas\" cannot be written: No space left on device."),
            std::string::npos)
      << o.console;
  EXPECT_EQ(kept, kOldText);
  EXPECT_EQ(left, std::vector<std::string>{"out.pas"});
}

// ---- The console --------------------------------------------------------------------------------

// Ctrl-C while an answer is typed: "^C", exit code 255, nothing written.
TEST_F(ConverterTest, BreakWhileTyping) {
  WriteFile(out, kOldText);
  for (const bool trimbel : {false, true}) {
    SCOPED_TRACE(trimbel ? "trimbel" : "brakto");
    const std::string keys = picture + "\r" + out + "\rPi\x03";
    const auto o = RunConverter(Of(trimbel), keys);
    EXPECT_EQ(o.code, 255);
    EXPECT_NE(o.console.find(" procedure......: Pi^C\r\n"), std::string::npos) << o.console;
    EXPECT_EQ(ReadFile(out), kOldText);
    ExpectFolder({"out.pas", "picture.pcx"});
  }
}

// The keyboard goes away in the middle of the dialogue: exit code 2, no file.
TEST_F(ConverterTest, ConsoleGoneMidDialogue) {
  // The keys end once before the Pascal file name and once after X1, so both a text question and a
  // number question meet the missing keyboard.
  for (const auto& keys : {picture + "\r", picture + "\r" + out + "\rP\r10\r"}) {
    const auto o = RunConverter(brakto::kConverter, keys);
    EXPECT_EQ(o.code, 2);
    ExpectFolder({"picture.pcx"});
  }
  const auto o = RunConverter(trimbel::kConverter, picture + "\r" + out + "\r");
  EXPECT_EQ(o.code, 2);
  ExpectFolder({"picture.pcx"});
}

// A run leaves nothing for the next one: the second starts from zero.
TEST_F(ConverterTest, FreshRunAfterAFailedOne) {
  // The missing picture is refused and the answers behind it go to the same question, until the
  // keys run out and the run ends with 2.
  const auto failed = Brakto({dir / "missing.pcx", out, "P", "0", "0", "9", "9"});
  ASSERT_EQ(failed.code, 2);
  const auto o = Brakto({picture, out, "P", "100", "50", "110", "60"});
  ASSERT_EQ(o.code, 0) << o.console;
  EXPECT_EQ(DataBlock(ReadFile(out)).values.size(), 121u);
}

// What a run left open when it did not end through RunProgram (an exception, a test that stopped
// half way): StartConversion abandons the output, closes the picture and starts the
// picture library afresh.
struct LeftOpen {
  const char* name;
  const converters::Converter* converter;
};
void PrintTo(const LeftOpen& c, std::ostream* os) {
  *os << c.name;
}

class StartRunAfterAnUnfinishedRun : public ConverterTest,
                                     public ::testing::WithParamInterface<LeftOpen> {};

TEST_P(StartRunAfterAnUnfinishedRun, AbandonsTheOutputAndClosesThePicture) {
  const LeftOpen& c = GetParam();
  WriteFile(out, kOldText);
  converters::Conversion& s = c.converter->state();
  platform::StartFreshRun();
  converters::StartConversion(*c.converter);
  s.PcxFile = picture;
  ASSERT_TRUE(s.emitter.T.Create(out));
  s.emitter.T.Write(std::string(platform::TextFile::kBufferSize + 10, '1'));
  s.emitter.DbCount = 7;
  vgaunit::unit.BlockFile.Open(picture);
  ASSERT_TRUE(vgaunit::unit.BlockFile.IsOpen());
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;

  converters::StartConversion(*c.converter);

  EXPECT_EQ(s.PcxFile, "");
  EXPECT_FALSE(s.emitter.T.IsOpen());
  EXPECT_EQ(s.emitter.DbCount, 0);
  EXPECT_EQ(ReadFile(out), kOldText);
  ExpectFolder({"out.pas", "picture.pcx"});
  EXPECT_FALSE(vgaunit::unit.BlockFile.IsOpen());
  EXPECT_EQ(vgaunit::unit.ScreenAddr, platform::kFrameBufferSegment);
  EXPECT_FALSE(platform::IoLatched());
}

INSTANTIATE_TEST_SUITE_P(Converters, StartRunAfterAnUnfinishedRun,
                         ::testing::Values(LeftOpen{"Brakto", &brakto::kConverter},
                                           LeftOpen{"Trimbel", &trimbel::kConverter}),
                         [](const auto& item) { return std::string(item.param.name); });

}  // namespace
