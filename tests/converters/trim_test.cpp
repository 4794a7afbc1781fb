// Trimming each piece to its drawing (-r auto, --trim): the box that holds every pixel differing
// from the background, found by the pure function on small fixtures, and by the program on
// pictures Pillow drew, compared with the boxes of Pillow's getbbox over the difference from the
// same background; read back through the table of the pieces by a C program gcc compiles (the c
// form's, the bin form's --table) or a Pascal one fpc compiles (the const form's). Then the
// refusals of a piece of nothing but its background, and --skip-blank.
#include "brakto/trim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using brakto::Box;
using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ReadFile;
using testsupport::TempDir;

// A fixture of rows of letters, each letter its own index; kept two columns wider than drawn, so
// that a stride beyond the width is read as the loaded picture's rows are.
struct Fixture {
  explicit Fixture(const std::vector<std::string>& rows) {
    width = static_cast<int32_t>(rows.front().size());
    height = static_cast<int32_t>(rows.size());
    for (const std::string& row : rows) bytes += row + "##";
  }
  converters::Pixels Pixels() const {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), width, height,
            static_cast<size_t>(width) + 2};
  }
  std::string bytes;
  int32_t width = 0;
  int32_t height = 0;
};

struct BoxCase {
  const char* name;
  std::vector<std::string> rows;
  std::optional<Box> within;  // the whole fixture when not given
  int key;                    // -1: the top-left pixel's index is the background
  std::optional<Box> expected;
};
void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

class DrawingBoxOf : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DrawingBoxOf, IsTheSmallestBoxOfEveryDrawnPixel) {
  const BoxCase& c = GetParam();
  const Fixture fixture(c.rows);
  const Box within = c.within.value_or(Box{0, 0, fixture.width - 1, fixture.height - 1});
  const uint8_t background = brakto::BackgroundOf(fixture.Pixels(), within, c.key);
  const std::optional<Box> box = brakto::DrawingBox(fixture.Pixels(), within, background);
  ASSERT_EQ(box.has_value(), c.expected.has_value());
  if (!box) return;
  EXPECT_EQ(box->x1, c.expected->x1);
  EXPECT_EQ(box->y1, c.expected->y1);
  EXPECT_EQ(box->x2, c.expected->x2);
  EXPECT_EQ(box->y2, c.expected->y2);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DrawingBoxOf,
    ::testing::Values(
        BoxCase{"OnePixel", {".....", "..x..", "....."}, {}, -1, Box{2, 1, 2, 1}},
        BoxCase{"NothingButTheBackground", {"...", "..."}, {}, -1, std::nullopt},
        BoxCase{"OneColourIsTheBackgroundOfItsTopLeft", {"x"}, {}, -1, std::nullopt},
        BoxCase{"OppositeCorners", {"..x", "...", "x.."}, {}, -1, Box{0, 0, 2, 2}},
        // The first and last drawn rows are narrow: rows between widen the box both ways.
        BoxCase{"WidenedByTheRowsBetween",
                {".......", "...x...", ".x.....", ".....x.", "...x...", "......."},
                {},
                -1,
                Box{1, 1, 5, 4}},
        BoxCase{"DrawnToEveryEdge", {"x..", "..x", ".x."}, {}, -1, Box{0, 0, 2, 2}},
        BoxCase{"OnlyTheLastRowAndColumn", {"....", "....", "...x"}, {}, -1, Box{3, 2, 3, 2}},
        // The key is the background: the top-left pixel, drawn, is in the box.
        BoxCase{"TheKeyNotTheTopLeft", {"y....", ".....", "..z.."}, {}, '.', Box{0, 0, 2, 2}},
        BoxCase{"EveryPixelTheKey", {"...", "..."}, {}, '.', std::nullopt},
        // Inside a cell: what lies outside it counts for nothing, and the cell's own top-left
        // pixel is its background.
        BoxCase{"WithinACell",
                {"x.....", ".bbbbx", ".bbcbb", ".bbbbb", "x....."},
                Box{1, 1, 4, 3},
                -1,
                Box{3, 2, 3, 2}},
        BoxCase{"ACellOfItsBackgroundOnly",
                {"xxxx", "x..x", "x..x", "xxxx"},
                Box{1, 1, 2, 2},
                -1,
                std::nullopt}),
    testsupport::PrintedName{});

// The pictures the cases below cut, and what Pillow finds for each case ("<case>.expected").
class Trimmed : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system(("/usr/bin/python3 '" VGAPAS_TRIM_PICTURES "' '" + dir_.path() + "' > '" +
                           dir_.path() + "/make.log' 2>&1")
                              .c_str()),
              0)
        << ReadFile(dir_ / "make.log");
  }
  convtest::ProcessResult Brakto(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {BinPath("brakto")};
    command.insert(command.end(), args.begin(), args.end());
    return RunWithoutTerminal(command, dir_.path());
  }
  TempDir dir_;
};

struct PillowCase {
  const char* name;
  std::string form;               // bin (with --table table.h), c (gcc reads both) or const (fpc)
  std::vector<std::string> args;  // behind "-f FORM -o out.* -n T"
  const char* expected;
};
void PrintTo(const PillowCase& c, std::ostream* os) {
  *os << c.name;
}

// The lines of the reader's output and of Pillow's, one an entry.
std::vector<std::string> Entries(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    from = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// An entry's width, height, x and y.
std::string Head(const std::string& entry) {
  size_t at = 0;
  for (int field = 0; field < 4 && at != std::string::npos; ++field) {
    at = entry.find(' ', at + 1);
  }
  return entry.substr(0, at);
}

class TrimmedLikePillow : public Trimmed, public ::testing::WithParamInterface<PillowCase> {};

// Each entry of the table: the trimmed size, the place in the cell, the bytes; a cell left out
// is 0 x 0 at 0, 0.
TEST_P(TrimmedLikePillow, EveryBoxIsPillowsGetbbox) {
  const PillowCase& c = GetParam();
  const bool bin = c.form == "bin";
  std::vector<std::string> args = {"-f", c.form, "-o", c.form == "c" ? "out.h" : "out.pas",
                                   "-n", "T"};
  if (bin) args = {"-f", "bin", "-o", "out.bin", "--table", "table.h", "-n", "T"};
  args.emplace_back("-v");
  args.insert(args.end(), c.args.begin(), c.args.end());
  const convtest::ProcessResult r = Brakto(args);
  ASSERT_EQ(r.code, 0) << r.err;
  // The reader, compiled beside the file: the Pascal one includes out.pas, the C one out.h or the
  // bin form's table.h.
  const std::string compile =
      c.form == "const" ? "cp '" VGAPAS_TRIM_TABLE_PASCAL "' read.pas && fpc -Mtp read.pas"
                        : std::string("gcc -std=c89 -pedantic -Wall -Wextra -Werror -I. ") +
                              (bin ? "-DTRIM_BIN " : "") + "-o read '" VGAPAS_TRIM_TABLE_READER "'";
  ASSERT_EQ(std::system(
                ("cd '" + dir_.path() + "' && " + compile + " > build.log 2>&1 && ./read > got.txt")
                    .c_str()),
            0)
      << ReadFile(dir_ / "build.log");
  const std::vector<std::string> got = Entries(ReadFile(dir_ / "got.txt"));
  const std::vector<std::string> expected = Entries(ReadFile(dir_ / c.expected));
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The first entry that differs, by its number and box, rather than every byte of the sheet.
    ASSERT_EQ(Head(got[i]), Head(expected[i])) << "entry " << i;
    ASSERT_TRUE(got[i] == expected[i]) << "the bytes of entry " << i;
  }
  // -v names each piece written with its size and its place in its cell, WxH+X+Y, as Pillow's
  // boxes have them; a cell left out has no line.
  std::string told;
  size_t offset = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(expected[i].c_str(), "%d %d %d %d", &w, &h, &x, &y), 4);
    if (w == 0) continue;
    std::string name = "T";
    if (expected.size() > 1) name += std::to_string(i + 1);
    const auto bytes = static_cast<size_t>(w) * static_cast<size_t>(h);
    told += "brakto: " + name + ": " + std::to_string(w) + "x" + std::to_string(h) + "+" +
            std::to_string(x) + "+" + std::to_string(y) + ", " + std::to_string(bytes) +
            " bytes at offset " + std::to_string(offset) + "\n";
    offset += bytes;
  }
  EXPECT_EQ(r.err, told);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, TrimmedLikePillow,
    ::testing::Values(
        // Sprites on a plain background: the whole picture's drawing; one piece trimmed has its
        // table too, for its place. Each form's table read by its own compiler.
        PillowCase{"WholePicture", "bin", {"-r", "auto", "plain.png"}, "plain-auto.expected"},
        PillowCase{
            "WholePictureInTheCForm", "c", {"-r", "auto", "plain.png"}, "plain-auto.expected"},
        PillowCase{
            "EachRectangleInTheConstForm",
            "const",
            {"--trim", "-r", "0,0,59,39", "-r", "50,0,119,39", "-r", "60,35,119,79", "plain.png"},
            "plain-rects.expected"},
        // A sheet larger than the screen, each cell on its own background, blank ones left out.
        PillowCase{"EachCellOfASheet",
                   "bin",
                   {"--trim", "--grid", "20x25", "--skip-blank", "cells.png"},
                   "cells-grid.expected"},
        PillowCase{"EachCellAgainstTheKey",
                   "c",
                   {"-r", "auto", "--grid", "16x16", "--key", "0", "keyed.png"},
                   "keyed-grid.expected"},
        PillowCase{"EachCellAgainstTheKeyOfTheTrns",
                   "bin",
                   {"-r", "auto", "--grid", "16x16", "keyed-trns.png"},
                   "keyed-grid.expected"},
        // A 256-colour PCX on the screen (the picture library's load) and beyond it.
        PillowCase{"RectanglesOfAScreenPcx",
                   "bin",
                   {"--trim", "-r", "0,0,79,79", "-r", "100,20,219,139", "-r", "240,160,319,199",
                    "screen.pcx"},
                   "screen-rects.expected"},
        // Drawn only below the rows the screen shows: trimmed from every row of the picture.
        PillowCase{"BelowTheScreensRows", "bin", {"-r", "auto", "tall.png"}, "tall-auto.expected"},
        PillowCase{"BelowTheScreensRowsTrimmed", "c", {"--trim", "tall.png"}, "tall-auto.expected"},
        PillowCase{"EachCellOfAPcxSheet",
                   "const",
                   {"--trim", "--grid", "32x32", "--skip-blank", "sheet.pcx"},
                   "sheet-grid.expected"}),
    testsupport::PrintedName{});

// A piece of nothing but its background is refused, naming it, and nothing is written;
// --skip-blank leaves such a cell out (its entry empty), but not a rectangle.
TEST_F(Trimmed, NothingButTheBackgroundIsRefusedOrLeftOut) {
  struct Case {
    std::vector<std::string> args;  // behind "-f c -o out.h -n T"
    int code;
    const char* err;
  };
  const Case cases[] = {
      {{"-r", "auto", "--key", "3", "blank.png"},
       1,
       "brakto: blank.png: the picture holds nothing but the key, index 3: no drawing to trim "
       "to\n"},
      {{"--trim", "blank.png"},
       1,
       "brakto: blank.png: the picture holds nothing but its top-left pixel's colour, index 3: "
       "no drawing to trim to\n"},
      {{"--trim", "-r", "70,53,80,60", "plain.png"},
       1,
       "brakto: plain.png: the rectangle holds nothing but its top-left pixel's colour, index 3: "
       "no drawing to trim to\n"},
      {{"--trim", "-r", "0,0,59,39", "-r", "70,40,74,43=Hole", "--skip-blank", "plain.png"},
       1,
       "brakto: plain.png: the piece Hole holds nothing but its top-left pixel's colour, index "
       "3: no drawing to trim to\n"},
      {{"--trim", "--grid", "20x25", "cells.png"},
       1,
       "brakto: cells.png: the cell T1 holds nothing but its top-left pixel's colour, index 3: "
       "no drawing to trim to (--skip-blank leaves such cells out)\n"},
      {{"--trim", "--grid", "20x20", "--skip-blank", "blank.png"},
       1,
       "brakto: blank.png: every cell of the grid holds nothing but its background: no piece is "
       "left\n"},
      // The strips --split makes of a trimmed piece are named once it is trimmed, and checked.
      {{"-f", "asm", "--trim", "-r", "0,0,319,199=S", "-r", "0,0,39,39=S1", "--split",
        "screen.pcx"},
       2,
       "brakto: screen.pcx: two pieces define the name S1\nTry 'brakto --help'.\n"},
      // Usage: -r auto is the whole picture, no rectangle beside others and of no name.
      {{"-r", "auto", "-r", "1,2,3,4", "plain.png"},
       2,
       "brakto: '-r auto' is the whole picture trimmed, beside no other -r; '--trim' trims each "
       "rectangle given\nTry 'brakto --help'.\n"},
      {{"-r", "auto=Hero", "plain.png"},
       2,
       "brakto: the rectangle 'auto=Hero' takes no name: '-r auto' is named by -n\nTry 'brakto "
       "--help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    std::vector<std::string> args = {"-f", "c", "-o", "out.h", "-n", "T"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const convtest::ProcessResult r = Brakto(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(testsupport::FileExists(dir_ / "out.h"));
    std::remove((dir_ / "out.h").c_str());
  }
}

// Trimmed first, the asm form's limit is the drawing's: a screen of 64000 bytes whose drawing
// holds fewer than 24000 writes what the rectangle of Pillow's box writes, byte for byte.
TEST_F(Trimmed, TheAsmLimitIsTheDrawings) {
  const convtest::ProcessResult whole =
      Brakto({"-o", "whole.pas", "-n", "W", "-r", "0,0,319,199", "wide.pcx"});
  ASSERT_EQ(whole.code, 1);
  EXPECT_NE(whole.err.find("the rectangle is 64000 bytes"), std::string::npos) << whole.err;
  const convtest::ProcessResult trimmed =
      Brakto({"-o", "trimmed.pas", "-n", "W", "-r", "auto", "wide.pcx"});
  ASSERT_EQ(trimmed.code, 0) << trimmed.err;
  const convtest::ProcessResult boxed =
      Brakto({"-o", "boxed.pas", "-n", "W", "-r", ReadFile(dir_ / "wide.box"), "wide.pcx"});
  ASSERT_EQ(boxed.code, 0) << boxed.err;
  EXPECT_EQ(ReadFile(dir_ / "trimmed.pas"), ReadFile(dir_ / "boxed.pas"));
  EXPECT_NE(ReadFile(dir_ / "trimmed.pas").find("Procedure W"), std::string::npos);
}

}  // namespace
