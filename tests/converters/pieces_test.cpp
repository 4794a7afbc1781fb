// Several pieces in one run of the picture converter, as a build calls it: rectangles named or
// numbered, grids of cells, blank cells left out, large pieces cut into strips, and the refusals
// that come before anything is written. Each written file is read back procedure by procedure
// (name, X size, Y size, and the number of values).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"
#include "tests/support/sanitizers.h"

namespace {

using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* kOld = "old\r\n";

// The sheet: 320 x 200, where the 16 x 16 cells of the top row in the even columns (cells 1, 3,
// ... 19 of a 16 x 16 grid) are all colour 7 and every other cell holds several colours.
uint8_t SheetPixel(int x, int y) {
  if (y < 16 && (x / 16) % 2 == 0) return 7;
  return static_cast<uint8_t>((x * 7 + y * 3) % 200 + 8);
}

// Each procedure of a generated file as "Name WxH N": its X size, Y size and number of values.
std::vector<std::string> Procedures(const std::string& text) {
  std::vector<std::string> found;
  std::string name;
  std::string width;
  int values = 0;
  for (const auto& line : convtest::Lines(text)) {
    if (line.rfind("Procedure ", 0) == 0) {
      name = line.substr(10, line.size() - 11);
      values = 0;
    } else if (line.rfind("    X size..................: ", 0) == 0) {
      width = line.substr(30);
    } else if (line.rfind("    Y size..................: ", 0) == 0) {
      name += " " + width + "x" + line.substr(30);
    } else if (line.rfind("Db ", 0) == 0) {
      for (const char c : line) values += c == ',' ? 1 : 0;
      ++values;
    } else if (line.rfind("End; { ", 0) == 0) {
      found.push_back(name + " " + std::to_string(values));
    }
  }
  return found;
}

struct PieceCase {
  const char* name;
  std::vector<std::string> args;  // behind "-o out.pas"; the picture is sheet.pcx
  int code;
  std::vector<std::string> procedures;  // on success: what Procedures() gives
  const char* err;                      // on failure: the standard error, whole
};
void PrintTo(const PieceCase& c, std::ostream* os) {
  *os << c.name;
}

// The first and last of a grid's names with their sizes, the cells between taken on trust from
// the count.
std::vector<std::string> Cells(const std::string& name, int first, int last, const char* size) {
  std::vector<std::string> cells;
  for (int i = first; i <= last; ++i) cells.push_back(name + std::to_string(i) + " " + size);
  return cells;
}

class PieceLists : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceLists, NamesOrderAndRefusals) {
  const auto& c = GetParam();
  TempDir dir;
  testsupport::PcxWriter()
      .Lines(320, 200, SheetPixel)
      .Palette(testsupport::TestPalette())
      .Write(dir / "sheet.pcx");
  testsupport::PcxWriter()
      .Lines(320, 200, [](int, int) { return 3; })
      .Palette(testsupport::TestPalette())
      .Write(dir / "plain.pcx");
  WriteFile(dir / "out.pas", kOld);
  const auto before = ListDir(dir.path());

  std::vector<std::string> args = {BinPath("brakto"), "-o", "out.pas"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto r = RunWithoutTerminal(args, dir.path());
  EXPECT_EQ(r.code, c.code) << r.err;
  if (c.code == 0) {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Procedures(ReadFile(dir / "out.pas")), c.procedures);
  } else {
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(dir / "out.pas"), kOld) << "the old file must stay as it was";
  }
  EXPECT_EQ(ListDir(dir.path()), before) << "no file left behind";
}

// 20 x 12 cells of 16 x 16 over the top 320 x 192, in the even columns of the top row blank.
std::vector<std::string> SheetWithoutBlanks() {
  std::vector<std::string> cells;
  for (int i = 1; i <= 240; ++i) {
    if (i <= 20 && i % 2 == 1) continue;
    std::string cell = "S";
    cell += std::to_string(i);
    cell += " 16x16 256";
    cells.push_back(cell);
  }
  return cells;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PieceLists,
    ::testing::Values(
        PieceCase{
            "NamedAndNumbered",
            {"-n", "Part", "-r", "0,0,9,9", "-r", "10,0,19,4=Head", "-r", "0,10,0,10", "sheet.pcx"},
            0,
            {"Part1 10x10 100", "Head 10x5 50", "Part3 1x1 1"},
            ""},
        PieceCase{"EveryPieceNamedNeedsNoName",
                  {"-r", "0,0,1,1=B", "-r", "2,2,3,3=A", "sheet.pcx"},
                  0,
                  {"B 2x2 4", "A 2x2 4"},
                  ""},
        PieceCase{"GridRowByRowEdgeCellsLeftOut",
                  {"-n", "G", "--grid", "100x60+20+30", "sheet.pcx"},
                  0,
                  Cells("G", 1, 6, "100x60 6000"),
                  ""},
        PieceCase{"SheetOf240",
                  {"-n", "S", "--grid", "16x16", "sheet.pcx"},
                  0,
                  Cells("S", 1, 240, "16x16 256"),
                  ""},
        PieceCase{"SkipBlankKeepsTheNumbers",
                  {"-n", "S", "--grid", "16x16", "--skip-blank", "sheet.pcx"},
                  0,
                  SheetWithoutBlanks(),
                  ""},
        PieceCase{"SplitIntoStripsOfWholeRows",
                  {"-n", "Screen", "-r", "0,0,319,199", "--split", "sheet.pcx"},
                  0,
                  {"Screen1 320x75 24000", "Screen2 320x75 24000", "Screen3 320x50 16000"},
                  ""},
        PieceCase{"SplitLeavesSmallPiecesWhole",
                  {"-r", "0,0,119,199=Fits", "-r", "0,0,126,188=Big", "--split", "sheet.pcx"},
                  0,
                  {"Fits 120x200 24000", "Big1 127x188 23876", "Big2 127x1 127"},
                  ""},
        PieceCase{"LargestRefusedWithTheHint",
                  {"-r", "0,0,9,9=Small", "-r", "0,0,126,188=Big", "sheet.pcx"},
                  1,
                  {},
                  "brakto: sheet.pcx: the piece Big is 24003 bytes; Pascal allows statements of "
                  "at most 24000 bytes; --split cuts it into strips of whole rows, and --format "
                  "const, c or bin takes it whole\n"},
        PieceCase{"DuplicateNameWithoutCase",
                  {"-r", "0,0,1,1=Same", "-r", "2,2,3,3=SAME", "sheet.pcx"},
                  2,
                  {},
                  "brakto: sheet.pcx: two pieces define the name SAME\nTry 'brakto --help'.\n"},
        PieceCase{"NumberedNameMeetsAGivenOne",
                  {"-n", "P", "-r", "0,0,1,1=P2", "-r", "2,2,3,3", "sheet.pcx"},
                  2,
                  {},
                  "brakto: sheet.pcx: two pieces define the name P2\nTry 'brakto --help'.\n"},
        PieceCase{"ConstSizeNameMeetsAPiece",
                  {"-f", "const", "-r", "0,0,1,1=Logo", "-r", "2,2,3,3=LogoWidth", "sheet.pcx"},
                  2,
                  {},
                  "brakto: sheet.pcx: two pieces define the name LogoWidth\n"
                  "Try 'brakto --help'.\n"},
        PieceCase{"PieceNameNoIdentifier",
                  {"-r", "0,0,1,1=9lives", "sheet.pcx"},
                  2,
                  {},
                  "brakto: 9lives: the procedure's name is refused: it must be a Pascal "
                  "identifier: a letter or \"_\", then letters, digits and \"_\"\n"
                  "Try 'brakto --help'.\n"},
        PieceCase{"CKeywordRefusedInTheCForm",
                  {"-f", "c", "-n", "int", "-r", "0,0,1,1", "sheet.pcx"},
                  2,
                  {},
                  "brakto: int: the procedure's name is refused: it is a keyword of C or C++ (or "
                  "of a DOS C compiler)\nTry 'brakto --help'.\n"},
        PieceCase{"PascalWordRefusedInTheConstForm",
                  {"-f", "const", "-n", "begin", "-r", "0,0,1,1", "sheet.pcx"},
                  2,
                  {},
                  "brakto: begin: the procedure's name is refused: it is a reserved word of "
                  "Pascal\nTry 'brakto --help'.\n"},
        PieceCase{"SecondRectangleOutside",
                  {"-n", "P", "-r", "0,0,1,1", "-r", "300,0,320,5", "sheet.pcx"},
                  1,
                  {},
                  "brakto: sheet.pcx: the rectangle 300,0,320,5 is not inside the picture: "
                  "columns run from 0 to 319\n"},
        PieceCase{"GridWithoutAWholeCell",
                  {"-n", "G", "--grid", "100x100+250+0", "sheet.pcx"},
                  1,
                  {},
                  "brakto: sheet.pcx: the grid 100x100+250+0 holds no whole cell of the picture "
                  "(320 x 200)\n"},
        PieceCase{"EveryCellBlank",
                  {"-n", "G", "--grid", "32x32", "--skip-blank", "plain.pcx"},
                  1,
                  {},
                  "brakto: plain.pcx: every cell of the grid is of one colour: no piece is "
                  "left\n"},
        PieceCase{"GridNotWxH",
                  {"-n", "G", "--grid", "16x", "sheet.pcx"},
                  2,
                  {},
                  "brakto: the grid '16x' is not WxH or WxH+X+Y with whole numbers\n"
                  "Try 'brakto --help'.\n"}),
    testsupport::PrintedName());

// Raw bytes are never written to a terminal, where they would be taken as control sequences: the
// standard output that is one and a terminal named as the file are both refused, before the
// picture is read.
TEST(RawBytes, AreNotWrittenToATerminal) {
  TempDir dir;
  testsupport::PcxWriter()
      .Lines(320, 200, SheetPixel)
      .Palette(testsupport::TestPalette())
      .Write(dir / "sheet.pcx");
  for (const char* target : {"-", "/dev/tty"}) {
    SCOPED_TRACE(target);
    testsupport::PtyOptions options;
    options.args = {BinPath("brakto"), "-f",       "bin", "-o", target, "-n", "P", "-r",
                    "0,0,9,9",         "sheet.pcx"};
    options.cwd = dir.path();
    testsupport::PtySession session(options);
    EXPECT_EQ(session.Wait(), 2);
    const std::string what = std::string(target) == "-" ? "standard output" : "/dev/tty";
    EXPECT_EQ(session.Output(), "brakto: " + what +
                                    ": is a terminal: the bin form's raw bytes are not written to "
                                    "one\r\n");
  }
}

using testsupport::kAddressSanitizer;

// The memory a run takes does not grow with the pieces' pixels: each piece is made when it is
// written. One form and sprite kind a case, run with few and with many pieces (the many as large
// as a run writes as that kind: 64000000 pixels plain, fewer values as sprites), written to
// /dev/null; GNU time gives each run's peak resident size. Holding the pieces would take at least
// the extra pieces' values (in four phases four times); what grows is a few hundred bytes a piece
// for its name, its rectangle and the names check (a little over 1 KiB in four phases), so the
// growth stays under half those values.
struct MemoryCase {
  const char* name;
  std::vector<std::string> args;  // ahead of the flag file of rectangles
  int width;                      // each piece's
  int height;
  int few;
  int many;
  int blocks;  // the piece's values held once per block: four in phases
};
void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.name;
}

class FlatMemory : public ::testing::TestWithParam<MemoryCase> {};

// The peak resident size in KiB of brakto cutting `pieces` rectangles of the case's size out of
// the sheet.
long PeakKib(const std::string& dir, const MemoryCase& c, int pieces) {
  std::string flags;
  for (int i = 0; i < pieces; ++i) {
    const int x = (i * c.width) % (320 - c.width);
    const int y = (i * c.height) % (200 - c.height);
    flags += "-r " + std::to_string(x) + "," + std::to_string(y) + "," +
             std::to_string(x + c.width - 1) + "," + std::to_string(y + c.height - 1) + "\n";
  }
  WriteFile(dir + "/rectangles", flags);
  std::vector<std::string> args = {"/usr/bin/time",   "-f", "%M",        "-o", dir + "/peak",
                                   BinPath("brakto"), "-o", "/dev/null", "-n", "P"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), {"@rectangles", "sheet.pcx"});
  const auto r = RunWithoutTerminal(args, dir);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return std::stol(ReadFile(dir + "/peak"));
}

TEST_P(FlatMemory, DoesNotGrowWithThePiecesPixels) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer's own memory is in every figure";
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no GNU time here";
  const MemoryCase& c = GetParam();
  TempDir dir;
  testsupport::PcxWriter()
      .Lines(320, 200, SheetPixel)
      .Palette(testsupport::TestPalette())
      .Write(dir / "sheet.pcx");
  const long few = PeakKib(dir.path(), c, c.few);
  const long many = PeakKib(dir.path(), c, c.many);
  const long held = long{c.many - c.few} * c.width * c.height * c.blocks / 1024;  // KiB
  EXPECT_LT(many - few, held / 2) << c.few << " pieces: " << few << " KiB, " << c.many << ": "
                                  << many << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FlatMemory,
    ::testing::Values(
        MemoryCase{"Bin", {"-f", "bin"}, 64, 50, 1000, 20000, 1},
        MemoryCase{"C", {"-f", "c"}, 64, 50, 1000, 20000, 1},
        MemoryCase{
            "ConstMask", {"-f", "const", "--sprite", "mask", "--key", "7"}, 64, 50, 1000, 10000, 2},
        MemoryCase{"ConstCompiled",
                   {"-f", "const", "--sprite", "compiled", "--key", "7"},
                   100,
                   100,
                   100,
                   1000,
                   1},
        MemoryCase{
            "CPlanarRunsInPhases",
            {"-f", "c", "--sprite", "rle", "--key", "7", "--layout", "planar", "--phases", "4"},
            64,
            50,
            200,
            2000,
            4}),
    testsupport::PrintedName());

// The palette converter takes a form but no pieces.
TEST(PieceListsOfTheColours, AreNoOptionOfTrimbel) {
  TempDir dir;
  const auto r = RunWithoutTerminal({BinPath("trimbel"), "--grid", "16x16", "x.pcx"}, dir.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "trimbel: unrecognized option '--grid'\nTry 'trimbel --help'.\n");
}

}  // namespace
