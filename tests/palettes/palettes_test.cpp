// The palette computations: the range grammar, the nearest entry, collisions, the fade against a
// direct computation, and the nearest colours, shade and remap tables against Pillow's
// quantize(palette=..., dither=NONE).
#include "palettes/palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace {

using palettes::Reserved;
using palettes::Table;
using platform::Rgb6;

// An empty `ranges` doubles as the expectation of a refusal, so a text that is accepted but
// reserves nothing cannot be written as a case here.
struct RangeCase {
  const char* text;
  std::vector<std::pair<int, int>> ranges;  // inclusive; none: refused
};

TEST(ReservedRanges, ParsedOrRefused) {
  const RangeCase cases[] = {
      {"0-15", {{0, 15}}},
      {"0-15,240-255", {{0, 15}, {240, 255}}},
      {"7", {{7, 7}}},
      {"255", {{255, 255}}},
      {"3-3,9,200-201", {{3, 3}, {9, 9}, {200, 201}}},
      {"", {}},
      {"0-256", {}},
      {"15-0", {}},
      {"-1", {}},
      {"0-15,", {}},
      {"0-15;16", {}},
      {"a-b", {}},
      {"1--2", {}},
      {" 1-2", {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.text);
    const palettes::RangesRead read = palettes::ParseRanges(c.text);
    // A refusal must come with one of three openings of its message and must leave nothing
    // reserved, even where part of the text was good: "0-15," may not keep 0 to 15.
    if (c.ranges.empty()) {
      EXPECT_FALSE(read.refusal.empty());
      EXPECT_TRUE(read.refusal.starts_with("is not") || read.refusal.starts_with("names no") ||
                  read.refusal.starts_with("holds the range"))
          << read.refusal;
      EXPECT_FALSE(read.reserved.Any());
      continue;
    }
    ASSERT_EQ(read.refusal, "");
    // All 256 indices are compared, so an index too many fails as surely as a missing one:
    // "3-3,9,200-201" must set 3, 9, 200 and 201 and no other.
    for (int i = 0; i < 256; ++i) {
      bool inside = false;
      for (const auto& [a, b] : c.ranges) inside = inside || (i >= a && i <= b);
      EXPECT_EQ(read.reserved.index[static_cast<size_t>(i)], inside) << "index " << i;
    }
  }
}

TEST(Rounding, FloorAndNearestAgainstTheVgaBrightness) {
  for (int v = 0; v < 256; ++v) {
    const auto byte = static_cast<uint8_t>(v);
    EXPECT_EQ(palettes::To6(byte, palettes::Rounding::kFloor), v >> 2);
    // Nearest: no other 6-bit value shows closer to v on the VGA.
    const int chosen = palettes::To6(byte, palettes::Rounding::kNearest);
    ASSERT_LE(chosen, 63);
    // The byte scaled from 0..255 to 0..63 without rounding. For v = 3 this is 0.74, so nearest
    // must give 1 where floor gives 0. No byte lands exactly halfway, so there is no tie to
    // settle, and the 1e-9 below only leaves room for floating-point error.
    const double want = v * 63.0 / 255.0;
    for (int other = 0; other < 64; ++other) {
      EXPECT_LE(std::abs(chosen - want), std::abs(other - want) + 1e-9)
          << v << " made " << chosen << ", " << other << " is nearer";
    }
  }
  // Every 6-bit value expanded the VGA's way comes back as itself by either rounding.
  for (int v = 0; v < 64; ++v) {
    const uint8_t wide = platform::Expand6To8(static_cast<uint8_t>(v));
    EXPECT_EQ(palettes::To6(wide, palettes::Rounding::kFloor), v);
    EXPECT_EQ(palettes::To6(wide, palettes::Rounding::kNearest), v);
  }
}

TEST(Nearest, LowestIndexAmongEqualsAndReservedLeftOut) {
  // Entries 1 and 2 are equal, and so are 0 and 4: the lower one must win while it is free, and
  // its twin must answer once the lower one is reserved.
  const std::vector<Rgb6> palette = {{0, 0, 0}, {10, 10, 10}, {10, 10, 10}, {20, 0, 0}, {0, 0, 0}};
  Reserved none;
  EXPECT_EQ(palettes::Nearest(palette, {10, 10, 10}, none), 1);
  EXPECT_EQ(palettes::Nearest(palette, {11, 10, 10}, none), 1);
  EXPECT_EQ(palettes::Nearest(palette, {0, 0, 1}, none), 0);
  // (5,5,5) is as far from 0 as from 1 (75 each): the lower index.
  EXPECT_EQ(palettes::Nearest(palette, {5, 5, 5}, none), 0);
  Reserved low;
  low.index[0] = low.index[1] = true;
  EXPECT_EQ(palettes::Nearest(palette, {10, 10, 10}, low), 2);
  EXPECT_EQ(palettes::Nearest(palette, {0, 0, 0}, low), 4);
  // With every entry reserved there is no index to give, and the answer is -1. A caller has to
  // rule this out before it uses the result as an index.
  Reserved all;
  all.index.fill(true);
  EXPECT_EQ(palettes::Nearest(palette, {0, 0, 0}, all), -1);
}

TEST(Collisions, EachHigherIndexOnceBesideTheLowestItEquals) {
  const std::vector<Rgb6> palette = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3},
                                     {4, 5, 6}, {1, 2, 3}, {7, 7, 7}};
  // Pairs are (lowest equal index, higher index), ordered by the higher one. Entry 4 equals both 0
  // and 2 but is listed with 0 alone, so there is no {2, 4}.
  const std::vector<std::pair<int, int>> want = {{0, 2}, {1, 3}, {0, 4}};
  EXPECT_EQ(palettes::Collisions(palette), want);
  const std::vector<Rgb6> distinct = {{1, 2, 3}, {1, 2, 4}, {0, 2, 3}};
  EXPECT_TRUE(palettes::Collisions(distinct).empty());
}

Table RandomTable(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> component(0, 63);
  Table t;
  for (Rgb6& c : t) {
    // A braced list is evaluated left to right, so red, green and blue are drawn in a fixed order
    // and one seed gives the same table on each run with the same standard library.
    c = {static_cast<uint8_t>(component(random)), static_cast<uint8_t>(component(random)),
         static_cast<uint8_t>(component(random))};
  }
  return t;
}

TEST(Fade, EveryStepAgainstADirectComputation) {
  const Table palette = RandomTable(7);
  struct Case {
    int steps;
    Rgb6 target;
  };
  for (const Case c : {Case{1, {0, 0, 0}}, Case{16, {0, 0, 0}}, Case{7, {63, 63, 63}},
                       Case{32, {63, 0, 20}}, Case{3, {31, 32, 33}}}) {
    SCOPED_TRACE(c.steps);
    const std::vector<Table> tables = palettes::Fade(palette, c.steps, c.target);
    // Both ends are included: 16 steps give 17 tables, the first being the palette untouched and
    // the last holding the target in all its entries.
    ASSERT_EQ(tables.size(), static_cast<size_t>(c.steps) + 1);
    EXPECT_EQ(tables.front(), palette);
    for (const Rgb6& e : tables.back()) EXPECT_EQ(e, c.target);
    for (int s = 0; s <= c.steps; ++s) {
      for (size_t i = 0; i < 256; ++i) {
        // Linear between the two, rounded to the nearest with halves up.
        auto direct = [&](int from, int to) {
          // The product is formed in double before the division, so nothing is cut off early. From
          // 10 to 63 at step 3 of 7 this is 32.71, which becomes 33; from 1 to 0 at step 8 of 16
          // it is 0.5, which goes up to 1.
          const double exact = from + (to - from) * static_cast<double>(s) / c.steps;
          return static_cast<uint8_t>(std::floor(exact + 0.5));
        };
        const Rgb6 want = {direct(palette[i].r, c.target.r), direct(palette[i].g, c.target.g),
                           direct(palette[i].b, c.target.b)};
        ASSERT_EQ(tables[static_cast<size_t>(s)][i], want) << "step " << s << " entry " << i;
      }
    }
  }
  // Zero steps give no table at all, not even the starting palette.
  EXPECT_TRUE(palettes::Fade(palette, 0, {}).empty());
}

// Pillow's answers, through tests/palettes/quantize.py.
std::vector<std::vector<int>> Pillow(const std::string& arguments) {
  const std::string command = std::string("/usr/bin/python3 ") + VGAPAS_QUANTIZE + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The output is read to its end before pclose, so the script is not cut off while writing. A
  // failed run is only recorded here and the function goes on, which is why the callers assert the
  // number of tables before indexing them.
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::vector<std::vector<int>> tables;
  std::istringstream lines(text);
  std::string line;
  // Each line of output becomes one table, its numbers in the order printed.
  while (std::getline(lines, line)) {
    std::istringstream numbers(line);
    std::vector<int> table;
    int v = 0;
    while (numbers >> v) table.push_back(v);
    tables.push_back(table);
  }
  return tables;
}

void WriteColours(const std::string& path, std::span<const Rgb6> colours) {
  std::string text;
  for (const Rgb6& c : colours) {
    // One colour a line as three decimal 6-bit components. The line's position is the colour's
    // index, so the order must be kept.
    text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) + "\n";
  }
  testsupport::WriteFile(path, text);
}

// One reserved index a line. With nothing reserved the file is still written, only empty, so the
// script's arguments stay the same in every case.
void WriteReserved(const std::string& path, const Reserved& reserved) {
  std::string text;
  for (int i = 0; i < 256; ++i) {
    if (reserved.index[static_cast<size_t>(i)]) text += std::to_string(i) + "\n";
  }
  testsupport::WriteFile(path, text);
}

// A palette with a ramp of greys, a few equal entries (ties) and random colours.
Table GamePalette() {
  Table t = RandomTable(28);
  for (int i = 0; i < 64; ++i) {
    const auto v = static_cast<uint8_t>(i);
    t[static_cast<size_t>(i)] = {v, v, v};
  }
  // The copies are taken after the ramp is laid down, so 100 and 101 become the grey (40,40,40)
  // and 200 becomes (7,7,7).
  t[100] = t[40];
  t[101] = t[40];
  t[200] = t[7];
  return t;
}

// Widened to int to compare directly with the numbers parsed from the script, and to print as
// numbers in a failure.
std::vector<int> AsInts(std::span<const uint8_t> table) {
  return {table.begin(), table.end()};
}

struct ReservedCase {
  const char* name;
  const char* ranges;  // "" none
};
// The last set takes out grey 40 and its copy at 100 but leaves 101, so (40,40,40) still has an
// exact match there. The second takes out grey 7 and leaves its copy at 200.
constexpr ReservedCase kReservedCases[] = {
    {"none", ""}, {"interface and cycling", "0-15,240-255"}, {"the greys' middle", "20-43,100"}};

Reserved ReservedOf(const char* ranges) {
  // ParseRanges refuses an empty text, so "nothing reserved" has to be answered before it is
  // called. A refusal is not looked at here: the ranges in kReservedCases must be valid.
  if (*ranges == '\0') return {};
  return palettes::ParseRanges(ranges).reserved;
}

TEST(AgainstPillow, NearestEntryOfEveryKindOfColour) {
  const Table palette = GamePalette();
  // Every 6-bit colour on a coarse lattice, and colours halfway between entries (ties).
  std::vector<Rgb6> colours;
  // Strides of 7, 9 and 5 give 10 x 8 x 13 = 1040 colours, most of them off the grey ramp.
  for (int r = 0; r < 64; r += 7) {
    for (int g = 0; g < 64; g += 9) {
      for (int b = 0; b < 64; b += 5) {
        colours.push_back(
            {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
      }
    }
  }
  for (const ReservedCase& c : kReservedCases) {
    SCOPED_TRACE(c.name);
    const Reserved reserved = ReservedOf(c.ranges);
    testsupport::TempDir dir;
    WriteColours(dir / "palette", palette);
    WriteColours(dir / "colours", colours);
    WriteReserved(dir / "reserved", reserved);
    const auto tables =
        Pillow("nearest " + dir / "palette" + " " + dir / "colours" + " " + dir / "reserved");
    ASSERT_EQ(tables.size(), 1U);
    ASSERT_EQ(tables[0].size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
      ASSERT_EQ(palettes::Nearest(palette, colours[i], reserved), tables[0][i])
          << "colour " << int{colours[i].r} << "," << int{colours[i].g} << "," << int{colours[i].b};
    }
  }
}

TEST(AgainstPillow, ShadeTables) {
  const Table palette = GamePalette();
  for (const ReservedCase& c : kReservedCases) {
    for (const int levels : {1, 8, 32}) {
      SCOPED_TRACE(std::string(c.name) + ", levels " + std::to_string(levels));
      const Reserved reserved = ReservedOf(c.ranges);
      testsupport::TempDir dir;
      WriteColours(dir / "palette", palette);
      WriteReserved(dir / "reserved", reserved);
      const auto want = Pillow("shade " + std::to_string(levels) + " " + dir / "palette" + " " +
                               dir / "reserved");
      const auto tables = palettes::Shade(palette, levels, reserved);
      ASSERT_EQ(tables.size(), static_cast<size_t>(levels));
      ASSERT_EQ(want.size(), tables.size());
      // Line k of the script's output is level k, so both sides must list the levels in the same
      // order, the full one first.
      for (size_t k = 0; k < tables.size(); ++k) {
        EXPECT_EQ(AsInts(tables[k]), want[k]) << "level " << k;
      }
      // The full level is the palette itself, where no entry equals a lower or reserved one.
      if (!reserved.Any()) {
        // No lower entry equals 63, the ramp's brightest grey, so it must map to itself. Entry 100
        // could not serve here: it equals 40 and maps there.
        EXPECT_EQ(tables[0][63], 63);
      }
    }
  }
}

TEST(AgainstPillow, RemapOntoAnotherPalette) {
  const Table from = RandomTable(5);
  const Table onto = GamePalette();
  for (const ReservedCase& c : kReservedCases) {
    SCOPED_TRACE(c.name);
    const Reserved reserved = ReservedOf(c.ranges);
    testsupport::TempDir dir;
    WriteColours(dir / "from", from);
    WriteColours(dir / "onto", onto);
    WriteReserved(dir / "reserved", reserved);
    const auto want = Pillow("remap " + dir / "from" + " " + dir / "onto" + " " + dir / "reserved");
    ASSERT_EQ(want.size(), 1U);
    // The result is indexed by the entry of `from` and holds indices into `onto`.
    EXPECT_EQ(AsInts(palettes::Remap(from, onto, reserved)), want[0]);
    for (int i = 0; i < 256; ++i) {
      if (reserved.index[static_cast<size_t>(i)]) {
        // This looks at the script's own answers: had it ignored the reserved file, the expected
        // table would be wrong. The comparison above carries the rule over to Remap.
        for (const int v : want[0]) {
          ASSERT_NE(v, i);
        }
      }
    }
  }
}

}  // namespace
