// The real programs on pictures of the other formats, as a build calls them: the sample picture
// saved by Pillow as an indexed PNG (indices and palette kept), with its palette shuffled, as
// truecolour, read from the standard input, mapped onto the sample's palette; and each new
// refusal: one line on the standard error, its exit code, the Pascal file left as it was.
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
using testsupport::ListDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr const char* kOld = "old\r\n";
const std::string kSample = std::string(VGAPAS_SOURCE_DIR) + "/testvorn/";

// The committed file for the sample with another picture name in its header.
std::string Committed(const std::string& file, const std::string& picture) {
  std::string text = ReadFile(kSample + file);
  const std::string line = "Original PCX filename...: ";
  const size_t at = text.find(line) + line.size();
  return text.replace(at, text.find('\r', at) - at, picture);
}

// The sample's pictures and palettes in the folder, made by Pillow from logo.pcx.
void MakeFixtures(const TempDir& dir) {
  WriteFile(dir / "logo.pcx", ReadFile(kSample + "logo.pcx"));
  WriteFile(dir / "game.pcx", ReadFile(kSample + "logo.pcx"));
  const std::string program =
      "import random, sys\n"
      "from PIL import Image\n"
      "im = Image.open(\"logo.pcx\")\n"
      "im.save(\"logo.png\")\n"
      "im.convert(\"RGB\").save(\"photo.png\")\n"
      "order = list(range(256)); random.Random(9).shuffle(order)\n"
      "old = im.getpalette(); new = [0] * 768\n"
      "for i, j in enumerate(order): new[3 * j : 3 * j + 3] = old[3 * i : 3 * i + 3]\n"
      "shuffled = im.point(lambda i: order[i]); shuffled.putpalette(new)\n"
      "shuffled.save(\"shuffled.png\")\n"
      "Image.new(\"P\", (640, 480), 3).save(\"large.png\")\n"
      "b = open(\"logo.png\", \"rb\").read(); open(\"damaged.png\", \"wb\").write(b[: len(b) // "
      "2])\n"
      "open(\"black.gpl\", \"w\").write(\"GIMP Palette\\nName: Black\\n0 0 0 Black\\n\")\n"
      "open(\"notes.txt\", \"w\").write(\"no palette\\n\")\n";
  WriteFile(dir / "make.py", program);
  ASSERT_EQ(std::system(("cd '" + dir.path() + "' && /usr/bin/python3 make.py").c_str()), 0);
  std::remove((dir / "make.py").c_str());
}

struct FormatCase {
  const char* name;
  const char* command;  // run by /bin/sh in the folder; $BRAKTO and $TRIMBEL are the programs
  int code;
  const char* err;       // the standard error, whole
  const char* expected;  // "LOGO.PAS" or "LOGOPAL.PAS": out.pas is that file; nullptr: kept old
  const char* picture;   // the name the header gives the picture
};
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name;
}

class OtherFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OtherFormats, ExitCodeMessageAndFile) {
  const FormatCase& c = GetParam();
  TempDir dir;
  MakeFixtures(dir);
  WriteFile(dir / "out.pas", kOld);
  const auto before = ListDir(dir.path());
  const std::string command =
      "BRAKTO='" + BinPath("brakto") + "' TRIMBEL='" + BinPath("trimbel") + "'; " + c.command;
  const auto r = RunWithoutTerminal({"/bin/sh", "-c", command}, dir.path());
  EXPECT_EQ(r.code, c.code) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "");
  if (c.expected != nullptr) {
    EXPECT_EQ(ReadFile(dir / "out.pas"), Committed(c.expected, c.picture));
  } else {
    EXPECT_EQ(ReadFile(dir / "out.pas"), kOld);
  }
  EXPECT_EQ(ListDir(dir.path()), before) << "no file left behind";
}

#define LOGO "-o out.pas -n Logo -r 57,50,262,103 "
#define PALETTE "-o out.pas -n LogoPalette "
#define GAME_COLLIDES                                                                        \
  "game.pcx: warning: has entries equal at 6 bits: 0 and 16, 15 and 31; the lower index is " \
  "taken for both\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherFormats,
    ::testing::Values(
        FormatCase{"indexed PNG", "$BRAKTO " LOGO "logo.png", 0, "", "LOGO.PAS", "logo.png"},
        FormatCase{"indexed PNG palette", "$TRIMBEL " PALETTE "logo.png", 0, "", "LOGOPAL.PAS",
                   "logo.png"},
        FormatCase{"PNG from the standard input", "$BRAKTO " LOGO "- < logo.png", 0, "", "LOGO.PAS",
                   "-"},
        FormatCase{"PCX from the standard input", "cat logo.pcx | $TRIMBEL " PALETTE "-", 0, "",
                   "LOGOPAL.PAS", "-"},
        // Another palette order, mapped back onto the sample's own: the same indices.
        // The sample's palette holds black at 0 and 16, white at 15 and 31: one warning line.
        FormatCase{"shuffled palette onto the game's",
                   "$BRAKTO " LOGO "--palette game.pcx shuffled.png", 0, "brakto: " GAME_COLLIDES,
                   "LOGO.PAS", "shuffled.png"},
        FormatCase{"truecolour onto the game's palette",
                   "$BRAKTO " LOGO "--palette game.pcx photo.png", 0, "brakto: " GAME_COLLIDES,
                   "LOGO.PAS", "photo.png"},
        FormatCase{"the game's palette for a truecolour picture",
                   "$TRIMBEL " PALETTE "--palette game.pcx photo.png", 0, "trimbel: " GAME_COLLIDES,
                   "LOGOPAL.PAS", "photo.png"},
        FormatCase{"entries equal at 6 bits refused with --strict",
                   "$BRAKTO " LOGO "--strict --palette game.pcx photo.png", 2,
                   "brakto: game.pcx: has entries equal at 6 bits: 0 and 16, 15 and 31; the lower "
                   "index is taken for both\n",
                   nullptr, ""},
        FormatCase{"strict without a palette", "$TRIMBEL " PALETTE "--strict logo.png", 2,
                   "trimbel: option '--strict' needs '--palette'\nTry 'trimbel --help'.\n", nullptr,
                   ""},
        FormatCase{"truecolour without a palette", "$BRAKTO " LOGO "photo.png", 2,
                   "brakto: photo.png: is a truecolour PNG picture (8 bits a channel) without a "
                   "palette of its own; it is converted only onto one (--palette FILE)\n",
                   nullptr, ""},
        FormatCase{"a colour the palette lacks", "$BRAKTO " LOGO "--palette black.gpl logo.png", 2,
                   "brakto: logo.png: pixel (61, 50) is #4064F0, which the palette does not "
                   "hold\n",
                   nullptr, ""},
        // The same rule for Trimbel, over the picture as the screen shows it.
        FormatCase{"a colour the palette lacks, for the palette",
                   "$TRIMBEL " PALETTE "--palette black.gpl logo.png", 2,
                   "trimbel: logo.png: pixel (6, 0) is #000080, which the palette does not "
                   "hold\n",
                   nullptr, ""},
        FormatCase{"a colour the palette lacks, in the seed's PCX",
                   "$TRIMBEL " PALETTE "--palette black.gpl logo.pcx", 2,
                   "trimbel: logo.pcx: pixel (6, 0) is #000080, which the palette does not "
                   "hold\n",
                   nullptr, ""},
        FormatCase{"a palette file as Brakto's picture", "$BRAKTO " LOGO "black.gpl", 2,
                   "brakto: black.gpl: is a palette file, not a picture: it holds colours, no "
                   "pixels (--palette takes it)\n",
                   nullptr, ""},
        FormatCase{"damaged PNG", "$BRAKTO " LOGO "damaged.png", 2,
                   "brakto: damaged.png: is a damaged PNG picture: end of stream\n", nullptr, ""},
        FormatCase{"no palette in the palette file",
                   "$TRIMBEL " PALETTE "--palette notes.txt logo.png", 2,
                   "trimbel: notes.txt: holds no palette that can be read (a PCX or PNG picture "
                   "with one, a GIMP, JASC or RIFF palette)\n",
                   nullptr, ""},
        FormatCase{"nearest without a palette", "$BRAKTO " LOGO "--nearest logo.png", 2,
                   "brakto: option '--nearest' needs '--palette'\nTry 'brakto --help'.\n", nullptr,
                   ""},
        FormatCase{"a standard input too large", "head -c 16777217 /dev/zero | $BRAKTO " LOGO "-",
                   2,
                   "brakto: -: holds more than 16 MiB, more than a picture read from the standard "
                   "input may hold\n",
                   nullptr, ""},
        FormatCase{"beyond a large picture", "$BRAKTO -o out.pas -n Big -r 600,10,659,20 large.png",
                   1,
                   "brakto: large.png: the rectangle 600,10,659,20 is not inside the picture: "
                   "columns run from 0 to 639\n",
                   nullptr, ""}),
    testsupport::PrintedName{});

// Trimbel with --nearest: every colour of the picture onto the one black entry, the run a success,
// and the palette mapped onto written (its one entry, zeros behind).
TEST(OtherFormatsNearest, TrimbelWritesThePaletteMappedOnto) {
  TempDir dir;
  MakeFixtures(dir);
  for (const char* picture : {"logo.png", "logo.pcx"}) {
    const auto r = RunWithoutTerminal({BinPath("trimbel"), "-o", "out.bin", "-n", "P", "-f", "bin",
                                       "--palette", "black.gpl", "--nearest", picture},
                                      dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.bin"), std::string(768, '\0')) << picture;
  }
}

// --nearest: every colour onto the one black entry, the run a success.
TEST(OtherFormatsNearest, EveryPixelTakesTheClosestEntry) {
  TempDir dir;
  MakeFixtures(dir);
  const auto r =
      RunWithoutTerminal({BinPath("brakto"), "-o", "out.pas", "-n", "Logo", "-r", "57,50,262,103",
                          "--palette", "black.gpl", "--nearest", "logo.png"},
                         dir.path());
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<int> values = convtest::DataBlock(ReadFile(dir / "out.pas")).values;
  ASSERT_EQ(values.size(), 206u * 54u);
  EXPECT_EQ(std::count(values.begin(), values.end(), 0), 206 * 54);
}

}  // namespace
