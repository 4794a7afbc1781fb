// Sprites drawn as a game draws them: for each kind, form and picture, brakto writes the sheet's
// cells as sprites with the table of the pieces, a program compiled by Free Pascal (the const
// form, or the bin form with its --table in Pascal) or gcc (the c form, or the bin form with its
// --table header; the asm form, without a table, by the pieces' names with fpc -Mtp -Rintel)
// draws every entry of the table over a background, and the screen it
// writes must be the picture composited by Pillow over the same background (transparent pixels
// show the background). The pictures come from Pillow (indexed, tRNS), ImageMagick (RGBA onto a
// GIMP palette with --key; 256-colour PCX with --key) and netpbm (16-colour PCX with --key).
#include <gtest/gtest.h>
#include <unistd.h>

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

// What each kind's drawing is in Pascal: the table's entry (in a `with`), its pixels or runs at D
// and its mask at M, at offset O of screen S.
const char* PascalDraw(const std::string& kind) {
  if (kind == "mask") {
    return "    for r := 0 to Height - 1 do\n"
           "      for c := 0 to Width - 1 do begin\n"
           "        k := r * Width + c;\n"
           "        S[O + r * 320 + c] := (S[O + r * 320 + c] and M^[k]) or\n"
           "                              D^[k];\n"
           "      end;\n";
  }
  if (kind == "rle") {
    // The runs as the manual page gives them: skip, draw, the pixels; 255 ends a row.
    return "    k := 0;\n"
           "    for r := 0 to Height - 1 do begin\n"
           "      c := 0;\n"
           "      while D^[k] <> 255 do begin\n"
           "        c := c + D^[k];\n"
           "        n := D^[k + 1];\n"
           "        k := k + 2;\n"
           "        while n > 0 do begin\n"
           "          S[O + r * 320 + c] := D^[k];\n"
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
           "          s[o + r * 320L + c] = (unsigned char)((s[o + r * 320L + c] & mask[k]) |\n"
           "                                                data[k]);\n"
           "        }\n";
  }
  if (kind == "rle") {
    return "      k = 0;\n"
           "      for (r = 0; r < e->height; r++) {\n"
           "        c = 0;\n"
           "        while (data[k] != 255) {\n"
           "          c += data[k];\n"
           "          n = data[k + 1];\n"
           "          k += 2;\n"
           "          while (n-- > 0) s[o + r * 320L + c++] = data[k++];\n"
           "        }\n"
           "        k++;\n"
           "      }\n";
  }
  return "      e->draw(s + o, 320);\n";
}

// The Pascal program: the screen type before the sprites (the generated file then leaves its
// own out), the background, every entry of the table drawn, the screen and the table written.
std::string PascalProgram(const std::string& kind, bool bin) {
  return std::string(
             "program Drawn;\n"
             "{$IFNDEF TSCREEN_DEFINED}\n{$DEFINE TSCREEN_DEFINED}\n"
             "type TScreen = array[0..63999] of Byte;\n{$ENDIF}\n"
             "type TBytes = array[0..63999] of Byte;\n  PBytes = ^TBytes;\n"
             "{$I sprites.pas}\n"
             "var Sheet: array[0..65519] of Byte; D, M: PBytes; G: File;\n"
             "type TDraw = procedure(var Screen: TScreen; Ofs: Word);\n"
             "var S: TScreen; F: File; B: File of Byte; i, O: Longint; r, c, k, n, j: Integer;\n"
             "begin\n"
             "  Assign(B, 'background.bytes'); Reset(B);\n"
             "  for i := 0 to 63999 do Read(B, S[i]);\n"
             "  Close(B);\n"
             "  Assign(G, 'sprites.bin'); {$I-} Reset(G, 1); {$I+}\n"
             "  if IOResult = 0 then begin BlockRead(G, Sheet, FileSize(G)); Close(G); end;\n"
             "  for j := 0 to HeroCount - 1 do Write(HeroTable[j].Width, ' ');\n"
             "  WriteLn;\n"
             "  for j := 0 to HeroCount - 1 do with HeroTable[j] do begin\n"
             "    if Width = 0 then Continue;\n"
             "    O := Longint(9 + 23 * j) * 320 + 5 + 37 * j;\n") +
         (bin              ? "    D := PBytes(@Sheet[Offset]);\n"
                             "    M := PBytes(@Sheet[Offset + Longint(Width) * Height]);\n"
          : kind == "mask" ? "    D := PBytes(Data);\n    M := PBytes(Mask);\n"
          : kind == "rle"  ? "    D := PBytes(Data);\n"
                           : "") +
         PascalDraw(kind) +
         "  end;\n"
         "  Assign(F, 'screen.out'); Rewrite(F, 1); BlockWrite(F, S, 64000); Close(F);\n"
         "end.\n";
}

std::string CProgram(const std::string& kind, bool bin) {
  return std::string(
             "#include \"sprites.h\"\n"
             "#include \"sprites.h\"\n"
             "#include <stdio.h>\n"
             "static unsigned char s[64000];\n"
             "static unsigned char sheet[65536];\n"
             "int main(void) {\n"
             "  FILE *f = fopen(\"background.bytes\", \"rb\");\n"
             "  int i, r, c, k, n;\n"
             "  long o;\n"
             "  if (f == NULL || fread(s, 1, sizeof s, f) != sizeof s) return 1;\n"
             "  fclose(f);\n"
             "  f = fopen(\"sprites.bin\", \"rb\");\n"
             "  if (f != NULL) { if (fread(sheet, 1, sizeof sheet, f) == 0) return 1; fclose(f); "
             "}\n"
             "  for (i = 0; i < HeroCount; i++) printf(\"%d \", HeroTable[i].width);\n"
             "  printf(\"\\n\");\n"
             "  for (i = 0; i < HeroCount; i++) {\n"
             "    const struct HeroEntry *e = &HeroTable[i];\n"
             "    o = (9 + 23L * i) * 320 + 5 + 37 * i;\n"
             "    if (e->width == 0) continue;\n"
             "    {\n") +
         (bin              ? "      const unsigned char *data = sheet + e->offset;\n"
                             "      const unsigned char *mask = data + e->width * e->height;\n"
          : kind == "mask" ? "      const unsigned char *data = e->data;\n"
                             "      const unsigned char *mask = e->mask;\n"
          : kind == "rle"  ? "      const unsigned char *data = e->data;\n"
                           : "") +
         (bin && kind == "rle" ? "      (void)mask;\n" : "") + CDraw(kind) +
         "    }\n"
         "  }\n"
         "  (void)r; (void)c; (void)k; (void)n;\n"
         "  f = fopen(\"screen.out\", \"wb\");\n"
         "  if (f == NULL || fwrite(s, 1, sizeof s, f) != sizeof s) return 1;\n"
         "  return fclose(f) != 0;\n"
         "}\n";
}

// The planar programs: the background into four planes of 80-byte rows, cell j drawn at
// X = 5 + 37 j through the table's entry of its phase X mod 4 (entry 4 j + X mod 4) at
// X - X mod 4, each plane of the sprite into its plane, then the planes put together again.
std::string PascalPlanarProgram(const std::string& kind) {
  const std::string draw =
      kind == "compiled" ? "        TDraw(Data)(Pl[p], Base, p);\n"
      : kind == "mask"
          ? "        for r := 0 to Height - 1 do\n"
            "          for c := 0 to pw - 1 do begin\n"
            "            Pl[p, Base + r * 80 + c] := (Pl[p, Base + r * 80 + c] and "
            "M^[k]) or D^[k];\n"
            "            Inc(k);\n"
            "          end;\n"
          : "        for r := 0 to Height - 1 do begin\n"
            "          c := 0;\n"
            "          while D^[k] <> 255 do begin\n"
            "            c := c + D^[k]; n := D^[k + 1]; k := k + 2;\n"
            "            while n > 0 do begin\n"
            "              Pl[p, Base + r * 80 + c] := D^[k]; Inc(c); Inc(k); Dec(n);\n"
            "            end;\n"
            "          end;\n"
            "          Inc(k);\n"
            "        end;\n";
  return "program Planar;\n"
         "{$IFNDEF TSCREEN_DEFINED}\n{$DEFINE TSCREEN_DEFINED}\n"
         "type TScreen = array[0..63999] of Byte;\n{$ENDIF}\n"
         "type TBytes = array[0..63999] of Byte;\n  PBytes = ^TBytes;\n"
         "  TDraw = procedure(var Screen: TScreen; Ofs: Word; Plane: Integer);\n"
         "{$I sprites.pas}\n"
         "var S: TBytes; Pl: array[0..3] of TScreen; F: File; B: File of Byte;\n"
         "  D, M: PBytes; i, Base, k: Longint; r, c, n, j, p, x, y, ph, pw: Integer;\n"
         "begin\n"
         "  Assign(B, 'background.bytes'); Reset(B);\n"
         "  for i := 0 to 63999 do Read(B, S[i]);\n"
         "  Close(B);\n"
         "  for i := 0 to 63999 do Pl[(i mod 320) mod 4, (i div 320) * 80 + (i mod 320) div 4] := "
         "S[i];\n"
         "  for j := 0 to HeroCount - 1 do Write(HeroTable[j].Width, ' ');\n"
         "  WriteLn;\n"
         "  for j := 0 to HeroCount div 4 - 1 do begin\n"
         "    x := 5 + 37 * j; y := 9 + 23 * j; ph := x mod 4;\n"
         "    with HeroTable[j * 4 + ph] do begin\n"
         "      if Width = 0 then Continue;\n"
         "      Base := Longint(y) * 80 + (x - ph) div 4;\n"
         "      D := PBytes(Data);\n" +
         std::string(kind == "mask" ? "      M := PBytes(Mask);\n" : "") +
         "      k := 0;\n"
         "      for p := 0 to 3 do begin\n"
         "        pw := (Width - p + 3) div 4;\n" +
         draw +
         "      end;\n"
         "    end;\n"
         "  end;\n"
         "  for i := 0 to 63999 do S[i] := Pl[(i mod 320) mod 4, (i div 320) * 80 + (i mod 320) "
         "div "
         "4];\n"
         "  Assign(F, 'screen.out'); Rewrite(F, 1); BlockWrite(F, S, 64000); Close(F);\n"
         "end.\n";
}

std::string CPlanarProgram(const std::string& kind) {
  const std::string draw =
      kind == "compiled" ? "        e->draw(pl[p] + base, 80, p);\n"
      : kind == "mask"
          ? "        for (r = 0; r < e->height; r++)\n"
            "          for (c = 0; c < pw; c++, k++)\n"
            "            pl[p][base + r * 80 + c] =\n"
            "                (unsigned char)((pl[p][base + r * 80 + c] & e->mask[k]) | "
            "e->data[k]);\n"
          : "        for (r = 0; r < e->height; r++) {\n"
            "          c = 0;\n"
            "          while (e->data[k] != 255) {\n"
            "            c += e->data[k];\n"
            "            n = e->data[k + 1];\n"
            "            k += 2;\n"
            "            while (n-- > 0) pl[p][base + r * 80 + c++] = e->data[k++];\n"
            "          }\n"
            "          k++;\n"
            "        }\n";
  return "#include \"sprites.h\"\n"
         "#include <stdio.h>\n"
         "static unsigned char s[64000];\n"
         "static unsigned char pl[4][16000];\n"
         "int main(void) {\n"
         "  FILE *f = fopen(\"background.bytes\", \"rb\");\n"
         "  long i, k, base;\n"
         "  int j, p, r, c, n, x, y, ph, pw;\n"
         "  if (f == NULL || fread(s, 1, sizeof s, f) != sizeof s) return 1;\n"
         "  fclose(f);\n"
         "  for (i = 0; i < 64000; i++) pl[(i % 320) % 4][(i / 320) * 80 + (i % 320) / 4] = s[i];\n"
         "  for (j = 0; j < HeroCount; j++) printf(\"%d \", HeroTable[j].width);\n"
         "  printf(\"\\n\");\n"
         "  for (j = 0; j < HeroCount / 4; j++) {\n"
         "    x = 5 + 37 * j;\n"
         "    y = 9 + 23 * j;\n"
         "    ph = x % 4;\n"
         "    {\n"
         "      const struct HeroEntry *e = &HeroTable[j * 4 + ph];\n"
         "      if (e->width == 0) continue;\n"
         "      base = y * 80L + (x - ph) / 4;\n"
         "      k = 0;\n"
         "      for (p = 0; p < 4; p++) {\n"
         "        pw = (e->width - p + 3) / 4;\n" +
         draw +
         "      }\n"
         "    }\n"
         "  }\n"
         "  (void)n;\n"
         "  (void)pw;\n"
         "  (void)r;\n"
         "  (void)c;\n"
         "  (void)k;\n"
         "  for (i = 0; i < 64000; i++) s[i] = pl[(i % 320) % 4][(i / 320) * 80 + (i % 320) / 4];\n"
         "  f = fopen(\"screen.out\", \"wb\");\n"
         "  if (f == NULL || fwrite(s, 1, sizeof s, f) != sizeof s) return 1;\n"
         "  return fclose(f) != 0;\n"
         "}\n";
}

// The asm form's program: no table there, so each of the six cells by its names; a block's data
// stand behind its procedure's entry code, 4 bytes on Free Pascal for x86-64 (the README's table).
std::string PascalAsmProgram(const std::string& kind) {
  std::string cells;
  for (int j = 0; j < 6; ++j) {
    const std::string n = std::to_string(j + 1);
    cells += "  O := Longint(9 + 23 * " + std::to_string(j) + ") * 320 + 5 + 37 * " +
             std::to_string(j) + ";\n";
    if (kind == "compiled") {
      cells += "  Data := @DrawHero" + n + ";\n";
    } else {
      cells += "  D := PBytes(PChar(@Hero" + n + ") + 4);\n";
      if (kind == "mask") cells += "  M := PBytes(PChar(@Hero" + n + "Mask) + 4);\n";
    }
    cells += "  begin\n" + std::string(PascalDraw(kind)) + "  end;\n";
  }
  return "program DrawnAsm;\n"
         "{$IFNDEF TSCREEN_DEFINED}\n{$DEFINE TSCREEN_DEFINED}\n"
         "type TScreen = array[0..63999] of Byte;\n{$ENDIF}\n"
         "type TBytes = array[0..63999] of Byte;\n  PBytes = ^TBytes;\n"
         "  TDraw = procedure(var Screen: TScreen; Ofs: Word);\n"
         "{$I sprites.pas}\n"
         "var S: TScreen; F: File; B: File of Byte; i, O: Longint; r, c, k, n: Integer;\n"
         "  D, M: PBytes; Data: Pointer; Width, Height: Integer;\n"
         "begin\n"
         "  Assign(B, 'background.bytes'); Reset(B);\n"
         "  for i := 0 to 63999 do Read(B, S[i]);\n"
         "  Close(B);\n"
         "  Width := 8; Height := 8;\n" +
         cells +
         "  Assign(F, 'screen.out'); Rewrite(F, 1); BlockWrite(F, S, 64000); Close(F);\n"
         "end.\n";
}

struct DrawnCase {
  std::string name;
  std::string kind;     // --sprite
  std::string form;     // --format const (Free Pascal), c (gcc), or bin with a table in C or Pascal
  std::string picture;  // made by make_sheets.py
  bool planar = false;  // --layout planar --phases 4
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

// The widths the table lists: a cell --skip-blank left out is 0, every other one 8; in four
// phases, 8 to 11.
std::string TableWidths(const std::string& kept, bool phases) {
  std::string widths;
  for (const char c : kept) {
    if (c != '0' && c != '1') continue;
    if (!phases) widths += c == '1' ? "8 " : "0 ";
    if (phases) widths += c == '1' ? "8 9 10 11 " : "0 0 0 0 ";
  }
  return widths + "\n";
}

TEST_P(Drawn, TableDrawnIsPillowsComposite) {
  const DrawnCase& c = GetParam();
  const std::string& sheets = sheets_->path();
  TempDir dir;
  const std::string picture = sheets + "/" + c.picture;
  // GIMP's sheet is made only for the cases that draw it (GIMP takes seconds to start).
  if (c.picture == "gimp.png" && access(picture.c_str(), F_OK) != 0) {
    ASSERT_EQ(std::system(("/usr/bin/python3 '" VGAPAS_SPRITE_SHEETS "' --gimp '" + sheets +
                           "' > '" + sheets + "/make.log' 2>&1")
                              .c_str()),
              0)
        << ReadFile(*sheets_ / "make.log");
  }
  if (access(picture.c_str(), F_OK) != 0) GTEST_SKIP() << c.picture << " was not made here";
  std::vector<std::string> args = {
      BinPath("brakto"), "-f",       c.form, "-n", "Hero", "--grid", "8x8",
      "--skip-blank",    "--sprite", c.kind, "-o", ""};
  const bool bin = c.form == "bin.h" || c.form == "bin.pas";
  const bool asm_form = c.form == "asm";
  const bool pascal = c.form == "const" || c.form == "bin.pas" || asm_form;
  // The asm form has no table: every cell is written, Hero1 to Hero6.
  if (asm_form) args.erase(args.begin() + 7);
  args.back() = dir / (pascal ? "sprites.pas" : "sprites.h");
  if (bin) {
    args[2] = "bin";
    args.back() = dir / "sprites.bin";
    args.insert(args.end(), {"--table", dir / (pascal ? "sprites.pas" : "sprites.h")});
  }
  const std::string& name = c.picture;
  if (name == "rgba.png") {
    for (const char* a : {"--palette", "game.gpl", "--key", "0"}) args.emplace_back(a);
    args[args.size() - 3] = sheets + "/game.gpl";
  } else if (name == "im.pcx" || name == "pcx16.pcx") {
    args.emplace_back("--key");
    args.emplace_back(ReadFile(sheets + "/" + name.substr(0, name.size() - 4) + ".key"));
  }
  if (c.planar) {
    for (const char* a : {"--layout", "planar", "--phases", "4"}) args.emplace_back(a);
  }
  args.push_back(picture);
  const auto run = RunWithoutTerminal(args, dir.path());
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.err, "");

  WriteFile(dir / "background.bytes", ReadFile(sheets + "/background.bytes"));
  std::string compile;
  if (asm_form) {
    WriteFile(dir / "drawn.pas", PascalAsmProgram(c.kind));
    compile = "fpc -Mtp -Rintel drawn.pas > build.log 2>&1";
  } else if (pascal) {
    WriteFile(dir / "drawn.pas",
              c.planar ? PascalPlanarProgram(c.kind) : PascalProgram(c.kind, bin));
    compile = "fpc -Mtp drawn.pas > build.log 2>&1";
  } else {
    WriteFile(dir / "drawn.c", c.planar ? CPlanarProgram(c.kind) : CProgram(c.kind, bin));
    compile = "gcc -std=c89 -pedantic -Wall -Wextra -Werror -o drawn drawn.c > build.log 2>&1";
  }
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && " + compile).c_str()), 0)
      << ReadFile(dir / "build.log");
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && ./drawn > table.txt").c_str()), 0);
  if (!asm_form) {
    EXPECT_EQ(ReadFile(dir / "table.txt"), TableWidths(ReadFile(sheets + "/cells.txt"), c.planar));
  }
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
    for (const char* form : {"const", "c", "bin.h", "bin.pas", "asm"}) {
      // A compiled sprite is code: the bin form refuses it.
      if (std::string(kind) == "compiled" && std::string(form).starts_with("bin")) continue;
      for (const auto& [picture, from] :
           {std::pair{"idx.png", "Trns"}, std::pair{"rgba.png", "Rgba"}, std::pair{"im.pcx", "Pcx"},
            std::pair{"pcx16.pcx", "Pcx16"}}) {
        cases.push_back({testsupport::CaseName(std::string(kind) + " " + form + " " + from), kind,
                         form, picture});
        // Mode X planes in four phases, in the forms that hold the table.
        const std::string f = form;
        // The indexed sheet as GIMP saves it, in the forms a compiler reads the table of.
        if (std::string(picture) == "idx.png" && (f == "const" || f == "c")) {
          cases.push_back({testsupport::CaseName(std::string(kind) + " " + form + " Gimp"), kind,
                           form, "gimp.png"});
        }
        if (f == "const" || f == "c") {
          cases.push_back(
              {testsupport::CaseName(std::string(kind) + " " + form + " planar " + from), kind,
               form, picture, true});
        }
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sheets, Drawn, ::testing::ValuesIn(DrawnCases()),
                         testsupport::PrintedName{});

// What is refused, each with its one line and exit code, and no file written; and the key
// without a sprite, which keeps the plain pixels with the key where transparent.
struct RefusedCase {
  const char* program;
  std::vector<std::string> args;  // "@" before a name: the sheets' file
  int code;
  const char* err;
};

TEST_F(Drawn, RefusedWithTheirReasons) {
  const RefusedCase cases[] = {
      {"brakto",
       {"-f", "c", "-n", "H", "--grid", "8x8", "--palette", "@game.gpl", "@rgba.png"},
       2,
       "brakto: @rgba.png: pixel (0, 0) is transparent; --key N names the index it becomes\n"},
      {"brakto",
       {"-f", "c", "-n", "H", "--grid", "8x8", "--palette", "@game.gpl", "@idx.png"},
       2,
       "brakto: @idx.png: pixel (0, 0) is transparent; --key N names the index it becomes\n"},
      {"brakto",
       {"-f", "c", "-n", "H", "--grid", "8x8", "--palette", "@game.gpl", "--key", "40",
        "@rgba.png"},
       1,
       "brakto: @rgba.png: the key 40 is beyond the palette, whose 40 colours are 0 to 39\n"},
      {"brakto",
       {"-f", "c", "-n", "H", "--grid", "8x8", "--sprite", "mask", "@im.pcx"},
       1,
       "brakto: @im.pcx: a sprite needs a transparent index: --key N (or a PNG whose tRNS makes "
       "one index transparent)\n"},
      {"brakto",
       {"-f", "bin", "-n", "H", "--grid", "8x8", "--sprite", "compiled", "@idx.png"},
       1,
       "brakto: @idx.png: a compiled sprite is source code: --format const, asm or c\n"},
      {"brakto",
       {"-f", "c", "-n", "H", "-r", "0,0,7,7", "--key", "256", "@idx.png"},
       2,
       "brakto: the key '256' is not an index from 0 to 255\nTry 'brakto --help'.\n"},
      {"brakto",
       {"-f", "c", "-n", "H", "-r", "0,0,7,7", "--sprite", "masked", "@idx.png"},
       2,
       "brakto: the sprite 'masked' is none of mask, rle and compiled\nTry 'brakto --help'.\n"},
      {"brakto",
       {"-n", "A", "-r", "0,0,199,99", "--key", "0", "--sprite", "rle", "@alt.png"},
       1,
       "brakto: @alt.png: the piece A is 30100 bytes as written; Pascal allows statements of at "
       "most 24000 bytes; --format const, c or bin takes it whole\n"},
      {"trimbel",
       {"-f", "c", "-n", "P", "--sprite", "mask", "@idx.png"},
       2,
       "trimbel: unrecognized option '--sprite'\nTry 'trimbel --help'.\n"},
  };
  const std::string& sheets = sheets_->path();
  for (const RefusedCase& c : cases) {
    TempDir dir;
    std::vector<std::string> args = {BinPath(c.program)};
    std::string err = c.err;
    for (const std::string& a : c.args)
      args.push_back(a[0] == '@' ? sheets + "/" + a.substr(1) : a);
    for (size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at)) {
      err.replace(at, 1, sheets + "/");
    }
    args.insert(args.end() - 1, {"-o", dir / "out"});
    SCOPED_TRACE(args[args.size() - 4] + " " + args.back());
    const auto run = RunWithoutTerminal(args, dir.path());
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, err);
    EXPECT_NE(access((dir / "out").c_str(), F_OK), 0) << "a file was written";
  }
}

TEST_F(Drawn, KeyWithoutASpriteIsThePlainPixels) {
  // The RGBA sheet, and the indexed one whose tRNS index is transparent, onto the GIMP palette.
  for (const char* picture : {"rgba.png", "idx.png"}) {
    SCOPED_TRACE(picture);
    TempDir dir;
    const std::string& sheets = sheets_->path();
    const auto run = RunWithoutTerminal(
        {BinPath("brakto"), "-f", "bin", "-n", "H", "-r", "0,0,23,15", "--palette",
         sheets + "/game.gpl", "--key", "0", "-o", dir / "out.bin", sheets + "/" + picture},
        dir.path());
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), ReadFile(sheets + "/rgba.png.plain"));
  }
}

// The c form included twice in one unit, and from two units: without a macro each holds its own
// static copy; with HERO_EXTERN everywhere and HERO_DEFINE in one unit the data are defined once.
TEST_F(Drawn, CFormIncludedTwiceAndFromTwoUnits) {
  TempDir dir;
  const auto run = RunWithoutTerminal(
      {BinPath("brakto"), "-f", "c", "-n", "Hero", "--grid", "8x8", "--sprite", "mask", "--key",
       "0", "-o", dir / "sprites.h", sheets_->path() + "/idx.png"},
      dir.path());
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string use =
      "#include \"sprites.h\"\n#include \"sprites.h\"\n"
      "int Used(void) { return HeroTable[1].data[3] + Hero2Mask[3] + HeroCount; }\n";
  WriteFile(dir / "one.c", use);
  WriteFile(dir / "main.c",
            "#include \"sprites.h\"\n#include <stdio.h>\nint Used(void);\n"
            "int main(void) { printf(\"%d %d\\n\", Used(), "
            "HeroTable[1].data[3] + Hero2Mask[3] + HeroCount); return 0; }\n");
  WriteFile(dir / "defs.c", "#define HERO_DEFINE\n#include \"sprites.h\"\n");
  const std::string gcc = "gcc -std=c89 -pedantic -Wall -Wextra -Werror ";
  for (const bool extern_data : {false, true}) {
    SCOPED_TRACE(extern_data ? "HERO_EXTERN" : "static copies");
    const std::string flags = extern_data ? "-DHERO_EXTERN " : "";
    const std::string units = extern_data ? "one.c main.c defs.c" : "one.c main.c";
    std::string build = "cd '" + dir.path() + "' && ";
    build += gcc;
    build += flags;
    build += units;
    build += " -o both > build.log 2>&1 && ./both > out.txt && nm both > nm.txt";
    ASSERT_EQ(std::system(build.c_str()), 0) << ReadFile(dir / "build.log");
    const std::string out = ReadFile(dir / "out.txt");
    const size_t blank = out.find(' ');
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(out.substr(0, blank) + "\n", out.substr(blank + 1));
    // How many copies of the table the program holds.
    const std::string nm = ReadFile(dir / "nm.txt");
    int tables = 0;
    for (size_t at = nm.find(" HeroTable"); at != std::string::npos;
         at = nm.find(" HeroTable", at + 1)) {
      ++tables;
    }
    EXPECT_EQ(tables, extern_data ? 1 : 2) << nm;
  }
}

}  // namespace
