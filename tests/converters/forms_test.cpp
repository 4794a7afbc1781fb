// The forms of a generated file read back by the compilers they are made for. For one picture and
// one list of pieces each form must give the same values, and those must be what Pillow decodes
// from the picture (its pixels cut out, or its palette shifted to 6 bits):
//   asm    through Free Pascal (Turbo Pascal mode, Intel syntax), the bytes behind the entry code;
//   const  through Free Pascal in its default, Turbo Pascal and Object Pascal modes;
//   c      through gcc -std=c89 -pedantic -Wall -Werror and through g++;
//   bin    the file's bytes themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// A piece as the test expects it: its name and rectangle (a palette piece has none).
struct Expected {
  std::string name;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
};

struct FormCase {
  const char* name;
  const char* program;  // brakto or trimbel
  const char* picture;  // in the test data folder
  std::vector<std::string> args;
  std::vector<Expected> pieces;  // for trimbel one piece, the palette
  bool asm_refused;              // too large for the asm form
};
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

// What Pillow decodes: each piece's pixels row by row, or the palette's 768 values shifted right by
// two. One line of values per piece.
std::vector<std::vector<int>> Reference(const FormCase& c, const TempDir& dir) {
  std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nassert im.mode == 'P'\n";
  if (std::string(c.program) == "trimbel") {
    script += "print(' '.join(str(v >> 2) for v in im.getpalette()[:768]))\n";
  } else {
    for (const Expected& p : c.pieces) {
      script += "print(' '.join(map(str, im.crop((" + std::to_string(p.x1) + ", " +
                std::to_string(p.y1) + ", " + std::to_string(p.x2 + 1) + ", " +
                std::to_string(p.y2 + 1) + ")).tobytes())))\n";
    }
  }
  WriteFile(dir / "reference.py", script);
  const std::string command = "/usr/bin/python3 '" + (dir / "reference.py") + "' '" +
                              DataPath(c.picture) + "' > '" + (dir / "reference.txt") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "Pillow could not read " << c.picture;
  std::vector<std::vector<int>> values;
  std::istringstream lines(ReadFile(dir / "reference.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    values.emplace_back();
    for (int v = 0; words >> v;) values.back().push_back(v);
  }
  return values;
}

// Runs the converter with the case's arguments in `form`, writing `file` in `dir`.
convtest::ProcessResult RunIn(const FormCase& c, const std::string& form, const TempDir& dir,
                              const std::string& file) {
  std::vector<std::string> args = {BinPath(c.program), "-f", form, "-o", file};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(DataPath(c.picture));
  return RunWithoutTerminal(args, dir.path());
}

// The same, for a run that must succeed silently; its exit code.
int Convert(const FormCase& c, const std::string& form, const TempDir& dir,
            const std::string& file) {
  const auto r = RunIn(c, form, dir, file);
  EXPECT_EQ(r.err, "") << form;
  return r.code;
}

// Reads the values a program printed: blocks of one value a line, each block ended by "-".
std::vector<std::vector<int>> Blocks(const std::string& text) {
  std::vector<std::vector<int>> blocks(1);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line == "-") {
      blocks.emplace_back();
    } else {
      blocks.back().push_back(std::stoi(line));
    }
  }
  blocks.pop_back();
  return blocks;
}

// Compiles and runs `source` in `dir`; the program's standard output, or "" with a failure.
std::string CompileAndRun(const TempDir& dir, const std::string& compile) {
  const std::string command =
      "cd '" + dir.path() + "' && " + compile + " > build.log 2>&1 && ./readback > out.txt";
  EXPECT_EQ(std::system(command.c_str()), 0) << compile << "\n" << ReadFile(dir / "build.log");
  return ReadFile(dir / "out.txt");
}

bool Palette(const FormCase& c) {
  return std::string(c.program) == "trimbel";
}

// The picture pieces' blocks begin with their width and height.
std::vector<std::vector<int>> WithSizes(const FormCase& c,
                                        const std::vector<std::vector<int>>& values) {
  std::vector<std::vector<int>> blocks;
  for (size_t i = 0; i < c.pieces.size() && i < values.size(); ++i) {
    blocks.emplace_back();
    if (!Palette(c)) blocks.back() = {c.pieces[i].Width(), c.pieces[i].Height()};
    blocks.back().insert(blocks.back().end(), values[i].begin(), values[i].end());
  }
  return blocks;
}

class FormsAgree : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormsAgree, AsmThroughFreePascal) {
  const auto& c = GetParam();
  if (!Have("fpc")) GTEST_SKIP() << "Free Pascal (fpc) is not installed";
  TempDir dir;
  if (c.asm_refused) {
    const auto r = RunIn(c, "asm", dir, "PIECES.PAS");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--split"), std::string::npos) << r.err;
    EXPECT_FALSE(testsupport::FileExists(dir / "PIECES.PAS"));
    return;
  }
  ASSERT_EQ(Convert(c, "asm", dir, "PIECES.PAS"), 0);
  const auto reference = Reference(c, dir);
  ASSERT_EQ(reference.size(), c.pieces.size());
  // Each procedure's bytes from its address on: the entry code of Free Pascal on x86-64 (push rbp;
  // mov rbp, rsp), then the values.
  std::string program =
      "program ReadBack;\n{$I PIECES.PAS}\ntype bytes = array[0..65535] of byte;\n"
      "var b: ^bytes; i: longint;\nbegin\n";
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    program += "  b := @" + c.pieces[i].name + ";\n  for i := 0 to " +
               std::to_string(reference[i].size() + 3) + " do writeln(b^[i]);\n  writeln('-');\n";
  }
  program += "end.\n";
  WriteFile(dir / "readback.pas", program);
  const auto blocks = Blocks(CompileAndRun(dir, "fpc -Mtp -Rintel readback.pas"));
  ASSERT_EQ(blocks.size(), reference.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(c.pieces[i].name);
    std::vector<int> expected = {0x55, 0x48, 0x89, 0xE5};
    expected.insert(expected.end(), reference[i].begin(), reference[i].end());
    EXPECT_EQ(blocks[i], expected);
  }
}

TEST_P(FormsAgree, ConstThroughFreePascalInEachMode) {
  const auto& c = GetParam();
  if (!Have("fpc")) GTEST_SKIP() << "Free Pascal (fpc) is not installed";
  TempDir dir;
  ASSERT_EQ(Convert(c, "const", dir, "PIECES.INC"), 0);
  const std::string text = ReadFile(dir / "PIECES.INC");
  for (const auto& line : convtest::Lines(text)) {
    EXPECT_LE(line.size(), 127u) << "longer than Turbo Pascal takes: " << line;
  }
  std::string program = "program ReadBack;\n{$I PIECES.INC}\nvar i: longint;\nbegin\n";
  for (const Expected& p : c.pieces) {
    if (!Palette(c))
      program += "  writeln(" + p.name + "Width);\n  writeln(" + p.name + "Height);\n";
    program += "  for i := 0 to High(" + p.name + ") do writeln(" + p.name + "[i]);\n";
    program += "  writeln('-');\n";
  }
  program += "end.\n";
  WriteFile(dir / "readback.pas", program);
  const auto expected = WithSizes(c, Reference(c, dir));
  ASSERT_EQ(expected.size(), c.pieces.size());
  for (const char* mode : {"", "-Mtp ", "-Mobjfpc "}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Blocks(CompileAndRun(dir, std::string("fpc ") + mode + "readback.pas")), expected);
  }
}

TEST_P(FormsAgree, CThroughGccAndGxx) {
  const auto& c = GetParam();
  if (!Have("gcc") || !Have("g++")) GTEST_SKIP() << "gcc or g++ is not installed";
  TempDir dir;
  ASSERT_EQ(Convert(c, "c", dir, "pieces.h"), 0);
  std::string program = "#include <stdio.h>\n#include \"pieces.h\"\nint main(void) {\n  long i;\n";
  for (const Expected& p : c.pieces) {
    if (!Palette(c)) {
      program += "  printf(\"%d\\n%d\\n\", " + p.name + "Width, " + p.name + "Height);\n";
    }
    program += "  if (sizeof " + p.name + " != " + p.name + "Size) return 1;\n";
    program += "  for (i = 0; i < " + p.name + "Size; ++i) printf(\"%d\\n\", " + p.name + "[i]);\n";
    program += "  printf(\"-\\n\");\n";
  }
  program += "  return 0;\n}\n";
  WriteFile(dir / "readback.c", program);
  const auto expected = WithSizes(c, Reference(c, dir));
  ASSERT_EQ(expected.size(), c.pieces.size());
  EXPECT_EQ(Blocks(CompileAndRun(
                dir, "gcc -std=c89 -pedantic -Wall -Wextra -Werror -o readback readback.c")),
            expected);
  EXPECT_EQ(Blocks(CompileAndRun(dir, "g++ -x c++ -Wall -Wextra -Werror -o readback readback.c")),
            expected);
}

TEST_P(FormsAgree, BinIsTheValuesThemselves) {
  const auto& c = GetParam();
  TempDir dir;
  ASSERT_EQ(Convert(c, "bin", dir, "pieces.bin"), 0);
  std::string expected;
  for (const auto& piece : Reference(c, dir)) {
    for (const int v : piece) expected += static_cast<char>(v);
  }
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(dir / "pieces.bin"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormsAgree,
    ::testing::Values(
        FormCase{"OneRectangle",
                 "brakto",
                 "picture.pcx",
                 {"-n", "Picture", "-r", "100,50,110,60"},
                 {{"Picture", 100, 50, 110, 60}},
                 false},
        FormCase{"ThreePiecesInTheirOrder",
                 "brakto",
                 "picture.pcx",
                 {"-n", "Part", "-r", "0,0,27,0=Top", "-r", "300,190,319,199", "-r", "5,5,9,120"},
                 {{"Top", 0, 0, 27, 0}, {"Part2", 300, 190, 319, 199}, {"Part3", 5, 5, 9, 120}},
                 false},
        FormCase{"GridCells",
                 "brakto",
                 "picture.pcx",
                 {"-n", "Cell", "--grid", "150x90+10+15"},
                 {{"Cell1", 10, 15, 159, 104},
                  {"Cell2", 160, 15, 309, 104},
                  {"Cell3", 10, 105, 159, 194},
                  {"Cell4", 160, 105, 309, 194}},
                 false},
        FormCase{"WholeScreen",
                 "brakto",
                 "picture.pcx",
                 {"-n", "Screen", "-r", "0,0,319,199"},
                 {{"Screen", 0, 0, 319, 199}},
                 true},
        FormCase{"Palette", "trimbel", "palette.pcx", {"-n", "Pal"}, {{"Pal"}}, false}),
    testsupport::PrintedName());

}  // namespace
