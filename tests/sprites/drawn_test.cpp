// Sprites drawn as a game draws them: for each kind, form and picture, brakto writes the sheet's
// cells as sprites with the table of the pieces, a program compiled by Free Pascal (the const
// form) or gcc (the c form) draws every entry of the table over a background, and the screen it
// writes must be the picture composited by Pillow over the same background (transparent pixels
// show the background). The pictures come from Pillow (indexed, tRNS), ImageMagick (RGBA onto a
// GIMP palette with --key; 256-colour PCX with --key).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// What each kind's drawing is in Pascal: the table's entry (in a `with`) at offset O of screen S.
const char* PascalDraw(const std::string& kind) {
  if (kind == "mask") {
    return "    for r := 0 to Height - 1 do\n"
           "      for c := 0 to Width - 1 do begin\n"
           "        k := r * Width + c;\n"
           "        S[O + r * 320 + c] := (S[O + r * 320 + c] and PBytes(Mask)^[k]) or\n"
           "                              PBytes(Data)^[k];\n"
           "      end;\n";
  }
  if (kind == "rle") {
    // The runs as the manual page gives them: skip, draw, the pixels; 255 ends a row.
    return "    k := 0;\n"
           "    for r := 0 to Height - 1 do begin\n"
           "      c := 0;\n"
           "      while PBytes(Data)^[k] <> 255 do begin\n"
           "        c := c + PBytes(Data)^[k];\n"
           "        n := PBytes(Data)^[k + 1];\n"
           "        k := k + 2;\n"
           "        while n > 0 do begin\n"
           "          S[O + r * 320 + c] := PBytes(Data)^[k];\n"
           "          Inc(c); Inc(k); Dec(n);\n"
           "        end;\n"
           "      end;\n"
           "      Inc(k);\n"
           "    end;\n";
  }
  return "    TDraw(Data)(S, O);\n";
}

const char* CDraw(const std::string& kind) {
  if (kind == "mask") {
    return "      for (r = 0; r < e->height; r++)\n"
           "        for (c = 0; c < e->width; c++) {\n"
           "          k = r * e->width + c;\n"
           "          s[o + r * 320L + c] = (unsigned char)((s[o + r * 320L + c] & e->mask[k]) |\n"
           "                                                e->data[k]);\n"
           "        }\n";
  }
  if (kind == "rle") {
    return "      k = 0;\n"
           "      for (r = 0; r < e->height; r++) {\n"
           "        c = 0;\n"
           "        while (e->data[k] != 255) {\n"
           "          c += e->data[k];\n"
           "          n = e->data[k + 1];\n"
           "          k += 2;\n"
           "          while (n-- > 0) s[o + r * 320L + c++] = e->data[k++];\n"
           "        }\n"
           "        k++;\n"
           "      }\n";
  }
  return "      e->draw(s + o, 320);\n";
}

// The Pascal program: the screen type before the sprites (the generated file then leaves its
// own out), the background, every entry of the table drawn, the screen and the table written.
std::string PascalProgram(const std::string& kind) {
  return std::string(
             "program Drawn;\n"
             "{$IFNDEF TSCREEN_DEFINED}\n{$DEFINE TSCREEN_DEFINED}\n"
             "type TScreen = array[0..63999] of Byte;\n{$ENDIF}\n"
             "type TBytes = array[0..63999] of Byte;\n  PBytes = ^TBytes;\n"
             "{$I sprites.pas}\n"
             "type TDraw = procedure(var Screen: TScreen; Ofs: Word);\n"
             "var S: TScreen; F: File; B: File of Byte; i, O: Longint; r, c, k, n, j: Integer;\n"
             "begin\n"
             "  Assign(B, 'background.bytes'); Reset(B);\n"
             "  for i := 0 to 63999 do Read(B, S[i]);\n"
             "  Close(B);\n"
             "  for j := 0 to HeroCount - 1 do Write(HeroTable[j].Width, ' ');\n"
             "  WriteLn;\n"
             "  for j := 0 to HeroCount - 1 do with HeroTable[j] do begin\n"
             "    if Width = 0 then Continue;\n"
             "    O := Longint(9 + 23 * j) * 320 + 5 + 37 * j;\n") +
         PascalDraw(kind) +
         "  end;\n"
         "  Assign(F, 'screen.out'); Rewrite(F, 1); BlockWrite(F, S, 64000); Close(F);\n"
         "end.\n";
}

std::string CProgram(const std::string& kind) {
  return std::string(
             "#include \"sprites.h\"\n"
             "#include \"sprites.h\"\n"
             "#include <stdio.h>\n"
             "static unsigned char s[64000];\n"
             "int main(void) {\n"
             "  FILE *f = fopen(\"background.bytes\", \"rb\");\n"
             "  int i, r, c, k, n;\n"
             "  long o;\n"
             "  if (f == NULL || fread(s, 1, sizeof s, f) != sizeof s) return 1;\n"
             "  fclose(f);\n"
             "  for (i = 0; i < HeroCount; i++) printf(\"%d \", HeroTable[i].width);\n"
             "  printf(\"\\n\");\n"
             "  for (i = 0; i < HeroCount; i++) {\n"
             "    const struct HeroEntry *e = &HeroTable[i];\n"
             "    o = (9 + 23L * i) * 320 + 5 + 37 * i;\n"
             "    if (e->width == 0) continue;\n"
             "    {\n") +
         CDraw(kind) +
         "    }\n"
         "  }\n"
         "  (void)r; (void)c; (void)k; (void)n;\n"
         "  f = fopen(\"screen.out\", \"wb\");\n"
         "  if (f == NULL || fwrite(s, 1, sizeof s, f) != sizeof s) return 1;\n"
         "  return fclose(f) != 0;\n"
         "}\n";
}

struct DrawnCase {
  std::string name;
  std::string kind;     // --sprite
  std::string form;     // --format: const (Free Pascal) or c (gcc)
  std::string picture;  // made by make_sheets.py
};

void PrintTo(const DrawnCase& c, std::ostream* os) {
  *os << c.name;
}

class Drawn : public ::testing::TestWithParam<DrawnCase> {
 protected:
  static void SetUpTestSuite() {
    sheets_ = new TempDir;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" VGAPAS_SPRITE_SHEETS "' '" + sheets_->path() +
                           "' > '" + sheets_->path() + "/make.log' 2>&1")
                              .c_str()),
              0)
        << ReadFile(*sheets_ / "make.log");
  }
  static void TearDownTestSuite() {
    delete sheets_;
    sheets_ = nullptr;
  }
  static TempDir* sheets_;
};
TempDir* Drawn::sheets_ = nullptr;

// The widths the table lists: a cell --skip-blank left out is 0, every other one 8.
std::string TableWidths(const std::string& kept) {
  std::string widths;
  for (const char c : kept) {
    if (c == '0' || c == '1') widths += c == '1' ? "8 " : "0 ";
  }
  return widths + "\n";
}

TEST_P(Drawn, EveryEntryOfTheTableDrawnIsPillowsComposite) {
  const DrawnCase& c = GetParam();
  const std::string sheets = sheets_->path();
  TempDir dir;
  const std::string picture = sheets + "/" + c.picture;
  std::vector<std::string> args = {
      BinPath("brakto"), "-f",       c.form, "-n", "Hero", "--grid", "8x8",
      "--skip-blank",    "--sprite", c.kind, "-o", ""};
  const bool pascal = c.form == "const";
  args.back() = dir / (pascal ? "sprites.pas" : "sprites.h");
  const std::string& name = c.picture;
  if (name == "rgba.png") {
    for (const char* a : {"--palette", "game.gpl", "--key", "0"}) args.emplace_back(a);
    args[args.size() - 3] = sheets + "/game.gpl";
  } else if (name == "im.pcx") {
    args.emplace_back("--key");
    args.emplace_back(ReadFile(sheets + "/im.key"));
  }
  args.push_back(picture);
  const auto run = RunWithoutTerminal(args, dir.path());
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.err, "");

  WriteFile(dir / "background.bytes", ReadFile(sheets + "/background.bytes"));
  std::string compile;
  if (pascal) {
    WriteFile(dir / "drawn.pas", PascalProgram(c.kind));
    compile = "fpc -Mtp drawn.pas > build.log 2>&1";
  } else {
    WriteFile(dir / "drawn.c", CProgram(c.kind));
    compile = "gcc -std=c89 -pedantic -Wall -Wextra -Werror -o drawn drawn.c > build.log 2>&1";
  }
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + compile).c_str()), 0)
      << ReadFile(dir / "build.log") << ReadFile(args[11]);
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && ./drawn > table.txt").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "table.txt"), TableWidths(ReadFile(sheets + "/cells.txt")));
  const std::string drawn = ReadFile(dir / "screen.out");
  const std::string expected = ReadFile(sheets + "/" + name + ".expected");
  ASSERT_EQ(drawn.size(), expected.size());
  int wrong = 0;
  for (size_t i = 0; i < drawn.size() && wrong < 5; ++i) {
    if (drawn[i] == expected[i]) continue;
    ++wrong;
    ADD_FAILURE() << "screen (" << i % 320 << ", " << i / 320 << ") is "
                  << int{static_cast<uint8_t>(drawn[i])} << ", Pillow's composite "
                  << int{static_cast<uint8_t>(expected[i])};
  }
}

std::vector<DrawnCase> DrawnCases() {
  std::vector<DrawnCase> cases;
  for (const char* kind : {"mask", "rle", "compiled"}) {
    for (const char* form : {"const", "c"}) {
      for (const auto& [picture, from] :
           {std::pair{"idx.png", "Trns"}, std::pair{"rgba.png", "Rgba"},
            std::pair{"im.pcx", "Pcx"}}) {
        cases.push_back({testsupport::CaseName(std::string(kind) + " " + form + " " + from), kind,
                         form, picture});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sheets, Drawn, ::testing::ValuesIn(DrawnCases()),
                         testsupport::PrintedName{});

}  // namespace
