// The real programs as a build calls them: options, no controlling terminal, the standard input on
// /dev/null. Each case: the arguments, the exit code, the standard error's line, and what became
// of the Pascal file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "converters/frontend.h"
#include "converters/option_table.h"
#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::FileExists;
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Old content of out.pas, written before each run. A case with no expected file passes only if
// these bytes are still there, so a refused run that emptied or truncated its output would show
// up.
constexpr const char* kOld = "old\r\n";

// 128 characters, one more than Free Pascal takes in an identifier.
constexpr char kTooLongName[] =
    "Lxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

// One row of the table is one test. The pointers refer to string constants, which outlive every
// test, so copying a row is cheap apart from its arguments.
struct OptionCase {
  // Also the suffix of the test's name, so it must be unique in the table and made of letters,
  // digits or underscores, as GoogleTest demands.
  const char* name;
  const char* program;
  // The arguments after the program's path, in the order given. The test puts the path in front.
  std::vector<std::string> args;
  // In this table 0 is success or information, 1 a well-formed rectangle that cannot be converted
  // (empty, outside or too large), and 2 any other refusal, including a picture that is missing or
  // cut short.
  int code;
  const char* err;       // the standard error, whole
  const char* out;       // the standard output: whole, or its start when it ends in "..."
  const char* expected;  // data/<expected> is what out.pas holds; nullptr: out.pas kept as "old"
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. Without it a failure would print the row as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

class ConverterOptions : public ::testing::TestWithParam<OptionCase> {};

// Runs one row in a directory of its own, so the rows do not depend on their order. The checks are
// EXPECTs, so a failing exit code still lets the message and the file be compared.
TEST_P(ConverterOptions, ExitCodeMessageAndFile) {
  const auto& c = GetParam();
  TempDir dir;
  WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  WriteFile(dir / "palette.pcx", ReadFile(DataPath("palette.pcx")));
  WriteFile(dir / "out.pas", kOld);
  // A picture cut short inside its data.
  const std::string whole = ReadFile(DataPath("picture.pcx"));
  // A PCX header is 128 bytes, so this keeps the header and the first 2000 bytes of encoded data.
  // The header still promises the full picture, and the shortage is met only while rows are
  // decoded: the EndsEarly row expects it at row 14.
  WriteFile(dir / "cut.pcx", whole.substr(0, 128 + 2000));
  // Taken after all the inputs are written and before the run. As out.pas already exists, a
  // successful conversion leaves the list the same, while a leftover temporary file would change
  // it.
  const auto before = ListDir(dir.path());

  std::vector<std::string> args = {BinPath(c.program)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const auto r = RunWithoutTerminal(args, dir.path());
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_EQ(r.err, c.err);
  const std::string out = c.out;
  // The dots are a marker and are cut off both sides before comparing: "Usage: x..." (11
  // characters) compares the first 8. A shorter output fails, as its substr is shorter. A text of
  // just "..." is compared whole, because the size must exceed 3.
  if (out.size() > 3 && out.substr(out.size() - 3) == "...") {
    EXPECT_EQ(r.out.substr(0, out.size() - 3), out.substr(0, out.size() - 3)) << r.out;
  } else {
    EXPECT_EQ(r.out, out);
  }
  // The conversion is compared byte for byte, line ends included. With no expected file the old
  // content must have survived, which also covers the row that writes to the standard output.
  if (c.expected != nullptr) {
    EXPECT_EQ(ReadFile(dir / "out.pas"), ReadFile(DataPath(c.expected)));
  } else {
    EXPECT_EQ(ReadFile(dir / "out.pas"), kOld);
  }
  EXPECT_EQ(ListDir(dir.path()), before) << "no file left behind";
}

// Arguments shared by several rows, lacking the picture. Both corners belong to the rectangle, so
// it spans columns 100 to 110 and rows 50 to 60: 11 by 11 pixels.
const std::vector<std::string> kRect = {"-o", "out.pas", "-n", "Picture", "-r", "100,50,110,60"};
// The first list is taken by value, so appending to it leaves kRect as it was for the next row.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Some numbers are chosen to sit on an edge. TooLarge asks for 121 columns by 200 rows, 24200
// bytes at one byte a pixel, just over the 24000 allowed. OutsideWhateverTheSize uses 65855, which
// is 65536 + 319: cut to 16 bits it would become 319, the last valid column, and pass unnoticed.
// The hexadecimal row spells the shared rectangle another way ($64 is 100, $6e is 110, $3C is 60),
// so it must give the same file. A new row needs its whole error text, final line break included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterOptions,
    ::testing::Values(
        // What was typed is echoed so that an Esc in it reaches the terminal as text.
        OptionCase{"EscInAnExtraArgument", "trimbel",
                   Plus({"-o", "out.pas", "-n", "P", "palette.pcx"}, {"x\x1b[2J"}), 2,
                   "trimbel: extra argument 'x'$'\\033''[2J'\nTry 'trimbel --help'.\n", "",
                   nullptr},
        OptionCase{"EscInTheRectangle",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "\x1b[?1049h", "picture.pcx"},
                   2,
                   "brakto: the rectangle ''$'\\033''[?1049h' is not four integers "
                   "X1,Y1,X2,Y2\nTry 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"EscInAnUnknownOption",
                   "brakto",
                   {"--x\x1b[?25l", "picture.pcx"},
                   2,
                   "brakto: unrecognized option '--x'$'\\033''[?25l'\nTry 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"Help",
                   "brakto",
                   {"--help"},
                   0,
                   "",
                   "Usage: brakto [-o FILE] [-n NAME] [-f FORM] [-r ...",
                   nullptr},
        OptionCase{"HelpShort",
                   "trimbel",
                   {"-h"},
                   0,
                   "",
                   "Usage: trimbel [-o FILE] [-n NAME] [-f FORM] [--palette FILE [--nearest]]\n...",
                   nullptr},
        OptionCase{"Version", "brakto", {"--version"}, 0, "", "brakto 1.0\n", nullptr},
        OptionCase{"VersionShort", "trimbel", {"-V"}, 0, "", "trimbel 1.0\n", nullptr},
        OptionCase{"Converts", "brakto", Plus(kRect, {"picture.pcx"}), 0, "", "",
                   "picture.rect-100-50-110-60.pas"},
        OptionCase{"ConvertsLongOptions",
                   "brakto",
                   {"--output=out.pas", "--name=Corner", "--rect=300,190,319,199", "picture.pcx"},
                   0,
                   "",
                   "",
                   "picture.rect-300-190-319-199.pas"},
        OptionCase{"PictureFirst",
                   "trimbel",
                   {"palette.pcx", "-n", "LogoPalette", "--output", "out.pas"},
                   0,
                   "",
                   "",
                   "palette.trimbel.pas"},
        OptionCase{"StandardOutput",
                   "brakto",
                   {"-o", "-", "-n", "Picture", "-r", "100,50,110,60", "picture.pcx"},
                   0,
                   "",
                   "{\r\n    This code was generated by Brakto v1.0\r\n...",
                   nullptr},
        OptionCase{"TooLarge",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "0,0,120,199", "picture.pcx"},
                   1,
                   "brakto: picture.pcx: the rectangle is 24200 bytes; Pascal allows statements "
                   "of at most 24000 bytes; --split cuts it into strips of whole rows, and "
                   "--format const, c or bin takes it whole\n",
                   "",
                   nullptr},
        OptionCase{"Empty",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "5,0,4,9", "picture.pcx"},
                   1,
                   "brakto: picture.pcx: the rectangle 5,0,4,9 is empty: X2 must not be less "
                   "than X1, nor Y2 less than Y1\n",
                   "",
                   nullptr},
        OptionCase{"OutsideWhateverTheSize",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "0,0,65855,3", "picture.pcx"},
                   1,
                   "brakto: picture.pcx: the rectangle 0,0,65855,3 is not inside the picture: "
                   "columns run from 0 to 319\n",
                   "",
                   nullptr},
        OptionCase{
            "HugeNumbers",
            "brakto",
            {"-o", "out.pas", "-n", "P", "-r", "0,0,3,99999999999999999999999", "picture.pcx"},
            2,
            "brakto: the rectangle '0,0,3,99999999999999999999999' is out of range\n"
            "Try 'brakto --help'.\n",
            "",
            nullptr},
        OptionCase{"RectInHexadecimalAndWithSigns",
                   "brakto",
                   {"-o", "out.pas", "-n", "Picture", "-r", "$64,+50,$6e,+$3C", "picture.pcx"},
                   0,
                   "",
                   "",
                   "picture.rect-100-50-110-60.pas"},
        OptionCase{"RectWithTwoSigns",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "1,+-2,3,4", "picture.pcx"},
                   2,
                   "brakto: the rectangle '1,+-2,3,4' is not four integers X1,Y1,X2,Y2\n"
                   "Try 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"RectNotFourIntegers",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "1,2,3", "picture.pcx"},
                   2,
                   "brakto: the rectangle '1,2,3' is not four integers X1,Y1,X2,Y2\n"
                   "Try 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"UnknownOption",
                   "trimbel",
                   {"--colour"},
                   2,
                   "trimbel: unrecognized option '--colour'\nTry 'trimbel --help'.\n",
                   "",
                   nullptr},
        OptionCase{"NoRectForTrimbel",
                   "trimbel",
                   {"-r", "1,2,3,4"},
                   2,
                   "trimbel: invalid option -- 'r'\nTry 'trimbel --help'.\n",
                   "",
                   nullptr},
        // A value given to an option that takes none, also to an abbreviation of it.
        OptionCase{"ArgumentToHelp",
                   "brakto",
                   {"--help=x"},
                   2,
                   "brakto: option '--help' doesn't allow an argument\nTry 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"ArgumentToShow",
                   "trimbel",
                   {"--show=yes"},
                   2,
                   "trimbel: option '--show' doesn't allow an argument\nTry 'trimbel --help'.\n",
                   "",
                   nullptr},
        OptionCase{"ArgumentToAnAbbreviation",
                   "brakto",
                   {"--skip=1"},
                   2,
                   "brakto: option '--skip-blank' doesn't allow an argument\n"
                   "Try 'brakto --help'.\n",
                   "",
                   nullptr},
        // A long option is taken by any abbreviation that begins no other of the converter's
        // own options, and an ambiguous one is named with its possibilities in --help's order.
        OptionCase{"AbbreviatedLongOptions",
                   "brakto",
                   {"--out=out.pas", "--na", "Picture", "--rec=100,50,110,60", "picture.pcx"},
                   0,
                   "",
                   "",
                   "picture.rect-100-50-110-60.pas"},
        OptionCase{"AmbiguousAbbreviation",
                   "brakto",
                   {"--s", "picture.pcx"},
                   2,
                   "brakto: option '--s' is ambiguous; possibilities: '--skip-blank' '--split' "
                   "'--show' '--strict' '--sprite'\nTry 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"AmbiguousAbbreviationWithAValue",
                   "trimbel",
                   {"--n=P", "palette.pcx"},
                   2,
                   "trimbel: option '--n=P' is ambiguous; possibilities: '--name' '--nearest' "
                   "'--no-dialogue'\n"
                   "Try 'trimbel --help'.\n",
                   "",
                   nullptr},
        // Trimbel cuts no pieces: --sho is its --show alone (--s and --sh begin its --shade too).
        OptionCase{"AbbreviationAmongTheConvertersOwn",
                   "trimbel",
                   {"--sho=1"},
                   2,
                   "trimbel: option '--show' doesn't allow an argument\nTry 'trimbel --help'.\n",
                   "",
                   nullptr},
        OptionCase{"MissingArgument",
                   "brakto",
                   {"-o"},
                   2,
                   "brakto: option '-o' requires an argument\nTry 'brakto --help'.\n",
                   "",
                   nullptr},
        OptionCase{"ExtraArgument", "brakto", Plus(kRect, {"picture.pcx", "more.pcx"}), 2,
                   "brakto: extra argument 'more.pcx'\nTry 'brakto --help'.\n", "", nullptr},
        OptionCase{"NameNoIdentifier",
                   "brakto",
                   {"-o", "out.pas", "-n", "My Proc", "-r", "1,1,2,2", "picture.pcx"},
                   2,
                   "brakto: 'My Proc': the procedure's name is refused: it must be a Pascal "
                   "identifier: a letter or \"_\", then letters, digits and \"_\"\n"
                   "Try 'brakto --help'.\n",
                   "",
                   nullptr},
        // One character more than Free Pascal takes (the longest accepted one compiles: see the
        // Free Pascal test).
        OptionCase{"NameTooLongForFreePascal",
                   "trimbel",
                   {"-o", "out.pas", "-n", kTooLongName, "palette.pcx"},
                   2,
                   "trimbel: Lxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                   "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx: the "
                   "procedure's name is refused: it is longer than the 127 characters "
                   "Free Pascal takes in an identifier\nTry 'trimbel --help'.\n",
                   "",
                   nullptr},
        OptionCase{"NameReserved",
                   "trimbel",
                   {"-o", "out.pas", "-n", "unit", "palette.pcx"},
                   2,
                   "trimbel: unit: the procedure's name is refused: it is a reserved word of "
                   "Pascal\nTry 'trimbel --help'.\n",
                   "",
                   nullptr},
        OptionCase{"PictureMissing", "brakto", Plus(kRect, {"gone.pcx"}), 2,
                   "brakto: gone.pcx: cannot be opened: No such file or directory\n", "", nullptr},
        OptionCase{"OutputIsThePicture",
                   "trimbel",
                   {"-o", "./palette.pcx", "-n", "P", "palette.pcx"},
                   2,
                   "trimbel: ./palette.pcx: is the picture file itself\n",
                   "",
                   nullptr},
        OptionCase{"EndsEarly",
                   "brakto",
                   {"-o", "out.pas", "-n", "P", "-r", "0,0,9,199", "cut.pcx"},
                   2,
                   "brakto: cut.pcx: ends early, at row 14\n",
                   "",
                   nullptr},
        // Answers missing and no terminal to ask: one line naming them.
        OptionCase{"AnswersMissing",
                   "brakto",
                   {"-o", "-", "picture.pcx"},
                   2,
                   "brakto: missing -n NAME and -r X1,Y1,X2,Y2 (no terminal on the standard input "
                   "to ask)\n",
                   "",
                   nullptr}),
    [](const auto& item) { return std::string(item.param.name); });

}  // namespace

namespace {

// The width a terminal gives a line: its characters, a UTF-8 sequence counted once.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 sequence and add 0, while the others add 1. The
  // two bytes C3 A9 mask to C0 and 80, so they count as one column.
  for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Every program's usage fits a terminal of 80 columns.
TEST(ConverterOptions, HelpFitsEightyColumns) {
  TempDir dir;
  // The demo program is held to the same width as the two converters.
  for (const char* program : {"brakto", "trimbel", "testvorn"}) {
    const auto help = RunWithoutTerminal({BinPath(program), "--help"}, dir.path());
    EXPECT_EQ(help.code, 0) << program;
    // Guards the loop below, which would not run at all on an empty output and so would pass
    // without checking a line.
    EXPECT_GT(help.out.size(), 100u) << program << ": no usage written";
    size_t from = 0;
    while (from < help.out.size()) {
      const auto end = help.out.find('\n', from);
      // For a last line without a line break, end is npos and the length is huge, which substr
      // cuts to what remains.
      const std::string line = help.out.substr(from, end - from);
      EXPECT_LE(Columns(line), 80u) << program << ": " << line;
      // Must come before the step to the next line: npos + 1 wraps to 0, and the scan would start
      // again from the top without end.
      if (end == std::string::npos) break;
      from = end + 1;
    }
  }
}

// The committed files of the demo, made again by a build's commands without a terminal.
TEST(ConverterOptions, DemoFilesReproducedByteForByte) {
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(testsupport::SourcePath("testvorn/logo.pcx")));
  // The rectangle is 206 columns by 54 rows, 11124 bytes, so it fits one Pascal statement without
  // being split. The name and corners must be those the committed file was made with, as the
  // comparison is byte for byte.
  const auto brakto = RunWithoutTerminal(
      {BinPath("brakto"), "-o", "LOGO.PAS", "-n", "Logo", "-r", "57,50,262,103", "logo.pcx"},
      dir.path());
  EXPECT_EQ(brakto.code, 0) << brakto.err;
  // Joining the two streams checks with one comparison that both are empty, and prints whichever
  // was not.
  EXPECT_EQ(brakto.err + brakto.out, "") << "silence on success";
  EXPECT_EQ(ReadFile(dir / "LOGO.PAS"), ReadFile(testsupport::SourcePath("testvorn/LOGO.PAS")));
  // Reads the same logo.pcx, so this also relies on the first converter having left its input
  // unchanged.
  const auto trimbel = RunWithoutTerminal(
      {BinPath("trimbel"), "-o", "LOGOPAL.PAS", "-n", "LogoPalette", "logo.pcx"}, dir.path());
  EXPECT_EQ(trimbel.code, 0) << trimbel.err;
  EXPECT_EQ(trimbel.err + trimbel.out, "");
  EXPECT_EQ(ReadFile(dir / "LOGOPAL.PAS"),
            ReadFile(testsupport::SourcePath("testvorn/LOGOPAL.PAS")));
  // The order counts: in byte order "." comes before "P", and capitals before small letters. The
  // extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"LOGO.PAS", "LOGOPAL.PAS", "logo.pcx"}));
}

}  // namespace

namespace {

// The demo takes only -h and -V.
TEST(ConverterOptions, DemoHelpAndVersion) {
  TempDir dir;
  const auto version = RunWithoutTerminal({BinPath("testvorn"), "--version"}, dir.path());
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "testvorn 1.0\n");
  const auto help = RunWithoutTerminal({BinPath("testvorn"), "-h"}, dir.path());
  EXPECT_EQ(help.code, 0);
  // Searching backwards from position 0 can match only there, so a result of 0 means that the
  // output starts with this text.
  EXPECT_EQ(help.out.rfind("Usage: testvorn [-h] [-V]\n", 0), 0u) << help.out;
  // An option that both converters know, but the demo must refuse, in the same wording and with
  // the same exit code as theirs.
  const auto wrong = RunWithoutTerminal({BinPath("testvorn"), "--show"}, dir.path());
  EXPECT_EQ(wrong.code, 2);
  EXPECT_EQ(wrong.err, "testvorn: unrecognized option '--show'\nTry 'testvorn --help'.\n");
}

}  // namespace

namespace {

using converters::OptionEntry;
using converters::OptionId;
using converters::Tool;

// Each option of the table for each converter: listed in its --help and parsed when it takes it,
// refused as getopt refuses an unknown option when it does not.
struct TableCase {
  // Neither pointer owns anything: they refer to the converters' own constants and table, which
  // must last until the tests have run.
  const Tool* tool;
  const OptionEntry* option;
};
// Names the pair in a failure message as the command line would spell it, the program and then the
// long option.
void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.tool->name << " --" << c.option->name;
}

// Pairs each converter with the whole table, including the options it does not take, since
// refusing those is tested too.
std::vector<TableCase> TableCases() {
  std::vector<TableCase> cases;
  for (const Tool* tool : {&converters::kBrakto, &converters::kTrimbel}) {
    // The loop variable has to be a reference into the table. Were it a copy, the stored address
    // would point to a dead object once the loop moved on.
    for (const OptionEntry& option : converters::OptionTable()) cases.push_back({tool, &option});
  }
  return cases;
}

// A value each option that takes one accepts.
const char* SampleValue(const OptionEntry& option) {
  // Keyed by the long name without its dashes. A new option that takes a value needs an entry
  // here, or its test stops at the missing sample. The values only have to be accepted by the
  // parser, since --help ends the run before any conversion.
  static const std::map<std::string, const char*> kSamples = {{"output", "out.pas"},
                                                              {"name", "P"},
                                                              {"format", "c"},
                                                              {"rect", "1,2,3,4=Corner"},
                                                              {"grid", "8x8+1+1"},
                                                              {"palette", "palette.pcx"},
                                                              {"dependency-file", "out.d"},
                                                              {"preview", "p.png"},
                                                              {"fade", "16:63,0,0"},
                                                              {"shade", "32"},
                                                              {"remap", "palette.pcx"},
                                                              {"reserve", "0-15,240-255"},
                                                              {"rounding", "nearest"},
                                                              {"key", "0"},
                                                              {"sprite", "mask"},
                                                              {"table", "table.h"},
                                                              {"layout", "planar"},
                                                              {"phases", "1"}};
  // Gives nullptr for an unknown name, which the caller turns into a failure naming the option.
  const auto found = kSamples.find(option.name);
  return found == kSamples.end() ? nullptr : found->second;
}

// Runs of spaces and line breaks as one space: the help as written in the table.
std::string Squeezed(const std::string& text) {
  std::string squeezed;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n';
    // A blank is added only after a non-blank, so leading blanks vanish and a trailing run leaves
    // one space: "  a \n  b\n" becomes "a b ". That last space lets a help text at the very end
    // still be found with a space behind it.
    if (!space || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += space ? ' ' : c;
  }
  return squeezed;
}

class TableOption : public ::testing::TestWithParam<TableCase> {};

// Takes one of two paths. An option foreign to the converter must be absent from the help and
// refused by each of its names. One it takes must be listed in the right layout, accepted by each
// name, and refused when its value is missing or unwanted.
TEST_P(TableOption, InTheUsageAndParsedWhereTaken) {
  const Tool& tool = *GetParam().tool;
  const OptionEntry& option = *GetParam().option;
  const std::string program = tool.name;
  const std::string long_name = std::string("--") + option.name;
  const std::string try_help = "\nTry '" + program + " --help'.\n";
  TempDir dir;
  // Takes the arguments by value, so putting the program's path in front leaves the caller's list
  // alone.
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), BinPath(program));
    return RunWithoutTerminal(args, dir.path());
  };
  const auto help = run({"--help"});
  // An ASSERT, because the rest of the test reads this output and compares later runs with it.
  ASSERT_EQ(help.code, 0);

  // The refusal is expected as "unrecognized", which holds as long as the full name is not also
  // the beginning of an option this converter does take. It would then be accepted as an
  // abbreviation.
  if (!converters::Takes(tool, option)) {
    EXPECT_EQ(help.out.find(long_name), std::string::npos) << help.out;
    EXPECT_EQ(run({long_name}).err,
              program + ": unrecognized option '" + long_name + "'" + try_help);
    // A zero letter marks an option that has no short form.
    if (option.letter != '\0') {
      EXPECT_EQ(run({std::string{'-', option.letter}}).err,
                program + ": invalid option -- '" + option.letter + "'" + try_help);
    }
    return;
  }

  // Three blanks stand in for a missing letter so that the long names line up. Letter o, name
  // output and argument FILE would give "-o, --output=FILE"; without the letter it would be "
  // --output=FILE".
  std::string names = option.letter != '\0' ? std::string{'-', option.letter, ','} : "   ";
  names += " " + long_name + (option.argument != nullptr ? std::string("=") + option.argument : "");
  // At the start of a line, its help behind it or on the next line.
  const size_t listed = help.out.find("\n  " + names);
  // Must stop the test here, since the next check does arithmetic on the position found.
  ASSERT_NE(listed, std::string::npos) << names << "\n" << help.out;
  // The match began at the line break, so 3 skips it and the two spaces of indentation, and the
  // names' length leads to the character after them. Requiring a blank there stops a longer name
  // or argument from passing for this one.
  EXPECT_NE(std::string(" \n").find(help.out.at(listed + 3 + names.size())), std::string::npos);
  // The help may break this text over several indented lines, so it is sought in the squeezed
  // output, with a space on each side to match it whole.
  EXPECT_NE(Squeezed(help.out).find(std::string(" ") + option.help + " "), std::string::npos)
      << option.help;

  // Each of its names, with a value where it takes one, parsed before --help ends the run.
  std::vector<std::vector<std::string>> spellings = {{long_name}};
  // The long spelling stays at index 0 and the short one, if there is one, at index 1. The code
  // that adds the values relies on this.
  if (option.letter != '\0') spellings.push_back({std::string{'-', option.letter}});
  if (option.argument != nullptr) {
    const char* value = SampleValue(option);
    ASSERT_NE(value, nullptr) << "the test knows no value of " << long_name;
    // The two forms carry the value differently: "--name=P" is one word, while "-n" and "P" are
    // two.
    spellings[0][0] += std::string("=") + value;
    if (spellings.size() > 1) spellings[1].push_back(value);
  }
  for (std::vector<std::string> args : spellings) {
    // Options are parsed in order, so an error in the tested one would be reported before --help
    // is reached. With no error the run ends at the help, without needing a picture.
    args.emplace_back("--help");
    const auto r = run(args);
    EXPECT_EQ(r.code, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    // Of two options that end the run, the first wins: "--version --help" prints the version line,
    // and the others print the same help as before.
    EXPECT_EQ(r.out, option.id == OptionId::kVersion ? program + " 1.0\n" : help.out) << args[0];
  }

  // Its value is asked for, or refused, by the name it was given.
  if (option.argument != nullptr) {
    // The option is the last word, so nothing after it could be taken as its value.
    EXPECT_EQ(run({long_name}).err,
              program + ": option '" + long_name + "' requires an argument" + try_help);
  } else {
    // A value attached with "=" is the one way to offer one to an option that takes none.
    EXPECT_EQ(run({long_name + "=1"}).err,
              program + ": option '" + long_name + "' doesn't allow an argument" + try_help);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TableOption, ::testing::ValuesIn(TableCases()),
                         testsupport::PrintedName{});

// What glibc's getopt_long itself writes on the standard error for `word` (opterr on), given the
// converter's own arrays.
std::string GetoptSays(const Tool& tool, std::string word) {
  // Kept in a local variable because getopt_long is given pointers into it, which must stay valid
  // during the call.
  const converters::GetoptArrays arrays = converters::GetoptArraysOf(tool);
  // getopt starts its message with argv[0], so the bare name goes there, as in the converters' own
  // messages. It is a copy because argv needs writable characters.
  std::string name = tool.name;
  char* argv[] = {name.data(), word.data(), nullptr};
  FILE* said = std::tmpfile();
  // Sends out anything still buffered before the switch, so that it does not end up in the
  // captured text.
  std::fflush(stderr);
  // A second descriptor for the real standard error, kept so that it can be put back. Without it,
  // later failures of this process would be written to the temporary file.
  const int saved = dup(STDERR_FILENO);
  dup2(fileno(said), STDERR_FILENO);
  opterr = 1;
  // In glibc, 0 makes getopt start afresh and forget its place in the previous argument list. This
  // function is called many times in one process, each time with a new list.
  optind = 0;
  // Without the leading ':', getopt speaks.
  getopt_long(2, argv, arrays.short_options.c_str() + 1, arrays.long_options.data(), nullptr);
  // The message must reach the file before the descriptor is switched back, or buffered text would
  // go to the real standard error instead.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  // Writing through the duplicated descriptor moved the offset they share to the end, so reading
  // has to start over. An empty result means that getopt accepted the word.
  std::rewind(said);
  for (int c = std::fgetc(said); c != EOF; c = std::fgetc(said)) text += static_cast<char>(c);
  std::fclose(said);
  return text;
}

// Every abbreviation of every long option, bare and with a value, as each converter takes it: a
// word getopt refuses is refused in getopt's own words (an ambiguous one with its possibilities),
// each line then followed by the pointer to --help. getopt's "requires an argument" names the
// option in full, where the converters echo what was typed.
TEST(ConverterOptions, AbbreviationsRefusedInGetoptsWords) {
  TempDir dir;
  // Counts the ambiguous words met, so that the test cannot pass without having tried one.
  int ambiguous = 0;
  for (const Tool* tool : {&converters::kBrakto, &converters::kTrimbel}) {
    for (const OptionEntry& option : converters::OptionTable()) {
      const std::string name = option.name;
      // Runs from no letters to the full name, both included. A name of 5 letters gives 6 lengths
      // and, with the two endings, 12 words, less the bare "--". Options that the converter does
      // not take are tried as well.
      for (size_t length = 0; length <= name.size(); ++length) {
        for (const char* value : {"", "=1"}) {
          const std::string word = "--" + name.substr(0, length) + value;
          if (word == "--") continue;  // the end of the options
          const std::string getopt = GetoptSays(*tool, word);
          // Words that getopt accepts are skipped without running the program. So are those
          // lacking a value, where the two wordings differ by design.
          if (getopt.empty() || getopt.find("requires an argument") != std::string::npos) continue;
          ambiguous += getopt.find("is ambiguous") != std::string::npos;
          const auto r = RunWithoutTerminal({BinPath(tool->name), word}, dir.path());
          EXPECT_EQ(r.code, 2) << tool->name << " " << word;
          // getopt's text already ends with a line break, so the pointer to --help follows
          // directly.
          EXPECT_EQ(r.err, getopt + "Try '" + tool->name + " --help'.\n") << word;
        }
      }
    }
  }
  EXPECT_GT(ambiguous, 0);
}

// Each converter's --help in 80 columns, and its usage (the lines up to the description) naming
// every option it takes: by its letter, its long name or gcc's spelling.
TEST(ConverterOptions, HelpInEightyColumnsWithEveryOptionInTheUsage) {
  TempDir dir;
  for (const Tool* tool : {&converters::kBrakto, &converters::kTrimbel}) {
    const auto help = RunWithoutTerminal({BinPath(tool->name), "--help"}, dir.path());
    ASSERT_EQ(help.code, 0);
    std::istringstream lines(help.out);
    std::string usage;
    bool in_usage = true;
    for (std::string line; std::getline(lines, line);) {
      // Counts bytes, which is at least as strict as counting characters.
      EXPECT_LE(line.size(), 80u) << line;
      // The first line opens the usage, and lines indented by at least nine spaces continue it.
      // The first other line closes it for good, so indented lines in the descriptions further
      // down are not added.
      if (in_usage && (usage.empty() || line.starts_with("         "))) {
        // Replaces the indentation and the line break by one space, so an option and its argument
        // parted by a line break are still found as "-MF FILE".
        usage += line.substr(line.find_first_not_of(' ')) + " ";
      } else {
        in_usage = false;
      }
    }
    for (const OptionEntry& option : converters::OptionTable()) {
      // Help and version are left out of this check, as the usage need not name them.
      if (!converters::Takes(*tool, option) || option.id == OptionId::kHelp ||
          option.id == OptionId::kVersion) {
        continue;
      }
      // The two dependency options are tested first because their gcc spelling takes precedence
      // over a letter or long name of their own. For the others the letter is preferred, and the
      // long name serves where there is none.
      const std::string spelled = option.id == OptionId::kDependencies     ? "-MD"
                                  : option.id == OptionId::kDependencyFile ? "-MF FILE"
                                  : option.letter != '\0' ? std::string{'-', option.letter}
                                                          : std::string("--") + option.name;
      // Looks for the opening bracket and the start of the item, so "[-o" matches "[-o FILE]", and
      // an option nested in another's brackets, like "[--nearest]", is found as well.
      EXPECT_NE(usage.find("[" + spelled), std::string::npos) << tool->name << " " << spelled;
    }
    EXPECT_NE(usage.find("[@FILE]... [PICTURE]"), std::string::npos) << usage;
  }
}

}  // namespace
