// The sprite encoders' byte formats, case by case: the runs of rows of every shape (a row all key
// is one byte, skips and draws beyond one byte's count are cut), the mask and its pixels, and the
// kinds' names.
#include "sprites/sprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct RunsCase {
  const char* name;
  Bytes values;
  int32_t width;
  uint8_t key;
  Bytes runs;
};

Bytes Repeated(size_t count, uint8_t value) {
  return Bytes(count, value);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Runs, EachRowAsSkipsAndDrawsEndedBy255) {
  const RunsCase cases[] = {
      {"a row all key is one byte", {0, 0, 0}, 3, 0, {255}},
      {"a row all drawn", {4, 5, 6}, 3, 0, {0, 3, 4, 5, 6, 255}},
      {"the key's place at the end is left to the row's end", {7, 0, 0}, 3, 0, {0, 1, 7, 255}},
      {"skip, draw, skip, draw", {9, 1, 9, 9, 2}, 5, 9, {1, 1, 1, 2, 1, 2, 255}},
      {"two rows", {0, 8, 0, 0}, 2, 0, {1, 1, 8, 255, 255}},
      {"the key 0 drawn where another key is given", {0, 3}, 2, 3, {0, 1, 0, 255}},
      // 300 pixels of key: 254 skipped with nothing drawn, then 46 and the pixel.
      {"a skip beyond 254", Cat({Repeated(300, 1), {5}}), 301, 1, {254, 0, 46, 1, 5, 255}},
      {"a skip of exactly 254", Cat({Repeated(254, 1), {5}}), 255, 1, {254, 1, 5, 255}},
      // 300 pixels drawn: 255 of them, then a skip of 0 and the other 45.
      {"a draw beyond 255", Repeated(300, 2), 300, 0,
       Cat({{0, 255}, Repeated(255, 2), {0, 45}, Repeated(45, 2), {255}})},
      {"no rows", {}, 4, 0, {}},
  };
  for (const RunsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sprites::Runs(c.values, c.width, c.key), c.runs);
  }
}

TEST(Mask, KeyPixelsZeroAndMaskFFWhereTransparent) {
  const sprites::Masked m = sprites::Mask(Bytes{3, 0, 200, 3, 255}, 3);
  EXPECT_EQ(m.pixels, (Bytes{0, 0, 200, 0, 255}));
  EXPECT_EQ(m.mask, (Bytes{0xFF, 0x00, 0x00, 0xFF, 0x00}));
}

// The planes of the unchained mode: plane 0 the columns 0, 4, 8 ..., each plane row by row; a
// piece narrower than four columns has planes of no column.
TEST(Planar, PlaneAfterPlaneEachRowByRow) {
  const struct {
    const char* name;
    Bytes values;
    int32_t width;
    Bytes planar;
  } cases[] = {
      {"one row of 6", {0, 1, 2, 3, 4, 5}, 6, {0, 4, 1, 5, 2, 3}},
      {"two rows of 5",
       {0, 1, 2, 3, 4, 10, 11, 12, 13, 14},
       5,
       {0, 4, 10, 14, 1, 11, 2, 12, 3, 13}},
      {"two rows of 2", {7, 8, 9, 6}, 2, {7, 9, 8, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sprites::Planar(c.values, c.width), c.planar);
  }
}

TEST(Phases, EachPieceBehindZeroToThreeColumnsOfThePad) {
  const std::vector<srcgen::Piece> one = {{"S", 2, 2, {1, 2, 3, 4}}};
  const std::vector<srcgen::Piece> phases = sprites::Phases(one, 9);
  ASSERT_EQ(phases.size(), 4u);
  EXPECT_EQ(phases[0].name, "SPhase0");
  EXPECT_EQ(phases[0].values, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(phases[3].name, "SPhase3");
  EXPECT_EQ(phases[3].width, 5);
  EXPECT_EQ(phases[3].height, 2);
  EXPECT_EQ(phases[3].values, (Bytes{9, 9, 9, 1, 2, 9, 9, 9, 3, 4}));
  const std::vector<sprites::Entry> entries =
      sprites::PhaseEntries({{"S", 2, 2, true}, {"T", 2, 2, false}});
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[2].width, 4);
  EXPECT_EQ(entries[6].name, "TPhase2");
  EXPECT_EQ(entries[6].width, 0);
  EXPECT_FALSE(entries[6].present);
}

TEST(Kinds, NamedAndRefusedWhereTheFormCannotHoldThem) {
  EXPECT_EQ(sprites::KindNamed("mask"), sprites::Kind::kMask);
  EXPECT_EQ(sprites::KindNamed("rle"), sprites::Kind::kRle);
  EXPECT_EQ(sprites::KindNamed("compiled"), sprites::Kind::kCompiled);
  EXPECT_FALSE(sprites::KindNamed("none").has_value());
  EXPECT_FALSE(sprites::KindNamed("Mask").has_value());
  EXPECT_FALSE(sprites::FormTakes(srcgen::Form::kBin, sprites::Kind::kCompiled));
  EXPECT_TRUE(sprites::FormTakes(srcgen::Form::kBin, sprites::Kind::kRle));
  EXPECT_TRUE(sprites::FormTakes(srcgen::Form::kAsm, sprites::Kind::kCompiled));
}

}  // namespace
