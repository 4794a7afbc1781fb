// The programs of examples/, compiled as their first lines say, with the files they include made
// by the real converters from the sample picture. On Linux they cannot reach a screen, so they
// write the palette's and the picture's bytes as they would copy them; those must be the sample's
// colours shifted to 6 bits and the logo's pixels as Pillow decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::TempDir;
using testsupport::WriteFile;

struct ExampleCase {
  const char* name;
  const char* source;    // in examples/
  const char* compiler;  // the program that must be there
  const char* compile;   // run in the folder; makes ./example
  const char* form;      // the form of the two included files
  const char* picture_file;
  const char* palette_file;
};
void PrintTo(const ExampleCase& c, std::ostream* os) {
  *os << c.name;
}

// What an example writes when its bytes are right: the sample's palette shifted to 6 bits and the
// logo's pixels, as Pillow decodes logo.pcx in `dir`.
std::string PillowReference(const std::string& dir) {
  const std::string reference =
      "cd '" + dir +
      "' && /usr/bin/python3 -c \"from PIL import Image\n"
      "im = Image.open('logo.pcx')\n"
      "for v in im.getpalette()[:768]: print(v >> 2)\n"
      "for v in im.crop((57, 50, 263, 104)).tobytes(): print(v)\" > reference.txt";
  EXPECT_EQ(std::system(reference.c_str()), 0);
  const std::string expected = ReadFile(dir + "/reference.txt");
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 768 + 206 * 54);
  return expected;
}

class Examples : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(Examples, CopyThePicturesBytes) {
  const auto& c = GetParam();
  if (std::system((std::string("command -v ") + c.compiler + " > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << c.compiler << " is not installed";
  }
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  WriteFile(dir / c.source, ReadFile(SourcePath(std::string("examples/") + c.source)));
  const auto brakto = RunWithoutTerminal({BinPath("brakto"), "-f", c.form, "-o", c.picture_file,
                                          "-n", "Logo", "-r", "57,50,262,103", "logo.pcx"},
                                         dir.path());
  ASSERT_EQ(brakto.code, 0) << brakto.err;
  const auto trimbel = RunWithoutTerminal(
      {BinPath("trimbel"), "-f", c.form, "-o", c.palette_file, "-n", "LogoPalette", "logo.pcx"},
      dir.path());
  ASSERT_EQ(trimbel.code, 0) << trimbel.err;

  const std::string build = "cd '" + dir.path() + "' && " + c.compile + " > build.log 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << ReadFile(dir / "build.log");
  const std::string run = "cd '" + dir.path() + "' && ./example > bytes.txt";
  ASSERT_EQ(std::system(run.c_str()), 0);

  EXPECT_TRUE(ReadFile(dir / "bytes.txt") == PillowReference(dir.path()))
      << "the example's bytes are not the picture's";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Examples,
    ::testing::Values(ExampleCase{"Asm", "show_asm.pas", "fpc", "fpc -oexample show_asm.pas", "asm",
                                  "LOGO.PAS", "LOGOPAL.PAS"},
                      ExampleCase{"Const", "show_const.pas", "fpc", "fpc -oexample show_const.pas",
                                  "const", "LOGO.INC", "LOGOPAL.INC"},
                      ExampleCase{"C", "show_c.c", "gcc",
                                  "gcc -std=c89 -pedantic -Wall -Werror -o example show_c.c", "c",
                                  "logo.h", "logopal.h"}),
    testsupport::PrintedName());

// examples/Makefile in a copy of the folder as the package installs it (the picture beside it):
// one make builds all three, each writing the picture's bytes; a second make has nothing to do.
TEST(ExamplesMakefile, BuildsEveryExample) {
  for (const char* tool : {"fpc", "cc", "make"}) {
    if (std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  TempDir dir;
  for (const char* file : {"Makefile", "show_asm.pas", "show_const.pas", "show_c.c"}) {
    WriteFile(dir / file, ReadFile(SourcePath(std::string("examples/") + file)));
  }
  WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  const std::vector<std::string> make = {MAKE, "BRAKTO=" + BinPath("brakto"),
                                         "TRIMBEL=" + BinPath("trimbel")};
  const auto built = RunWithoutTerminal(make, dir.path());
  ASSERT_EQ(built.code, 0) << built.out << built.err;
  const std::string expected = PillowReference(dir.path());
  for (const char* program : {"show_asm", "show_const", "show_c"}) {
    const auto run = RunWithoutTerminal({dir / program}, dir.path());
    EXPECT_EQ(run.code, 0) << program;
    EXPECT_TRUE(run.out == expected) << program << "'s bytes are not the picture's";
  }
  const auto again = RunWithoutTerminal(make, dir.path());
  EXPECT_NE(again.out.find("Nothing to be done for 'all'"), std::string::npos) << again.out;
}

// The sprite examples: the logo's corner drawn as a compiled sprite (key 0) over the whole
// picture as background, at (100, 60); the bytes must be Pillow's composite of the same.
struct SpriteExample {
  const char* name;
  const char* source;
  const char* compiler;
  const char* compile;
  const char* form;
  const char* back_file;
  const char* hero_file;
};
void PrintTo(const SpriteExample& c, std::ostream* os) {
  *os << c.name;
}

class SpriteExamples : public ::testing::TestWithParam<SpriteExample> {};

TEST_P(SpriteExamples, DrawPillowsComposite) {
  const auto& c = GetParam();
  if (std::system((std::string("command -v ") + c.compiler + " > /dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << c.compiler << " is not installed";
  }
  TempDir dir;
  WriteFile(dir / "logo.pcx", ReadFile(SourcePath("testvorn/logo.pcx")));
  WriteFile(dir / c.source, ReadFile(SourcePath(std::string("examples/") + c.source)));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-f", c.form, "-o", c.back_file, "-n", "Back", "-r", "0,0,319,199",
                                 "logo.pcx"},
        std::vector<std::string>{"-f", c.form, "-o", c.hero_file, "-n", "Hero", "-r", "57,50,88,81",
                                 "--key", "0", "--sprite", "compiled", "logo.pcx"}}) {
    std::vector<std::string> command = {BinPath("brakto")};
    command.insert(command.end(), args.begin(), args.end());
    const auto brakto = RunWithoutTerminal(command, dir.path());
    ASSERT_EQ(brakto.code, 0) << brakto.err;
  }
  const std::string build = "cd '" + dir.path() + "' && " + c.compile + " > build.log 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << ReadFile(dir / "build.log");
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && ./example > bytes.txt").c_str()), 0);
  const std::string reference =
      "cd '" + dir.path() +
      "' && /usr/bin/python3 -c \"from PIL import Image\n"
      "im = Image.open('logo.pcx')\n"
      "hero = im.crop((57, 50, 89, 82))\n"
      "mask = Image.frombytes('L', hero.size, bytes(0 if v == 0 else 255 for v in "
      "hero.tobytes()))\n"
      "im.paste(hero, (100, 60), mask)\n"
      "for v in im.tobytes(): print(v)\" > reference.txt";
  ASSERT_EQ(std::system(reference.c_str()), 0);
  const std::string expected = ReadFile(dir / "reference.txt");
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 64000);
  EXPECT_TRUE(ReadFile(dir / "bytes.txt") == expected)
      << "the example's screen is not Pillow's composite";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteExamples,
    ::testing::Values(SpriteExample{"Pascal", "sprite_pas.pas", "fpc",
                                    "fpc -oexample sprite_pas.pas", "const", "BACK.INC",
                                    "HERO.INC"},
                      SpriteExample{"C", "sprite_c.c", "gcc",
                                    "gcc -std=c89 -pedantic -Wall -Werror -o example sprite_c.c",
                                    "c", "back.h", "hero.h"}),
    testsupport::PrintedName());

}  // namespace
