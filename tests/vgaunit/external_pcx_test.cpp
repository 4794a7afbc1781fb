// Pictures written by real encoders (ImageMagick, netpbm) from a generated source image: after a
// load into the off-screen surface, every pixel seen through Palette256 must be the colour that
// the same tool decodes from the same file, and the colour table must hold Palette256 >> 2.
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "tests/vgaunit/fresh_run.h"

namespace vgaunit_test {
namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;
using vgaunit::unit;

constexpr uint8_t kUntouched = 0xEE;

struct Rgb {
  std::vector<uint8_t> pixels;  // red, green, blue per pixel, rows top to bottom
  int width = 0;
  int height = 0;
};

// A binary PPM (P6, maxval 255).
Rgb ParsePpm(const std::vector<uint8_t>& bytes) {
  Rgb image;
  std::string head(bytes.begin(),
                   bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 64)));
  std::istringstream in(head);
  std::string magic;
  int maxval = 0;
  in >> magic >> image.width >> image.height >> maxval;
  if (magic != "P6" || maxval != 255 || !in) return {};
  const size_t start = static_cast<size_t>(in.tellg()) + 1;  // one whitespace byte
  const size_t size = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3;
  if (bytes.size() < start + size) return {};
  image.pixels.assign(bytes.begin() + static_cast<long>(start),
                      bytes.begin() + static_cast<long>(start + size));
  return image;
}

// The source: 256 distinct colours in a pattern of runs and single pixels.
std::vector<uint8_t> SourcePpm(int width, int height) {
  std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t i = Pattern(x, y);
      out.push_back(i);
      out.push_back(static_cast<uint8_t>(i * 5));
      out.push_back(static_cast<uint8_t>(255 - i));
    }
  }
  return out;
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

std::string Quote(const std::string& s) {
  return "'" + s + "'";
}

struct Encoder {
  const char* name;
  std::vector<const char*> tools;  // must all be installed
  // Commands with {in}, {out} placeholders: encode PPM to PCX, decode PCX to PPM.
  const char* encode;
  const char* decode;
};

const Encoder kImageMagick{"ImageMagick",
                           {"/usr/bin/convert"},
                           "/usr/bin/convert {in} -type Palette -colors 256 pcx:{out}",
                           "/usr/bin/convert {in} ppm:{out}"};
const Encoder kNetpbm{"netpbm",
                      {"/usr/bin/ppmtopcx", "/usr/bin/pcxtoppm"},
                      "/usr/bin/ppmtopcx -8bit {in} > {out} 2>/dev/null",
                      "/usr/bin/pcxtoppm {in} > {out} 2>/dev/null"};

std::string Fill(std::string command, const std::string& in, const std::string& out) {
  command.replace(command.find("{in}"), 4, Quote(in));
  command.replace(command.find("{out}"), 5, Quote(out));
  return command;
}

struct ExternalCase {
  const Encoder* encoder;
  int width;
  int height;
};

void PrintTo(const ExternalCase& c, std::ostream* os) {
  *os << c.encoder->name << ", " << c.width << " x " << c.height;
}

class ExternalPicture : public FreshRun, public ::testing::WithParamInterface<ExternalCase> {};

TEST_P(ExternalPicture, ShowsTheColoursTheToolDecodes) {
  const ExternalCase c = GetParam();
  for (const char* tool : c.encoder->tools) {
    if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  }
  const std::string source = dir_ / "source.ppm";
  const std::string pcx = dir_ / "picture.pcx";
  const std::string decoded = dir_ / "decoded.ppm";
  ASSERT_TRUE(WriteFileBytes(source, SourcePpm(c.width, c.height)));
  ASSERT_TRUE(Shell(Fill(c.encoder->encode, source, pcx))) << c.encoder->name << " cannot encode";
  ASSERT_TRUE(Shell(Fill(c.encoder->decode, pcx, decoded))) << c.encoder->name << " cannot decode";

  // The encoder must really have written a 256-colour picture with a palette trailer.
  const std::vector<uint8_t> file = ReadFileBytes(pcx);
  ASSERT_GT(file.size(), 128u + 769u);
  EXPECT_EQ(file[0], 10);
  EXPECT_EQ(file[2], 1);
  EXPECT_EQ(file[3], 8) << "bits per pixel";
  EXPECT_EQ(file[65], 1) << "planes";
  ASSERT_EQ(file[file.size() - 769], 12) << "palette marker";
  const Rgb expected = ParsePpm(ReadFileBytes(decoded));
  ASSERT_EQ(expected.width, c.width);
  ASSERT_EQ(expected.height, c.height);

  FillSurface(0x6000, kUntouched);
  FillSurface(0xA000, kUntouched);
  unit.ScreenAddr = 0x6000;
  vgaunit::VideoMode(vgaunit::Mcga);
  vgaunit::ShowPcx(pcx, true);
  EXPECT_FALSE(platform::IoLatched());

  const uint8_t* surface = Surface(0x6000);
  const int rows = std::min(c.height, 200);
  const int columns = std::min(c.width, 320);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t pixel = surface[y * 320 + x];
      if (x >= columns) {
        ASSERT_EQ(pixel, kUntouched) << "x " << x << " y " << y;
      } else if (y < rows) {
        const auto& colour = unit.Palette256[pixel];
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(c.width) + x) * 3;
        const std::array<uint8_t, 3> want = {expected.pixels[at], expected.pixels[at + 1],
                                             expected.pixels[at + 2]};
        ASSERT_EQ(colour, want) << "x " << x << " y " << y;
      }
    }
  }
  for (int i = 0; i < 256; ++i) {
    const auto& e = unit.Palette256[static_cast<size_t>(i)];
    EXPECT_EQ(platform::TheMachine().dac.table[static_cast<size_t>(i)],
              (platform::Rgb6{static_cast<uint8_t>(e[0] >> 2), static_cast<uint8_t>(e[1] >> 2),
                              static_cast<uint8_t>(e[2] >> 2)}))
        << "entry " << i;
  }
  // The palette is the file's own trailer.
  for (size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(unit.Palette256[i / 3][i % 3], file[file.size() - 768 + i]) << i;
  }
  // The visible screen only had its mode set.
  EXPECT_EQ(Surface(0xA000)[12345], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, ExternalPicture,
    ::testing::Values(ExternalCase{&kImageMagick, 320, 200}, ExternalCase{&kImageMagick, 319, 200},
                      ExternalCase{&kImageMagick, 100, 60}, ExternalCase{&kImageMagick, 320, 240},
                      ExternalCase{&kNetpbm, 320, 200}, ExternalCase{&kNetpbm, 319, 200},
                      ExternalCase{&kNetpbm, 100, 60}, ExternalCase{&kNetpbm, 320, 240}),
    [](const auto& item) {
      return std::string(item.param.encoder->name) + "_" + std::to_string(item.param.width) + "x" +
             std::to_string(item.param.height);
    });

}  // namespace
}  // namespace vgaunit_test
