// The sprite encoders' byte formats, case by case: the runs of rows of every shape (a row all key
// is one byte, skips and draws beyond one byte's count are cut), the mask and its pixels, and the
// kinds' names; the encodings made block by block over a source, and a compiled sprite's stores.
#include "sprites/sprites.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pty_session.h"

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

// The layers over a source of pieces make each block when it is asked for, each piece of the
// source below made once however many blocks come of it: the mask kind's two blocks a piece,
// planar, over the four phases of each piece.
TEST(Blocks, MadeOneAtATimeEachPieceOfTheSourceOnce) {
  const std::vector<srcgen::Piece> given = {{"S", 2, 1, {1, 0}}, {"T", 1, 2, {0, 7}}};
  int made = 0;
  const srcgen::PieceSource source(given.size(), [&](size_t i, srcgen::Piece& into) {
    ++made;
    into = given[i];
  });
  const srcgen::PieceSource blocks =
      sprites::Blocks(sprites::Phases(source, 0), sprites::Kind::kMask, 0, true);
  ASSERT_EQ(blocks.size(), 16u);
  std::vector<std::string> names;
  std::vector<Bytes> values;
  blocks.ForEach([&](const srcgen::Piece& p) {
    names.push_back(p.name);
    values.push_back(p.values);
  });
  EXPECT_EQ(made, 2);
  EXPECT_EQ(names[0], "SPhase0");
  EXPECT_EQ(names[1], "SPhase0Mask");
  EXPECT_EQ(names[15], "TPhase3Mask");
  EXPECT_EQ(values[0], (Bytes{1, 0}));
  EXPECT_EQ(values[1], (Bytes{0x00, 0xFF}));
  // SPhase1: the pad, then 1 and 0, planar: columns 0, 1, 2 each a plane of one row.
  EXPECT_EQ(values[3], (Bytes{0xFF, 0x00, 0xFF}));
  // TPhase3: three columns of pad before its one, two rows; plane 3 holds T's own column.
  EXPECT_EQ(values[14], (Bytes{0, 0, 0, 0, 0, 0, 0, 7}));
}

// Plain pieces (no sprite kind, the linear layout) go to the writers as their source makes them:
// each piece made once, and the file as the form's own writer makes it of the same pieces; the
// bin form holds the values as they stand.
TEST(WriteFile, PlainPiecesWrittenAsTheSourceMakesThem) {
  const std::vector<srcgen::Piece> given = {{"S", 2, 1, {1, 0}}, {"T", 1, 2, {0, 7}}};
  const srcgen::Form forms[] = {srcgen::Form::kAsm, srcgen::Form::kConst, srcgen::Form::kC,
                                srcgen::Form::kBin};
  for (const srcgen::Form form : forms) {
    SCOPED_TRACE(std::string(srcgen::FormName(form)));
    testsupport::TempDir dir;
    int made = 0;
    const srcgen::PieceSource source(given.size(), [&](size_t i, srcgen::Piece& into) {
      ++made;
      into = given[i];
    });
    srcgen::Emitter e;
    ASSERT_TRUE(e.T.Create(dir / "written"));
    sprites::WriteFile(e, form, srcgen::Variant::kPicture, "p.pcx", "Hero", source,
                       sprites::Extras{});
    ASSERT_TRUE(e.T.Close());
    EXPECT_EQ(made, 2);

    srcgen::Emitter plain;
    ASSERT_TRUE(plain.T.Create(dir / "plain"));
    const srcgen::PieceSource kept = srcgen::PieceSource::Over(given);
    if (form == srcgen::Form::kC) {
      srcgen::WriteCHead(plain, srcgen::Variant::kPicture, "Hero");
      srcgen::WriteCPieces(plain, srcgen::Variant::kPicture, "p.pcx", "Hero", kept);
      srcgen::WriteCTail(plain, "Hero");
    } else {
      srcgen::WriteSourceNamed(plain, form, srcgen::Variant::kPicture, "p.pcx", "Hero", kept);
    }
    ASSERT_TRUE(plain.T.Close());
    const std::string text = testsupport::ReadFile(dir / "written");
    EXPECT_EQ(text, testsupport::ReadFile(dir / "plain"));
    if (form == srcgen::Form::kBin) {
      std::string values;
      for (const srcgen::Piece& p : given) values.append(p.values.begin(), p.values.end());
      EXPECT_EQ(text, values);
    }
  }
}

// A compiled sprite's stores as written, over a piece of 3 x 200 whose offsets run from one digit
// to five and whose values from one to three: each drawn pixel once, in order, at y * 320 + x
// (the c form: x, and a row further down at each "dst += stride;"), the key's pixels never; every
// line within 100 characters, indented by two blanks, statements one blank apart.
TEST(Compiled, StoresEachDrawnPixelAtItsOffsetOnLinesOf100) {
  constexpr int16_t kWidth = 3;
  constexpr int16_t kHeight = 200;
  constexpr uint8_t kKey = 5;
  srcgen::Piece piece{"Hero", kWidth, kHeight, {}};
  for (int i = 0; i < kWidth * kHeight; ++i) piece.values.push_back(static_cast<uint8_t>(i * 7));
  for (const srcgen::Form form : {srcgen::Form::kConst, srcgen::Form::kC}) {
    const bool c = form == srcgen::Form::kC;
    SCOPED_TRACE(c ? "c" : "const");
    testsupport::TempDir dir;
    srcgen::Emitter e;
    ASSERT_TRUE(e.T.Create(dir / "out"));
    sprites::Extras extras;
    extras.kind = sprites::Kind::kCompiled;
    extras.key = kKey;
    sprites::WriteFile(e, form, srcgen::Variant::kPicture, "p.pcx", "Hero",
                       srcgen::PieceSource::Over({piece}), extras);
    ASSERT_TRUE(e.T.Close());
    const std::string text = testsupport::ReadFile(dir / "out");
    std::vector<std::pair<long, int>> expected;
    for (size_t y = 0; y < kHeight; ++y) {
      for (size_t x = 0; x < kWidth; ++x) {
        const uint8_t v = piece.values[y * kWidth + x];
        if (v != kKey) expected.emplace_back(static_cast<long>(y * 320 + x), v);
      }
    }
    std::vector<std::pair<long, int>> stores;
    long row = 0;
    size_t lines = 0;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(at, end - at);
      at = end + 2;
      const bool statements = line.find(c ? "dst" : "Screen[Ofs+") != std::string::npos &&
                              line.find('(') == std::string::npos;
      if (!statements) continue;
      ++lines;
      EXPECT_LE(line.size(), 100u) << line;
      EXPECT_EQ(line.substr(0, 2), "  ");
      EXPECT_NE(line[2], ' ');
      std::istringstream words(line);
      for (std::string w; words >> w;) {
        if (w == "dst") {  // "dst += stride;"
          std::string plus, stride;
          words >> plus >> stride;
          EXPECT_EQ(plus, "+=");
          EXPECT_EQ(stride, "stride;");
          row += 320;
          continue;
        }
        const std::string head = c ? "dst[" : "Screen[Ofs+";
        const std::string middle = c ? "]=" : "]:=";
        ASSERT_EQ(w.rfind(head, 0), 0u) << w;
        const size_t close = w.find(middle);
        ASSERT_NE(close, std::string::npos) << w;
        ASSERT_EQ(w.back(), ';') << w;
        const long offset = std::stol(w.substr(head.size(), close - head.size()));
        const int value = std::stoi(w.substr(close + middle.size()));
        EXPECT_EQ(std::to_string(offset), w.substr(head.size(), close - head.size()));
        EXPECT_EQ(std::to_string(value) + ";", w.substr(close + middle.size()));
        stores.emplace_back(row + offset, value);
      }
    }
    EXPECT_GT(lines, 100u);
    EXPECT_EQ(stores, expected);
  }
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
