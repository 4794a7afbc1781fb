// Trimbel's palette files and tables, as a build calls it, read back by programs we did not write:
//   --format gpl   through Pillow's GIMP palette reader and through GIMP itself (gimp-console);
//   --format jasc  its lines, and read back by Trimbel's --palette into the same 6-bit values;
//   --fade         through gcc, every step against a direct computation from Pillow's palette;
//   --shade        through Free Pascal, against Pillow's quantize(palette=..., dither=NONE);
//   --remap        against the same Pillow quantize, onto another picture's palette.
// And the usage errors of these options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/converters/converter_fixture.h"
#include "tests/support/pty_session.h"

namespace {

using convtest::DataPath;
using convtest::RunWithoutTerminal;
using testsupport::BinPath;
using testsupport::ReadFile;
using testsupport::SourcePath;
using testsupport::TempDir;
using testsupport::WriteFile;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The numbers of a text, whatever stands between them.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  std::istringstream words(text);
  for (int v = 0; words >> v;) numbers.push_back(v);
  return numbers;
}

// Runs `command` in a shell; its standard output (a failure recorded).
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

// Pillow's palette of `picture` at 6 bits (>> 2): its entries as the picture holds them (an
// indexed PNG may hold fewer than 256), the values of each entry.
std::vector<int> PillowOwnPalette6(const std::string& picture) {
  return Numbers(
      Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; p = Image.open(sys.argv[1])"
            ".getpalette(); print(*(v >> 2 for v in p))\" '" +
            picture + "'"));
}

// The same as the colour table holds it: 768 values, zeros behind its entries.
std::vector<int> PillowPalette6(const std::string& picture) {
  std::vector<int> values = PillowOwnPalette6(picture);
  values.resize(768, 0);
  return values;
}

// A file's bytes as numbers 0..255.
std::vector<int> Bytes(const std::string& text) {
  std::vector<int> bytes;
  for (const char c : text) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

int Expand(int v) {
  return (v << 2) | (v >> 4);
}

std::vector<int> Expanded(const std::vector<int>& values) {
  std::vector<int> wide;
  wide.reserve(values.size());
  for (const int v : values) wide.push_back(Expand(v));
  return wide;
}

// An indexed PNG with `colours` random colours, written by Pillow.
std::string WriteIndexedPng(const TempDir& dir, const std::string& name, int colours) {
  std::string path = dir / name;
  Shell(
      "/usr/bin/python3 -c \"import random, sys; from PIL import Image\n"
      "random.seed(int(sys.argv[2])); n = int(sys.argv[2])\n"
      "im = Image.new('P', (40, 30)); im.putdata([i % n for i in range(1200)])\n"
      "im.putpalette([random.randrange(256) for i in range(3 * n)]); im.save(sys.argv[1])\" '" +
      path + "' " + std::to_string(colours));
  return path;
}

convtest::ProcessResult Trimbel(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), BinPath("trimbel"));
  return RunWithoutTerminal(args, dir.path());
}

// Pillow 9.4 (Debian 12) counts each line it skips (the "Name:" and "Columns:" lines and the
// comment) as an entry: its first three entries stay the grey ramp it starts from, and the file's
// entries follow from index 3, those behind entry 255 left out, and the grey ramp stands behind a
// file of fewer. Later versions read the file as it is.
std::vector<int> AsPillow94Reads(const std::vector<int>& values) {
  std::vector<int> read;
  for (int i = 0; i < 256; ++i) read.insert(read.end(), {i, i, i});
  for (size_t i = 0; i < values.size() && 9 + i < read.size(); ++i) read[9 + i] = values[i];
  return read;
}

struct Source {
  const char* name;
  std::string path;
};

std::vector<Source> Sources(const TempDir& dir) {
  return {{"TheSample", SourcePath("testvorn/logo.pcx")},
          {"TestPalette", DataPath("palette.pcx")},
          {"IndexedPng", WriteIndexedPng(dir, "full.png", 256)},
          {"ShortPng", WriteIndexedPng(dir, "short.png", 20)}};
}

TEST(PaletteFiles, GplThroughPillowAndGimpJascBackIntoTrimbel) {
  TempDir dir;
  const std::vector<Source> sources = Sources(dir);
  const std::string gimp_palettes = dir / "gimp/palettes";
  Shell("mkdir -p '" + gimp_palettes + "' '" + (dir / "gimp/brushes") + "' '" +
        (dir / "gimp/gradients") + "' '" + (dir / "gimp/patterns") + "'");
  std::vector<std::vector<int>> wanted;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    // Trimbel writes a picture's own entries, as many as it holds (a short PNG's 20).
    const std::vector<int> own = PillowOwnPalette6(s.path);
    const std::vector<int> values = PillowPalette6(s.path);
    wanted.push_back(own);
    const std::string gpl = gimp_palettes + "/" + s.name + ".gpl";
    const std::string jasc = dir / (std::string(s.name) + ".pal");
    for (const auto& [form, file] : {std::pair{"gpl", gpl}, std::pair{"jasc", jasc}}) {
      const auto r = Trimbel(dir, {"-f", form, "-o", file, "-n", s.name, s.path});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
    }
    // Pillow's reader of GIMP palettes.
    const std::vector<int> pillow = Numbers(
        Shell("/usr/bin/python3 -c \"import sys; from PIL.GimpPaletteFile import GimpPaletteFile\n"
              "p, mode = GimpPaletteFile(open(sys.argv[1], 'rb')).getpalette(); print(*p)\" '" +
              gpl + "'"));
    EXPECT_TRUE(pillow == Expanded(own) || pillow == AsPillow94Reads(Expanded(own)))
        << testing::PrintToString(pillow);
    // The JASC file: its marker, version and count, then one entry a line, CR LF.
    const std::string text = ReadFile(jasc);
    const size_t count = own.size() / 3;
    ASSERT_TRUE(text.starts_with("JASC-PAL\r\n0100\r\n" + std::to_string(count) + "\r\n"))
        << text.substr(0, 40);
    const std::vector<std::string> lines = convtest::Lines(text);
    ASSERT_EQ(lines.size(), 3 + count);
    std::vector<int> entries;
    for (size_t i = 3; i < lines.size(); ++i) {
      const std::vector<int> entry = Numbers(lines[i]);
      ASSERT_EQ(entry.size(), 3U) << lines[i];
      entries.insert(entries.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(entries, Expanded(own));
    // Each file as --palette: the picture onto its own colours, the same 6-bit values back.
    for (const std::string& file : {gpl, jasc}) {
      const auto r =
          Trimbel(dir, {"-f", "bin", "-o", dir / "back.bin", "-n", "P", "--palette", file, s.path});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Bytes(ReadFile(dir / "back.bin")), values) << file;
    }
  }
  if (!Have("gimp-console")) GTEST_SKIP() << "GIMP (gimp-console) is not installed";
  std::string script = "(let ((p (open-output-file \"" + (dir / "gimp.txt") + "\")))";
  for (const Source& s : sources) {
    script += " (display (gimp-palette-get-colors \"" + std::string(s.name) + "\") p)";
  }
  script += " (close-output-port p))";
  Shell("cd '" + dir.path() + "' && GIMP2_DIRECTORY='" + (dir / "gimp") +
        "' timeout 120 gimp-console -i -f -n -b '" + script +
        "' -b '(gimp-quit 0)' > gimp.log 2>&1");
  // "(256 #((0 0 0) (0 0 130) ...))" for each palette: its count, then its entries.
  const std::vector<int> gimp = Numbers([&] {
    std::string t = ReadFile(dir / "gimp.txt");
    for (char& c : t) {
      if (c == '(' || c == ')' || c == '#') c = ' ';
    }
    return t;
  }());
  std::vector<int> want;
  for (const std::vector<int>& values : wanted) {
    want.push_back(static_cast<int>(values.size() / 3));
    const std::vector<int> wide = Expanded(values);
    want.insert(want.end(), wide.begin(), wide.end());
  }
  EXPECT_EQ(gimp, want) << ReadFile(dir / "gimp.log");
}

// Rounded to the nearest, halves up, computed apart from the program.
int Between(int from, int to, int step, int steps) {
  return static_cast<int>(std::floor(from + (to - from) * static_cast<double>(step) / steps + 0.5));
}

TEST(PaletteTables, FadeThroughGccAgainstADirectComputation) {
  if (!Have("gcc")) GTEST_SKIP() << "gcc is not installed";
  TempDir dir;
  struct Case {
    const char* fade;
    int steps;
    int target[3];
  };
  const Source sample = Sources(dir)[0];
  const std::vector<int> palette = PillowPalette6(sample.path);
  for (const Case& c : {Case{"16", 16, {0, 0, 0}}, Case{"5:63,32,0", 5, {63, 32, 0}},
                        Case{"1:63,63,63", 1, {63, 63, 63}}}) {
    SCOPED_TRACE(c.fade);
    const auto r = Trimbel(
        dir, {"-f", "c", "-o", dir / "fade.h", "-n", "Fade", "--fade", c.fade, sample.path});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string program = "#include <stdio.h>\n#include \"fade.h\"\nint main(void) {\n  int i;\n";
    for (int s = 0; s <= c.steps; ++s) {
      const std::string name = "Fade" + std::to_string(s);
      program.append("  for (i = 0; i < ")
          .append(name)
          .append("Size; ++i) printf(\"%d\\n\", ")
          .append(name)
          .append("[i]);\n");
    }
    program += "  return 0;\n}\n";
    WriteFile(dir / "readback.c", program);
    const std::vector<int> got =
        Numbers(Shell("cd '" + dir.path() +
                      "' && gcc -std=c89 -pedantic -Wall -Werror -o readback readback.c && "
                      "./readback"));
    std::vector<int> want;
    for (int s = 0; s <= c.steps; ++s) {
      for (size_t i = 0; i < palette.size(); ++i) {
        want.push_back(Between(palette[i], c.target[i % 3], s, c.steps));
      }
    }
    EXPECT_EQ(got, want);
  }
}

// Pillow's tables, through tests/palettes/quantize.py, for 6-bit palettes as files of "r g b".
std::string ColourFile(const TempDir& dir, const std::string& name,
                       const std::vector<int>& values) {
  std::string text;
  for (size_t i = 0; i + 2 < values.size(); i += 3) {
    text += std::to_string(values[i]) + " " + std::to_string(values[i + 1]) + " " +
            std::to_string(values[i + 2]) + "\n";
  }
  WriteFile(dir / name, text);
  return dir / name;
}

std::string ReservedFile(const TempDir& dir, const std::vector<std::pair<int, int>>& ranges) {
  std::string text;
  for (const auto& [a, b] : ranges) {
    for (int i = a; i <= b; ++i) text += std::to_string(i) + "\n";
  }
  WriteFile(dir / "reserved", text);
  return dir / "reserved";
}

std::string Quantize(const std::string& arguments) {
  return Shell("/usr/bin/python3 '" + SourcePath("tests/palettes/quantize.py") + "' " + arguments);
}

TEST(PaletteTables, ShadeThroughFreePascalAgainstPillow) {
  if (!Have("fpc")) GTEST_SKIP() << "Free Pascal (fpc) is not installed";
  TempDir dir;
  const Source sample = Sources(dir)[0];
  const std::string palette = ColourFile(dir, "palette", PillowPalette6(sample.path));
  struct Case {
    const char* reserve;  // "" none
    std::vector<std::pair<int, int>> ranges;
  };
  for (const Case& c : {Case{"", {}}, Case{"0-15,240-255", {{0, 15}, {240, 255}}}}) {
    SCOPED_TRACE(c.reserve);
    constexpr int kLevels = 8;
    std::vector<std::string> args = {"-f", "const", "-o",      dir / "SHADE.INC",
                                     "-n", "Shade", "--shade", std::to_string(kLevels)};
    if (*c.reserve != '\0') args.insert(args.end(), {"--reserve", c.reserve});
    args.push_back(sample.path);
    const auto r = Trimbel(dir, args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string program = "program ReadBack;\n{$I SHADE.INC}\nvar i: longint;\nbegin\n";
    for (int k = 0; k < kLevels; ++k) {
      program += "  for i := 0 to High(Shade" + std::to_string(k) + ") do writeln(Shade" +
                 std::to_string(k) + "[i]);\n";
    }
    program += "end.\n";
    WriteFile(dir / "readback.pas", program);
    const std::vector<int> got = Numbers(Shell("cd '" + dir.path() +
                                               "' && fpc -Mtp readback.pas > build.log 2>&1 && "
                                               "./readback"));
    const std::vector<int> want =
        Numbers(Quantize("shade " + std::to_string(kLevels) + " '" + palette + "' '" +
                         ReservedFile(dir, c.ranges) + "'"));
    ASSERT_EQ(want.size(), 256U * kLevels);
    EXPECT_EQ(got, want);
  }
}

TEST(PaletteTables, RemapOntoAnotherPaletteAgainstPillow) {
  TempDir dir;
  const std::vector<Source> sources = Sources(dir);
  const Source& from = sources[0];
  for (const Source& onto : {sources[1], sources[2], sources[3]}) {
    for (const char* reserve : {"", "0-3,200-255"}) {
      SCOPED_TRACE(std::string(onto.name) + " " + reserve);
      std::vector<std::string> args = {"-f", "bin", "-o",      dir / "remap.bin",
                                       "-n", "P",   "--remap", onto.path};
      if (*reserve != '\0') args.insert(args.end(), {"--reserve", reserve});
      args.push_back(from.path);
      const auto r = Trimbel(dir, args);
      ASSERT_EQ(r.code, 0) << r.err;
      const std::vector<int> got = Bytes(ReadFile(dir / "remap.bin"));
      // The short palette's own entries only: none of the zeros behind them is a colour of it.
      std::vector<int> onto_values = PillowPalette6(onto.path);
      if (std::string(onto.name) == "ShortPng") onto_values.resize(20 * 3);
      const std::vector<std::pair<int, int>> ranges =
          *reserve != '\0' ? std::vector<std::pair<int, int>>{{0, 3}, {200, 255}}
                           : std::vector<std::pair<int, int>>{};
      const std::vector<int> want = Numbers(
          Quantize("remap '" + ColourFile(dir, "from", PillowPalette6(from.path)) + "' '" +
                   ColourFile(dir, "onto", onto_values) + "' '" + ReservedFile(dir, ranges) + "'"));
      EXPECT_EQ(got, want);
    }
  }
}

// GIMP's colours of the palettes named, through gimp-console, with the palette folder `palettes`:
// for each its count, then its entries' values.
std::vector<int> GimpColours(const TempDir& dir, const std::string& palettes,
                             const std::vector<std::string>& names) {
  const std::string home = dir / "gimp-home";
  Shell("mkdir -p '" + home + "/brushes' '" + home + "/gradients' '" + home + "/patterns' && " +
        "rm -rf '" + home + "/palettes' && ln -s '" + palettes + "' '" + home + "/palettes'");
  std::string script = "(let ((p (open-output-file \"" + (dir / "gimp.txt") + "\")))";
  for (const std::string& name : names) {
    script += " (display (gimp-palette-get-colors \"" + name + "\") p)";
  }
  script += " (close-output-port p))";
  Shell("cd '" + dir.path() + "' && GIMP2_DIRECTORY='" + home +
        "' timeout 120 gimp-console -i -f -n -b '" + script +
        "' -b '(gimp-quit 0)' > gimp.log 2>&1");
  std::string text = ReadFile(dir / "gimp.txt");
  for (char& c : text) {
    if (c == '(' || c == ')' || c == '#') c = ' ';
  }
  return Numbers(text);
}

// A RIFF palette of `colours` (8-bit values, three a colour), as Windows writes one.
std::string RiffPaletteBytes(const std::vector<int>& colours) {
  auto little = [](uint32_t v, int bytes) {
    std::string s;
    for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
    return s;
  };
  const auto count = static_cast<uint32_t>(colours.size() / 3);
  std::string data = little(0x300, 2) + little(count, 2);
  for (size_t i = 0; i < colours.size(); i += 3) {
    data += {static_cast<char>(colours[i]), static_cast<char>(colours[i + 1]),
             static_cast<char>(colours[i + 2]), '\0'};
  }
  const std::string chunk = "data" + little(static_cast<uint32_t>(data.size()), 4) + data;
  return "RIFF" + little(static_cast<uint32_t>(4 + chunk.size()), 4) + "PAL " + chunk;
}

std::string JascPaletteText(const std::vector<int>& colours) {
  std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size() / 3) + "\r\n";
  for (size_t i = 0; i < colours.size(); i += 3) {
    text += std::to_string(colours[i]) + " " + std::to_string(colours[i + 1]) + " " +
            std::to_string(colours[i + 2]) + "\r\n";
  }
  return text;
}

// Every palette file as Trimbel's picture, chosen by its content (each under a name that says
// nothing): its colours as they stand with their count through gcc and Free Pascal, or padded to
// 256 with --pad; GIMP's own palettes' colours as GIMP reads them.
TEST(PaletteFiles, EachKindAsThePictureThroughGccAndFreePascal) {
  if (!Have("gimp-console")) GTEST_SKIP() << "GIMP (gimp-console) is not installed";
  if (!Have("gcc") || !Have("fpc")) GTEST_SKIP() << "gcc or Free Pascal is not installed";
  TempDir dir;
  const std::string gimp_palettes = "/usr/share/gimp/2.0/palettes";
  const std::vector<int> gimp = GimpColours(dir, gimp_palettes, {"Web", "Default"});
  // GIMP's answer: "216 <entries> 23 <entries>".
  ASSERT_GT(gimp.size(), 2U);
  ASSERT_EQ(gimp[0], 216);
  const std::vector<int> web(gimp.begin() + 1, gimp.begin() + 1 + 216 * 3);
  ASSERT_EQ(gimp.at(1 + 216 * 3), 23);
  const std::vector<int> defaults(gimp.begin() + 2 + 216 * 3, gimp.end());
  ASSERT_EQ(defaults.size(), 23U * 3);
  std::vector<int> random;
  random.reserve(100 * 3);
  for (int i = 0; i < 100 * 3; ++i) random.push_back((i * 97 + 13) % 256);
  WriteFile(dir / "a", ReadFile(gimp_palettes + "/Web.gpl"));
  WriteFile(dir / "b", ReadFile(gimp_palettes + "/Default.gpl"));
  WriteFile(dir / "c", JascPaletteText(random));
  WriteFile(dir / "d", RiffPaletteBytes(random));
  WriteFile(dir / "e", RiffPaletteBytes(std::vector<int>(web.begin(), web.begin() + 3)));
  struct Case {
    const char* file;
    const char* kind;
    std::vector<int> colours;  // 8 bits
  };
  const Case cases[] = {{"a", "GIMP's Web", web},
                        {"b", "GIMP's Default", defaults},
                        {"c", "JASC", random},
                        {"d", "RIFF", random},
                        {"e", "RIFF of one colour", {web[0], web[1], web[2]}}};
  for (const Case& c : cases) {
    for (const bool pad : {false, true}) {
      SCOPED_TRACE(std::string(c.kind) + (pad ? ", padded" : ""));
      const auto count = static_cast<int>(c.colours.size() / 3);
      std::vector<int> want;
      for (const int v : c.colours) want.push_back(v >> 2);
      if (pad) want.resize(768, 0);
      // C: the count where one is written, then the values.
      std::vector<std::string> args = {"-f", "c", "-o", dir / "pal.h", "-n", "Pal"};
      if (pad) args.push_back("--pad");
      args.push_back(dir / c.file);
      auto r = Trimbel(dir, args);
      ASSERT_EQ(r.code, 0) << r.err;
      WriteFile(dir / "readback.c",
                "#include <stdio.h>\n#include \"pal.h\"\nint main(void) {\n  int i;\n"
                "#ifdef PalCount\n  printf(\"%d\\n\", PalCount);\n#else\n  printf(\"-1\\n\");\n"
                "#endif\n  for (i = 0; i < PalSize; ++i) printf(\"%d\\n\", Pal[i]);\n"
                "  return 0;\n}\n");
      std::vector<int> got =
          Numbers(Shell("cd '" + dir.path() +
                        "' && gcc -std=c89 -pedantic -Wall -Werror -o readback readback.c && "
                        "./readback"));
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got[0], pad ? -1 : count);
      EXPECT_EQ(std::vector<int>(got.begin() + 1, got.end()), want);
      // Pascal: the same through the const form.
      args[1] = "const";
      args[3] = dir / "PAL.INC";
      r = Trimbel(dir, args);
      ASSERT_EQ(r.code, 0) << r.err;
      WriteFile(dir / "readback.pas",
                std::string("program ReadBack;\n{$I PAL.INC}\nvar i: longint;\nbegin\n") +
                    (pad ? "" : "  writeln(PalCount);\n") +
                    "  for i := 0 to High(Pal) do writeln(Pal[i]);\nend.\n");
      got = Numbers(
          Shell("cd '" + dir.path() + "' && fpc -Mtp readback.pas > build.log 2>&1 && ./readback"));
      if (!pad) want.insert(want.begin(), count);
      EXPECT_EQ(got, want);
    }
  }
}

// --rounding nearest: each 8-bit value of the picture's palette (Pillow's) as the 6-bit value whose
// brightness on the VGA is nearest, computed here as v * 63 / 255 rounded; floor as v >> 2.
TEST(PaletteTables, RoundingOfEachSource) {
  TempDir dir;
  std::vector<Source> sources = Sources(dir);
  std::vector<int> colours;
  colours.reserve(200 * 3);
  for (int i = 0; i < 200 * 3; ++i) colours.push_back((i * 53 + 7) % 256);
  WriteFile(dir / "riff", RiffPaletteBytes(colours));
  for (const Source& s : sources) {
    const std::vector<int> floor6 = PillowOwnPalette6(s.path);
    const std::vector<int> wide =
        Numbers(Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                      "print(*Image.open(sys.argv[1]).getpalette())\" '" +
                      s.path + "'"));
    for (const char* rounding : {"floor", "nearest"}) {
      SCOPED_TRACE(std::string(s.name) + " " + rounding);
      const auto r = Trimbel(
          dir, {"-f", "bin", "-o", dir / "pal.bin", "-n", "P", "--rounding", rounding, s.path});
      ASSERT_EQ(r.code, 0) << r.err;
      std::vector<int> want = floor6;
      if (std::string(rounding) == "nearest") {
        for (size_t i = 0; i < wide.size() && i < want.size(); ++i) {
          want[i] = static_cast<int>(std::floor(wide[i] * 63.0 / 255.0 + 0.5));
        }
      }
      EXPECT_EQ(Bytes(ReadFile(dir / "pal.bin")), want);
    }
  }
  const auto r = Trimbel(
      dir, {"-f", "bin", "-o", dir / "pal.bin", "-n", "P", "--rounding", "nearest", dir / "riff"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<int> want;
  want.reserve(colours.size());
  for (const int v : colours) want.push_back(static_cast<int>(std::floor(v * 63.0 / 255.0 + 0.5)));
  EXPECT_EQ(Bytes(ReadFile(dir / "pal.bin")), want);
}

// Brakto and --reserve. An indexed picture whose rectangle uses a reserved index is refused at its
// first such pixel (found here by Pillow), or written as it stands with --allow-reserved. Onto
// --palette with --nearest, each pixel takes the entry Pillow's quantize finds among the entries
// outside the reserved ones, except a colour that only a reserved entry holds: that entry.
TEST(ReservedIndices, BraktoRefusesThemOrMapsAroundThem) {
  TempDir dir;
  const std::string logo = SourcePath("testvorn/logo.pcx");
  const std::string rect = "57,50,262,103";
  auto brakto = [&](std::vector<std::string> args) {
    args.insert(args.begin(), BinPath("brakto"));
    args.insert(args.end(), {"-o", dir / "out.bin", "-f", "bin", "-n", "L", "-r", rect, logo});
    return RunWithoutTerminal(args, dir.path());
  };
  for (const auto& [ranges, low, high] :
       {std::tuple{"1-5", 1, 5}, std::tuple{"0-15,240-255", 0, 15}, std::tuple{"9", 9, 9}}) {
    SCOPED_TRACE(ranges);
    const std::vector<int> first = Numbers(
        Shell("/usr/bin/python3 -c \"import sys; from PIL import Image\n"
              "im = Image.open(sys.argv[1]).crop((57, 50, 263, 104)); lo, hi = int(sys.argv[2]), "
              "int(sys.argv[3])\n"
              "at = next(i for i, v in enumerate(im.getdata()) if lo <= v <= hi)\n"
              "print(57 + at % 206, 50 + at // 206, im.getdata()[at])\" '" +
              logo + "' " + std::to_string(low) + " " + std::to_string(high)));
    ASSERT_EQ(first.size(), 3U);
    std::remove((dir / "out.bin").c_str());
    auto r = brakto({"--reserve", ranges});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "brakto: " + logo + ": pixel (" + std::to_string(first[0]) + ", " +
                         std::to_string(first[1]) + ") is index " + std::to_string(first[2]) +
                         ", which --reserve keeps for the game (--allow-reserved lets it "
                         "through)\n");
    EXPECT_FALSE(testsupport::FileExists(dir / "out.bin"));
    r = brakto({"--reserve", ranges, "--allow-reserved"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string allowed = ReadFile(dir / "out.bin");
    r = brakto({});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(allowed, ReadFile(dir / "out.bin"));
  }
  // Onto the sample's own palette with 16-31 (its grey ramp: 16 is black as 0 is, 31 white as
  // 15 is) and 40-60 reserved, from a truecolour copy of the picture a little lighter: most of its
  // colours none of the palette's.
  Shell(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "Image.open(sys.argv[1]).convert('RGB').point(lambda v: min(255, v + 9)).save(sys.argv[2])\" "
      "'" +
      logo + "' '" + (dir / "rgb.png") + "'");
  std::vector<std::string> args = {BinPath("brakto"),
                                   "-o",
                                   dir / "out.bin",
                                   "-f",
                                   "bin",
                                   "-n",
                                   "L",
                                   "-r",
                                   rect,
                                   "--palette",
                                   logo,
                                   "--nearest",
                                   "--reserve",
                                   "16-31,40-60",
                                   dir / "rgb.png"};
  const auto r = RunWithoutTerminal(args, dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<int> got = Bytes(ReadFile(dir / "out.bin"));
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "pal = Image.open(sys.argv[1]).getpalette()\n"
      "six = [tuple(v >> 2 for v in pal[i * 3:i * 3 + 3]) for i in range(256)]\n"
      "reserved = set(range(16, 32)) | set(range(40, 61))\n"
      "kept = [i for i in range(256) if i not in reserved]\n"
      "target = Image.new('P', (1, 1)); target.putpalette([v * 4 for i in kept for v in six[i]] "
      "+ [v * 4 for v in six[kept[0]]] * (256 - len(kept)))\n"
      "im = Image.open(sys.argv[2]).crop((57, 50, 263, 104))\n"
      "colours = [tuple(v >> 2 for v in c) for c in im.getdata()]\n"
      "q = Image.new('RGB', (len(colours), 1)); q.putdata([tuple(v * 4 for v in c) for c in "
      "colours])\n"
      "nearest = [kept[i] for i in q.quantize(palette=target, dither=Image.Dither.NONE)"
      ".getdata()]\n"
      "def index(c, n):\n"
      "    if six[n] == c: return n\n"
      "    only = [i for i in sorted(reserved) if six[i] == c]\n"
      "    return only[0] if only else n\n"
      "print(*(index(c, n) for c, n in zip(colours, nearest)))\n";
  WriteFile(dir / "want.py", script);
  const std::vector<int> want = Numbers(Shell("/usr/bin/python3 '" + (dir / "want.py") + "' '" +
                                              logo + "' '" + (dir / "rgb.png") + "'"));
  ASSERT_EQ(want.size(), 206U * 54U);
  EXPECT_EQ(got, want);
  // The reserve had something to keep clear of: without it the indices differ.
  args.erase(args.end() - 3, args.end() - 1);
  ASSERT_EQ(RunWithoutTerminal(args, dir.path()).code, 0);
  EXPECT_NE(Bytes(ReadFile(dir / "out.bin")), got);
}

struct UsageCase {
  std::vector<std::string> args;
  const char* program;
  const char* line;  // the first line on the standard error
};

TEST(PaletteTables, UsageErrors) {
  const UsageCase cases[] = {
      {{"--fade", "0"},
       "trimbel",
       "trimbel: the fade '0' is not N or N:R,G,B with 1 <= N <= 256 and R, G, B 0..63"},
      {{"--fade", "257"},
       "trimbel",
       "trimbel: the fade '257' is not N or N:R,G,B with 1 <= N <= 256 and R, G, B 0..63"},
      {{"--fade", "4:64,0,0"},
       "trimbel",
       "trimbel: the fade '4:64,0,0' is not N or N:R,G,B with 1 <= N <= 256 and R, G, B 0..63"},
      {{"--fade", "4:1,2"},
       "trimbel",
       "trimbel: the fade '4:1,2' is not N or N:R,G,B with 1 <= N <= 256 and R, G, B 0..63"},
      {{"--shade", "x"}, "trimbel", "trimbel: the shade 'x' is not a number of levels 1..256"},
      {{"--shade", "-3"}, "trimbel", "trimbel: the shade '-3' is not a number of levels 1..256"},
      {{"--shade", "4", "--reserve", "9-2"},
       "trimbel",
       "trimbel: the reserved indices '9-2' holds the range 9-2, whose end lies before its start"},
      {{"--shade", "4", "--reserve", "0-300"},
       "trimbel",
       "trimbel: the reserved indices '0-300' is not a list of ranges A-B[,C-D...] with indices "
       "0..255"},
      {{"--reserve", "0-15"},
       "trimbel",
       "trimbel: option '--reserve' needs '--shade' or '--remap'"},
      {{"--fade", "4", "--shade", "4"},
       "trimbel",
       "trimbel: only one of '--fade', '--shade' and '--remap' can be given"},
      {{"-f", "gpl", "--shade", "4"},
       "trimbel",
       "trimbel: the gpl form holds colours, not the indices of '--shade' and '--remap'"},
      {{"-f", "jasc", "--fade", "4"},
       "trimbel",
       "trimbel: the jasc form holds one palette, not the tables of '--fade'"},
      {{"--allow-reserved"}, "brakto", "brakto: option '--allow-reserved' needs '--reserve'"},
      {{"--reserve", "1-"},
       "brakto",
       "brakto: the reserved indices '1-' is not a list of ranges A-B[,C-D...] with indices "
       "0..255"},
      {{"--rounding", "round"},
       "trimbel",
       "trimbel: the rounding 'round' is neither floor nor nearest"},
      {{"-f", "gif"},
       "trimbel",
       "trimbel: the form 'gif' is none of asm, const, c, bin, gpl and jasc"},
      {{"-f", "gpl"}, "brakto", "brakto: the form 'gpl' is none of asm, const, c and bin"},
      {{"--shade", "4"}, "brakto", "brakto: unrecognized option '--shade'"},
  };
  TempDir dir;
  for (const UsageCase& c : cases) {
    std::vector<std::string> args = {BinPath(c.program)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(),
                {"-o", dir / "out", "-n", "P", "-r", "0,0,1,1", DataPath("palette.pcx")});
    if (std::string(c.program) == "trimbel") args.erase(args.end() - 3, args.end() - 1);
    SCOPED_TRACE(args[1] + " " + args[2]);
    const auto r = RunWithoutTerminal(args, dir.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string(c.line) + "\nTry '" + c.program + " --help'.\n");
    EXPECT_FALSE(testsupport::FileExists(dir / "out"));
  }
  // The file written is never the palette of --remap, whatever name leads to it.
  WriteFile(dir / "other.gpl", "GIMP Palette\n0 0 0\n");
  Shell("ln -sf other.gpl '" + (dir / "link.gpl") + "'");
  for (const std::string& out : {dir / "other.gpl", dir / "link.gpl"}) {
    const auto self =
        Trimbel(dir, {"-o", out, "-n", "P", "--remap", dir / "other.gpl", DataPath("palette.pcx")});
    EXPECT_EQ(self.code, 2);
    EXPECT_EQ(self.err, "trimbel: " + out + ": is the palette file of --remap\n");
    EXPECT_EQ(ReadFile(dir / "other.gpl"), "GIMP Palette\n0 0 0\n");
  }
  // A --remap file that holds no palette is the run's refusal, and nothing is written.
  WriteFile(dir / "empty.gpl", "");
  const auto r = Trimbel(
      dir, {"-o", dir / "out", "-n", "P", "--remap", dir / "empty.gpl", DataPath("palette.pcx")});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.starts_with("trimbel: " + (dir / "empty.gpl") + ": ")) << r.err;
  EXPECT_FALSE(testsupport::FileExists(dir / "out"));
}

}  // namespace
