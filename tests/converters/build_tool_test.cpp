// The converters in a build: the dependency file of -MD/-MF read by a real make and a real ninja
// (a changed palette or flag file rebuilds), --check against a built file, the name made of -o's
// stem, --no-dialogue and its environment variable at a real terminal, flag files, -v.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ListDir;
using testsupport::PtyOptions;
using testsupport::PtySession;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A folder with the test picture, a palette picture and a flag file holding the rectangle.
struct BuildFolder {
  TempDir dir;
  BuildFolder() {
    WriteFile(dir / "picture.pcx", ReadFile(DataPath("picture.pcx")));
    WriteFile(dir / "palette.pcx", ReadFile(DataPath("palette.pcx")));
    WriteFile(dir / "cut.flags", "# the corner\n-r 100,50,110,60\n");
  }
  std::string operator/(const std::string& name) const { return dir / name; }
};

// The file's times set `seconds` after now: newer than anything built before, without sleeping.
void TouchAhead(const std::string& path, int seconds) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += seconds;
  const struct timespec times[2] = {now, now};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct BuildTool {
  const char* name;
  const char* path;
  const char* file;      // the build file's name
  const char* contents;  // with @B for the program
  // The command that rebuilds what is out of date, and what it prints when nothing is.
  std::vector<std::string> build;
  const char* nothing_to_do;
};
void PrintTo(const BuildTool& t, std::ostream* os) {
  *os << t.name;
}

const char* const kRule =
    "@B -MD -o out.pas -n Corner --palette palette.pcx --nearest @cut.flags picture.pcx";

std::vector<BuildTool> BuildTools() {
  return {
      {"make",
       MAKE,
       "Makefile",
       "out.pas: picture.pcx\n\t@B -MD -o $@ -n Corner --palette palette.pcx --nearest "
       "@cut.flags $<\n-include out.d\n",
       {MAKE},
       "is up to date"},
      {"ninja",
       NINJA,
       "build.ninja",
       "rule cut\n  command = @B -MD -MF $out.d -o $out -n Corner --palette palette.pcx "
       "--nearest @cut.flags $in\n  depfile = $out.d\n  deps = gcc\n"
       "build out.pas: cut picture.pcx\n",
       {NINJA},
       "no work to do"},
  };
}

std::string WithProgram(std::string text) {
  for (size_t at; (at = text.find("@B")) != std::string::npos;) {
    text.replace(at, 2, BinPath("brakto"));
  }
  return text;
}

class DependencyFile : public testing::TestWithParam<BuildTool> {};

// Built once, nothing to do; each file the run read, made newer, rebuilds; the picture's name
// alone in the build file.
TEST_P(DependencyFile, EveryInputReadRebuilds) {
  const BuildTool& tool = GetParam();
  ASSERT_FALSE(std::string(tool.path).empty()) << tool.name << " is not installed";
  BuildFolder folder;
  WriteFile(folder / tool.file, WithProgram(tool.contents));
  const auto build = [&] { return RunWithoutTerminal(tool.build, folder.dir.path()); };
  const auto first = build();
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  const std::string built = ReadFile(folder / "out.pas");
  const auto direct =
      RunWithoutTerminal({BinPath("brakto"), "-o", "-", "-n", "Corner", "--palette", "palette.pcx",
                          "--nearest", "-r", "100,50,110,60", "picture.pcx"},
                         folder.dir.path());
  ASSERT_EQ(direct.code, 0) << direct.err;
  EXPECT_EQ(built, direct.out);
  if (tool.name == std::string("make")) {
    EXPECT_EQ(ReadFile(folder / "out.d"),
              "out.pas: picture.pcx palette.pcx cut.flags\n\npicture.pcx:\n\npalette.pcx:\n\n"
              "cut.flags:\n");
  }
  const auto again = build();
  EXPECT_NE((again.out + again.err).find(tool.nothing_to_do), std::string::npos) << again.out;

  int ahead = 10;
  for (const char* input : {"palette.pcx", "cut.flags", "picture.pcx"}) {
    WriteFile(folder / "out.pas", "stale\r\n");
    TouchAhead(folder / input, ahead);
    TouchAhead(folder / "out.pas", ahead - 5);
    ahead += 10;
    const auto rebuilt = build();
    EXPECT_EQ(rebuilt.code, 0) << input << rebuilt.err;
    EXPECT_EQ(ReadFile(folder / "out.pas"), built) << input << " made newer rebuilt nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, DependencyFile, testing::ValuesIn(BuildTools()),
                         testsupport::PrintedName{});

// The rule names as gcc writes them: a space behind a backslash, "$" doubled; a standard output
// needs -MF; a dependency file that cannot be made ends the run with the output left as it was.
TEST(DependencyFile, NamesWrittenForMakeAndFailuresTold) {
  BuildFolder folder;
  WriteFile(folder / "my $pic.pcx", ReadFile(DataPath("picture.pcx")));
  const std::string brakto = BinPath("brakto");
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), brakto);
    return RunWithoutTerminal(args, folder.dir.path());
  };
  auto r = run(
      {"-MF", "rule.mk", "-o", "a b.inc", "-f", "c", "-n", "P", "-r", "1,1,2,2", "my $pic.pcx"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(folder / "rule.mk"), "a\\ b.inc: my\\ $$pic.pcx\n\nmy\\ $$pic.pcx:\n");
  // make reads the rule back to the very names.
  WriteFile(folder / "Makefile", "include rule.mk\na\\ b.inc: ; @echo '$@ from $^'\n");
  const auto shown = RunWithoutTerminal({MAKE, "-s", "-B"}, folder.dir.path());
  EXPECT_EQ(shown.out, "a b.inc from my $pic.pcx\n") << shown.err;

  r = run({"-MD", "-o", "-", "-n", "P", "-r", "1,1,2,2", "picture.pcx"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "brakto: option '-MD' on the standard output needs '-MF FILE'\n"
            "Try 'brakto --help'.\n");
  for (const char* taken : {"kept.pas", "picture.pcx", "cut.flags"}) {
    r = run({"-MF", taken, "-o", "kept.pas", "-n", "P", "@cut.flags", "picture.pcx"});
    EXPECT_EQ(r.code, 2) << taken;
    EXPECT_EQ(r.err, std::string("brakto: the dependency file '") + taken +
                         "' is a file the run reads or writes\nTry 'brakto --help'.\n");
  }
  EXPECT_EQ(ReadFile(folder / "picture.pcx"), ReadFile(DataPath("picture.pcx")));
  WriteFile(folder / "kept.pas", "kept\r\n");
  r = run({"-MF", "no/such/dir.d", "-o", "kept.pas", "-n", "P", "-r", "1,1,2,2", "picture.pcx"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "brakto: no/such/dir.d: cannot be created: No such file or directory\n");
  EXPECT_EQ(ReadFile(folder / "kept.pas"), "kept\r\n");
}

// --check after a build: 0 and nothing written; after the picture changed, 1 naming the first line
// that differs; a missing file 1; the standard output a usage error.
TEST(Check, PassesAfterABuildFailsAfterAChange) {
  BuildFolder folder;
  const std::string brakto = BinPath("brakto");
  const std::vector<std::string> rule = {brakto,   "-o", "out.pas",       "-n",
                                         "Corner", "-r", "100,50,110,60", "picture.pcx"};
  const auto run = [&](const std::vector<std::string>& args) {
    return RunWithoutTerminal(args, folder.dir.path());
  };
  ASSERT_EQ(run(rule).code, 0);
  const std::string built = ReadFile(folder / "out.pas");
  TouchAhead(folder / "out.pas", -100);
  struct stat before = {};
  ASSERT_EQ(stat((folder / "out.pas").c_str(), &before), 0);
  std::vector<std::string> check = rule;
  check.emplace_back("--check");
  auto r = run(check);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  struct stat after = {};
  ASSERT_EQ(stat((folder / "out.pas").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the checked file was written";
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Another picture: the first data line differs (line 19 of the seed's layout).
  WriteFile(folder / "picture.pcx", ReadFile(DataPath("palette.pcx")));
  const auto files = ListDir(folder.dir.path());
  r = run(check);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "brakto: out.pas: differs from what would be written, first at line 19\n");
  EXPECT_EQ(ReadFile(folder / "out.pas"), built);
  EXPECT_EQ(ListDir(folder.dir.path()), files) << "--check left a file behind";

  // Another name: line 6, "Procedure Corner;".
  check[4] = "Other";
  WriteFile(folder / "picture.pcx", ReadFile(DataPath("picture.pcx")));
  r = run(check);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "brakto: out.pas: differs from what would be written, first at line 6\n");

  check[2] = "missing.pas";
  r = run(check);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "brakto: missing.pas: is missing: nothing to compare\n");
  EXPECT_EQ(ListDir(folder.dir.path()), files);

  check[2] = "-";
  r = run(check);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err,
            "brakto: option '--check' needs a file to compare, not the standard output\n"
            "Try 'brakto --help'.\n");
}

// --check over a text of several hundred KB, which it reads a block at a time: the same file
// passes, and each change (a byte far behind the start, at 64 KiB, the file cut at 128 KiB or
// short by its last byte, a line added at the end) names the line where it begins, as the first
// difference counted over the whole text gives it.
TEST(Check, ComparesALargeTextToItsEnd) {
  BuildFolder folder;
  const std::vector<std::string> rule = {
      BinPath("brakto"), "-f",  "c",       "-o",         "sheet.h", "-n", "S",
      "--grid",          "8x8", "--check", "picture.pcx"};
  std::vector<std::string> build = rule;
  build.erase(build.end() - 2);
  ASSERT_EQ(RunWithoutTerminal(build, folder.dir.path()).code, 0);
  const std::string built = ReadFile(folder / "sheet.h");
  ASSERT_GT(built.size(), 4u * 65536);
  const struct {
    const char* name;
    std::string text;
  } changes[] = {
      {"the same", built},
      {"a byte far in", built.substr(0, 200001) + "#" + built.substr(200002)},
      {"a byte at 64 KiB", built.substr(0, 65536) + "#" + built.substr(65537)},
      {"cut at 128 KiB", built.substr(0, 131072)},
      {"short by its last byte", built.substr(0, built.size() - 1)},
      {"a line more", built + "/* more */\r\n"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    WriteFile(folder / "sheet.h", change.text);
    const auto r = RunWithoutTerminal(rule, folder.dir.path());
    if (change.text == built) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      continue;
    }
    const auto differ =
        std::mismatch(built.begin(), built.end(), change.text.begin(), change.text.end());
    const auto line = 1 + std::count(built.begin(), differ.first, '\n');
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "brakto: sheet.h: differs from what would be written, first at line " +
                         std::to_string(line) + "\n");
  }
}

// A file written by a converter's own writer (sprites and the table of the pieces, the c form's
// guard) passes --check as every other does, in each form; the bin form's --table file is neither
// written nor compared then.
TEST(Check, PassesForEveryFormOfSprites) {
  BuildFolder folder;
  const auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), BinPath("brakto"));
    return RunWithoutTerminal(args, folder.dir.path());
  };
  for (const char* form : {"asm", "const", "c", "bin"}) {
    for (const char* kind : {"mask", "rle", "compiled"}) {
      if (std::string(form) == "bin" && std::string(kind) == "compiled") continue;
      SCOPED_TRACE(std::string(form) + " " + kind);
      std::vector<std::string> rule = {"-f",       form,     "-o",         "out.inc", "-n",
                                       "S",        "--grid", "8x8+100+50", "--key",   "0",
                                       "--sprite", kind,     "picture.pcx"};
      if (std::string(form) == "bin") rule.insert(rule.end() - 1, {"--table", "table.h"});
      ASSERT_EQ(run(rule).code, 0);
      std::remove((folder / "table.h").c_str());
      const auto files = ListDir(folder.dir.path());
      rule.insert(rule.end() - 1, "--check");
      const auto r = run(rule);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(ListDir(folder.dir.path()), files) << "--check wrote a file";
    }
  }
}

struct StemCase {
  const char* output;
  const char* form;
  const char* name;  // the name made, or nullptr: refused with `err`
  const char* err;
};
void PrintTo(const StemCase& c, std::ostream* os) {
  *os << c.output << " " << c.form;
}

class NameOfOutput : public testing::TestWithParam<StemCase> {};

// Without -n the file is the one written with -n set to the stem's identifier, byte for byte.
TEST_P(NameOfOutput, MadeOfTheStem) {
  const StemCase& c = GetParam();
  BuildFolder folder;
  const std::string out = folder / c.output;
  const auto r = RunWithoutTerminal(
      {BinPath("brakto"), "-f", c.form, "-o", out, "-r", "1,1,4,4", "picture.pcx"},
      folder.dir.path());
  if (c.name == nullptr) {
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("brakto: no name can be made of the output '") + out + "' (" +
                         c.err + "); give -n NAME\nTry 'brakto --help'.\n");
    EXPECT_EQ(ListDir(folder.dir.path()).size(), 3u) << "a file was written";
    return;
  }
  ASSERT_EQ(r.code, 0) << r.err;
  const auto named = RunWithoutTerminal(
      {BinPath("brakto"), "-f", c.form, "-o", "-", "-n", c.name, "-r", "1,1,4,4", "picture.pcx"},
      folder.dir.path());
  ASSERT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(ReadFile(out), named.out);
}

INSTANTIATE_TEST_SUITE_P(
    Stems, NameOfOutput,
    testing::Values(StemCase{"sprites.bin", "bin", "Sprites", nullptr},
                    StemCase{"sprites.pas", "asm", "Sprites", nullptr},
                    StemCase{"LOGO.PAS", "const", "LOGO", nullptr},
                    StemCase{"my-tiles.v2.h", "c", "My_tiles", nullptr},
                    StemCase{"_x.h", "c", "_x", nullptr},
                    StemCase{"9lives.pas", "asm", nullptr,
                             "\"9lives\": it must be a Pascal identifier: a letter or \"_\", then "
                             "letters, digits and \"_\""},
                    StemCase{"begin.pas", "asm", nullptr,
                             "\"Begin\": it is a reserved word of Pascal"},
                    StemCase{".pas", "asm", nullptr, "it has no stem"}),
    testsupport::PrintedName{});

struct NoDialogueCase {
  const char* name;
  std::vector<std::string> args;  // behind the program
  std::vector<std::string> env;
  const char* line;  // what the terminal shows, whole; nullptr: the dialogue asks
};
void PrintTo(const NoDialogueCase& c, std::ostream* os) {
  *os << c.name;
}

class NoDialogue : public testing::TestWithParam<NoDialogueCase> {};

// At a terminal, with the standard input on it, a run that lacks an answer asks, unless the
// dialogue is switched off: then one line names what is missing, and nothing is asked.
TEST_P(NoDialogue, AtATerminalNothingIsAsked) {
  const NoDialogueCase& c = GetParam();
  BuildFolder folder;
  PtyOptions options;
  options.args = {BinPath("brakto")};
  options.args.insert(options.args.end(), c.args.begin(), c.args.end());
  options.cwd = folder.dir.path();
  options.env = c.env;
  PtySession session(options);
  if (c.line == nullptr) {
    EXPECT_TRUE(session.WaitFor("X1 Coord (left)........: ")) << session.Output();
    return;  // the session ends the dialogue
  }
  EXPECT_EQ(session.Wait(), 2);
  std::string shown = session.Output();
  std::erase(shown, '\r');
  EXPECT_EQ(shown, c.line);
  EXPECT_EQ(ListDir(folder.dir.path()).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoDialogue,
    testing::Values(
        NoDialogueCase{"option",
                       {"--no-dialogue", "-o", "out.pas", "picture.pcx"},
                       {},
                       "brakto: missing -r X1,Y1,X2,Y2 (--no-dialogue: nothing is asked)\n"},
        NoDialogueCase{"variable",
                       {"-o", "out.pas"},
                       {"VGAPAS_NO_DIALOGUE=1"},
                       "brakto: missing PICTURE and -r X1,Y1,X2,Y2 (VGAPAS_NO_DIALOGUE: nothing "
                       "is asked)\n"},
        NoDialogueCase{"variable of 0 asks",
                       {"-o", "out.pas", "picture.pcx"},
                       {"VGAPAS_NO_DIALOGUE=0"},
                       nullptr},
        NoDialogueCase{"neither asks", {"-o", "out.pas", "picture.pcx"}, {}, nullptr}),
    testsupport::PrintedName{});

struct FlagCase {
  const char* name;
  const char* flags;  // the flag file "f"; "inner" holds "-n Corner"
  int code;
  const char* err;  // with code 0: the output is that of the rectangle given directly
};
void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << c.name;
}

class FlagFile : public testing::TestWithParam<FlagCase> {};

TEST_P(FlagFile, ReadAsTheCommandLine) {
  const FlagCase& c = GetParam();
  BuildFolder folder;
  WriteFile(folder / "f", c.flags);
  WriteFile(folder / "inner", "-n Corner\n");
  WriteFile(folder / "a b.pcx", ReadFile(DataPath("picture.pcx")));
  const auto r = RunWithoutTerminal({BinPath("brakto"), "-o", "-", "@f"}, folder.dir.path());
  EXPECT_EQ(r.code, c.code) << r.err;
  if (c.code != 0) {
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    return;
  }
  const auto direct = RunWithoutTerminal(
      {BinPath("brakto"), "-o", "-", "-n", "Corner", "-r", "100,50,110,60", "picture.pcx"},
      folder.dir.path());
  ASSERT_EQ(direct.code, 0);
  // The picture's name stands in the file's comment.
  std::string expected = direct.out;
  if (std::string(c.flags).find("b.pcx") != std::string::npos) {
    expected.replace(expected.find("picture.pcx"), 11, "a b.pcx");
  }
  EXPECT_EQ(r.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlagFile,
    testing::Values(
        FlagCase{"one a line", "-n\nCorner\n-r\n100,50,110,60\npicture.pcx\n", 0, ""},
        FlagCase{"several a line, comments",
                 "# cut\n-n Corner -r 100,50,110,60 # it\n"
                 "picture.pcx\n",
                 0, ""},
        FlagCase{"quoted name", "-n Corner -r 100,50,110,60 'a b.pcx'", 0, ""},
        FlagCase{"backslash", "-n Corner -r 100,50,110,60 a\\ b.pcx", 0, ""},
        FlagCase{"nested", "@inner -r 100,50,110,60 picture.pcx", 0, ""},
        FlagCase{"unclosed quote", "-n 'Corner", 2, "brakto: f: a quote is not closed\n"},
        FlagCase{"itself", "@f", 2, "brakto: f: flag files nested more than 10 deep\n"},
        FlagCase{"missing", "@nothing", 2, "brakto: nothing: No such file or directory\n"},
        FlagCase{"a folder", "@.", 2, "brakto: .: Is a directory\n"}),
    testsupport::PrintedName{});

// -v: one line per piece on the standard error, and only with -v.
TEST(Verbose, OneLinePerPiece) {
  BuildFolder folder;
  const auto r = RunWithoutTerminal({BinPath("brakto"), "-v", "-f", "bin", "-o", "cells.bin",
                                     "--grid", "100x60+10+80", "-r", "0,0,3,1=Top", "picture.pcx"},
                                    folder.dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "brakto: Cells1: 100x60, 6000 bytes at offset 0\n"
            "brakto: Cells2: 100x60, 6000 bytes at offset 6000\n"
            "brakto: Cells3: 100x60, 6000 bytes at offset 12000\n"
            "brakto: Cells4: 100x60, 6000 bytes at offset 18000\n"
            "brakto: Cells5: 100x60, 6000 bytes at offset 24000\n"
            "brakto: Cells6: 100x60, 6000 bytes at offset 30000\n"
            "brakto: Top: 4x2, 8 bytes at offset 36000\n");
  EXPECT_EQ(ReadFile(folder / "cells.bin").size(), 36008u);
  const auto palette = RunWithoutTerminal(
      {BinPath("trimbel"), "-v", "-o", "pal.pas", "-n", "Pal", "palette.pcx"}, folder.dir.path());
  EXPECT_EQ(palette.code, 0);
  EXPECT_EQ(palette.err, "trimbel: Pal: 768 bytes at offset 0\n");
}

struct PreviewCase {
  const char* name;
  const char* picture;           // logo.pcx, or logo.png made of it by Pillow, or tall.*: two of it
  std::vector<std::string> cut;  // brakto's options for the pieces
  std::vector<std::string> check;  // preview_check.py's for the same pieces
  const char* kinds;               // the kinds of pixel the preview holds, as the check names them
};
void PrintTo(const PreviewCase& c, std::ostream* os) {
  *os << c.name;
}

class Preview : public testing::TestWithParam<PreviewCase> {};

// The preview against the picture, pixel by pixel, as Pillow decodes both.
TEST_P(Preview, EveryPixelAsPillowSeesThePicture) {
  const PreviewCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(testsupport::SourcePath("testvorn/logo.pcx")));
  if (std::string(c.picture) == "logo.png") {
    const auto made =
        RunWithoutTerminal({"/usr/bin/python3", "-c",
                            "from PIL import Image; Image.open('logo.pcx').save('logo.png')"},
                           dir.path());
    ASSERT_EQ(made.code, 0) << made.err;
  }
  if (std::string(c.picture).starts_with("tall.")) {
    const auto made = RunWithoutTerminal(
        {"/usr/bin/python3", "-c",
         "from PIL import Image\nim = Image.open('logo.pcx')\nt = Image.new('P', (320, 400))\n"
         "t.putpalette(im.getpalette())\nt.paste(im, (0, 0))\nt.paste(im, (0, 200))\n"
         "t.save('" +
             std::string(c.picture) + "')"},
        dir.path());
    ASSERT_EQ(made.code, 0) << made.err;
  }
  std::vector<std::string> args = {BinPath("brakto"), "-o",         "out.pas", "-n", "P",
                                   "--preview",       "preview.png"};
  args.insert(args.end(), c.cut.begin(), c.cut.end());
  args.emplace_back(c.picture);
  const auto r = RunWithoutTerminal(args, dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> check = {"/usr/bin/python3",
                                    testsupport::SourcePath("tests/converters/preview_check.py"),
                                    c.picture, "preview.png"};
  check.insert(check.end(), c.check.begin(), c.check.end());
  const auto checked = RunWithoutTerminal(check, dir.path());
  EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, std::string(c.kinds) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, Preview,
    testing::Values(PreviewCase{"grid with blank cells left out",
                                "logo.pcx",
                                {"--grid", "32x32", "--skip-blank"},
                                {"--grid", "32", "32", "0", "0", "--skip-blank"},
                                "0 1 2 3 4"},
                    PreviewCase{"two rectangles of a PNG",
                                "logo.png",
                                {"-r", "57,50,262,103", "-r", "0,0,9,9=Corner"},
                                {"--rect", "57", "50", "262", "103", "--rect", "0", "0", "9", "9"},
                                "0 1 3"},
                    PreviewCase{
                        "key of a sprite sheet",
                        "logo.pcx",
                        {"--grid", "32x32", "--skip-blank", "--key", "0", "--sprite", "mask"},
                        {"--grid", "32", "32", "0", "0", "--skip-blank", "--key", "0"},
                        "0 1 2 3 4 5"},
                    // The pieces need only the top rows; the preview shows the whole picture.
                    PreviewCase{"a rectangle at the top of a tall PNG",
                                "tall.png",
                                {"-r", "0,0,9,9"},
                                {"--rect", "0", "0", "9", "9"},
                                "0 1 3"},
                    PreviewCase{"a rectangle on the screen of a tall 256-colour PCX",
                                "tall.pcx",
                                {"-r", "0,0,9,9"},
                                {"--rect", "0", "0", "9", "9"},
                                "0 1 3"},
                    PreviewCase{"a rectangle below the screen of a tall 256-colour PCX",
                                "tall.pcx",
                                {"-r", "0,210,9,219"},
                                {"--rect", "0", "210", "9", "219"},
                                "0 1 3"},
                    PreviewCase{"grid from an offset",
                                "logo.pcx",
                                {"--grid", "50x40+7+3"},
                                {"--grid", "50", "40", "7", "3"},
                                "0 1 3"}),
    testsupport::PrintedName{});

// With --check no preview is written; one that cannot be made ends the run with exit status 2.
TEST(Preview, NotWithCheckAndFailuresTold) {
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(testsupport::SourcePath("testvorn/logo.pcx")));
  const std::vector<std::string> rule = {BinPath("brakto"), "-o",      "out.pas", "-n", "P", "-r",
                                         "1,1,20,20",       "logo.pcx"};
  ASSERT_EQ(RunWithoutTerminal(rule, dir.path()).code, 0);
  std::vector<std::string> args = rule;
  args.insert(args.end(), {"--check", "--preview", "p.png"});
  EXPECT_EQ(RunWithoutTerminal(args, dir.path()).code, 0);
  EXPECT_FALSE(testsupport::FileExists(dir / "p.png"));
  args = rule;
  args.insert(args.end(), {"--preview", "no/such/p.png"});
  const auto r = RunWithoutTerminal(args, dir.path());
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "brakto: no/such/p.png: cannot be created: No such file or directory\n");
}

}  // namespace
