// The bash completion as a person meets it: a real interactive bash on a pseudo-terminal, without
// the bash-completion package, the completion file the build made sourced; a line is typed with
// its TABs, and the line readline then holds is read back through a key bound to print it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace {

using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::SourcePath;
using testsupport::TempDir;

struct CompletionCase {
  const char* name;
  const char* typed;     // the keys, "\t" for TAB
  const char* line;      // what the line holds after them
  bool extglob = false;  // switched on in the shell before
};
void PrintTo(const CompletionCase& c, std::ostream* os) {
  *os << c.name << ": " << c.typed;
}

class Completion : public testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, CompletesTheLine) {
  const auto& c = GetParam();
  TempDir dir;
  for (const char* file : {"logo.pcx", "logo.txt", "LOGO.PAS", "LOGO.h", "LOGO.bin", "notes.txt",
                           "my pic.PCX", "photo.png", "photo.txt", "swatch.gpl", "swatch.txt"}) {
    testsupport::WriteFile(dir / file, "");
  }
  mkdir((dir / "pics").c_str(), 0755);

  PtyOptions options;
  options.args = {BASH, "--norc", "--noprofile", "-i"};
  options.cwd = dir.path();
  options.env = {"PS1=$ ", "INPUTRC=/dev/null", "HOME=" + dir.path(), "HISTFILE=/dev/null",
                 "LC_ALL=C.UTF-8"};
  PtySession bash(options);
  // Ctrl-T prints the line readline holds between markers, written with escapes so that the echo
  // of this very command does not hold them.
  bash.Send(std::string(c.extglob ? "shopt -s extglob\n" : "shopt -u extglob\n") + "source '" +
            COMPLETION + "'\n" +
            R"x(bind -x '"\C-t": printf "\x4cINE<%s>\x45ND%s/\x44ONE\n" "$READLINE_LINE" )x"
            R"x("$(shopt -q extglob && echo +extglob)"')x"
            "\necho \\R\\EADY\n");
  ASSERT_TRUE(bash.WaitFor("READY")) << bash.Output();
  const size_t start = bash.Output().size();
  bash.Send(std::string(c.typed) + "\x14");
  ASSERT_TRUE(bash.WaitFor("/DONE")) << bash.Output();
  const std::string said = bash.Output().substr(start);
  const auto open = said.find("LINE<");
  const auto close = said.rfind(">END");
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos && close > open) << said;
  EXPECT_EQ(said.substr(open + 5, close - open - 5), c.line);
  // extglob is as the shell had it: the completion switches it on for itself alone.
  const bool extglob_after = said.find(">END+extglob", close) != std::string::npos;
  EXPECT_EQ(extglob_after, c.extglob);
  bash.Send(
      "\x15"
      "exit\n");
  EXPECT_EQ(bash.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Completion,
    testing::Values(
        CompletionCase{"LongOptionEndsInEquals", "brakto --out\t", "brakto --output="},
        CompletionCase{"FileBehindEquals", "brakto --output=LO\t", "brakto --output=LOGO.PAS "},
        CompletionCase{"FileBehindShortOption", "trimbel -o LO\t", "trimbel -o LOGO.PAS "},
        CompletionCase{"StandardOutput", "trimbel --output -\t", "trimbel --output - "},
        CompletionCase{"OnlyPictures", "brakto lo\t", "brakto logo.pcx "},
        CompletionCase{"PicturesWithExtglobOn", "trimbel lo\t", "trimbel logo.pcx ", true},
        CompletionCase{"PictureNameWithASpace", "brakto my\t", "brakto my\\ pic.PCX "},
        CompletionCase{"Folder", "brakto pi\t", "brakto pics/"},
        CompletionCase{"NoTextFile", "brakto no\t", "brakto no"},
        CompletionCase{"NothingForAName", "brakto -n lo\t", "brakto -n lo"},
        CompletionCase{"NothingForTheRectangle", "brakto --rect=lo\t", "brakto --rect=lo"},
        CompletionCase{"RectangleOption", "brakto --rec\t", "brakto --rect="},
        CompletionCase{"TrimmedRectangle", "brakto -r a\t", "brakto -r auto "},
        CompletionCase{"TrimOption", "brakto --tr\t", "brakto --trim "},
        CompletionCase{"GridOption", "brakto --gr\t", "brakto --grid="},
        CompletionCase{"SkipBlankOption", "brakto --sk\t", "brakto --skip-blank "},
        CompletionCase{"SplitOption", "brakto --spl\t", "brakto --split "},
        CompletionCase{"FormBehindEquals", "trimbel --format=co\t", "trimbel --format=const "},
        CompletionCase{"FormBehindShortOption", "brakto -f b\t", "brakto -f bin "},
        CompletionCase{"HeaderForTheCForm", "brakto -f c -o LO\t", "brakto -f c -o LOGO.h "},
        CompletionCase{"RawBytesForTheBinForm", "brakto --format=bin -o LO\t",
                       "brakto --format=bin -o LOGO.bin "},
        CompletionCase{"NoGridForTrimbel", "trimbel --gr\t", "trimbel --gr"},
        CompletionCase{"PaletteOption", "brakto --pal\t", "brakto --palette="},
        CompletionCase{"PaletteFileOfGimp", "trimbel --palette=sw\t",
                       "trimbel --palette=swatch.gpl "},
        CompletionCase{"NearestForBrakto", "brakto --ne\t", "brakto --nearest "},
        CompletionCase{"NearestForTrimbel", "trimbel --ne\t", "trimbel --nearest "},
        CompletionCase{"PngPicture", "brakto ph\t", "brakto photo.png "},
        CompletionCase{"NoRectangleForTrimbel", "trimbel --re\t", "trimbel --re"},
        CompletionCase{"OptionWithoutValue", "trimbel --sho\t", "trimbel --show "},
        CompletionCase{"ProgramByItsPath", "build/bin/brakto --na\t", "build/bin/brakto --name="},
        CompletionCase{"DemoOptions", "testvorn --ve\t", "testvorn --version "},
        CompletionCase{"DemoTakesNoFile", "testvorn lo\t", "testvorn lo"},
        CompletionCase{"PaletteFile", "trimbel --palette=lo\t", "trimbel --palette=logo.pcx "},
        CompletionCase{"PictureAfterTheOptionsEnd", "brakto -- lo\t", "brakto -- logo.pcx "}),
    [](const testing::TestParamInfo<CompletionCase>& p) { return std::string(p.param.name); });

}  // namespace
