// The generated source writer: data lines from WriteDb and the header and trailer of both variants,
// written to a real file and read back byte for byte.
#include "srcgen/srcgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/iolatch.h"
#include "tests/support/case_name.h"
#include "tests/support/pty_session.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Independent model of the data lines: cut the values into lines of 28, join them with ",".
std::string ModelBlock(const std::vector<uint8_t>& values) {
  std::string out;
  // 29 values give two lines, the second with a single value. An empty list gives no text at all,
  // unlike WriteBlock, which still opens a line.
  for (size_t start = 0; start < values.size(); start += 28) {
    out += "Db ";
    for (size_t i = start; i < values.size() && i < start + 28; ++i) {
      if (i != start) out += ",";
      out += std::to_string(values[i]);
    }
    out += ";\r\n";
  }
  return out;
}

// Cuts at CR LF pairs and drops them; an empty line stays as an empty string, so indexes match the
// line positions in the file. A lone CR or LF stays inside its line. Text behind the last pair is
// reported as a failure and is not in the result.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// Gives a test an emitter that already has its output file open. The test writes through e, then
// calls Finish once to close the file and get its bytes.
class SrcgenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The latch is kept outside the emitter, so an error left by an earlier test would otherwise
    // fail the check in Finish.
    platform::ClearIoLatch();
    e = srcgen::Emitter{};
    path = dir / "out.pas";
    ASSERT_TRUE(e.T.Create(path));
  }
  void TearDown() override { e = srcgen::Emitter{}; }

  // The close comes before the read, so the text compared is that of the finished file. A failed
  // close or a latched error is reported, and the text is still returned for the comparison.
  std::string Finish() {
    EXPECT_TRUE(e.T.Close());
    EXPECT_FALSE(platform::IoLatched());
    return ReadFile(path);
  }

  // Declared first and so destroyed last: the folder outlives the emitter that writes into it.
  TempDir dir;
  std::string path;
  srcgen::Emitter e;
};

struct BlockCase {
  size_t count;
  int lines;      // data lines expected
  int last_line;  // values on the last one
};
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.count << " values";
}

class WriteDbBlocks : public SrcgenTest, public ::testing::WithParamInterface<BlockCase> {};

// Compares the text with the model and then checks line count, last line and width separately, so
// a mistake shared with the model's line cutting would still show.
TEST_P(WriteDbBlocks, LaysValuesOutTwentyEightToALine) {
  const auto& c = GetParam();
  std::vector<uint8_t> values(c.count);
  // Spread over one, two and three digit values, 0 and 255 included.
  for (size_t i = 0; i < c.count; ++i) values[i] = static_cast<uint8_t>(i * 37 + (i % 3) * 101);
  values.front() = 0;
  // With one value, front and back are the same element, and the 0 set above has to stay.
  if (c.count > 1) values.back() = 255;
  srcgen::WriteBlock(e, srcgen::kDbLayout, values);
  const std::string text = Finish();
  EXPECT_EQ(text, ModelBlock(values));
  const auto lines = SplitCrLf(text);
  // Stops the test on a wrong count, since lines.back() below needs at least one line.
  ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
  // Commas stand between values, so their number plus one is the number of values on the line.
  EXPECT_EQ(std::count(lines.back().begin(), lines.back().end(), ',') + 1, c.last_line);
  // The widest line has 28 three-digit values: 3 for "Db ", 84 digits, 27 commas and the semicolon
  // make 115.
  for (const auto& line : lines) EXPECT_LE(line.size(), 115u);
}

// The sizes lie around the multiples of 28. For example, 121 is 4 * 28 + 9, so five lines with 9
// values on the last, and 24000 is 857 * 28 + 4, so 858 lines.
INSTANTIATE_TEST_SUITE_P(Sizes, WriteDbBlocks,
                         ::testing::Values(BlockCase{1, 1, 1}, BlockCase{27, 1, 27},
                                           BlockCase{28, 1, 28}, BlockCase{29, 2, 1},
                                           BlockCase{56, 2, 28}, BlockCase{57, 3, 1},
                                           BlockCase{121, 5, 9}, BlockCase{768, 28, 12},
                                           BlockCase{24000, 858, 4}),
                         [](const auto& item) {
                           std::string name = "N";
                           name += std::to_string(item.param.count);
                           return name;
                         });

// A block starts its own first line whatever an earlier one left: a count part-way through a line
// and the mark of its last value.
TEST_F(SrcgenTest, EachBlockFromItsOwnStart) {
  // 33 values end 5 into the second line, so a count carried over would break the second block's
  // first line too early.
  std::vector<uint8_t> first(33, 1);
  std::vector<uint8_t> second(30, 2);
  srcgen::WriteBlock(e, srcgen::kDbLayout, first);
  srcgen::WriteBlock(e, srcgen::kDbLayout, second);
  // With no value to close it, the line opened by the empty block stays as a bare "Db " without a
  // line end. The expected text therefore adds it by hand, and SplitCrLf would not fit here.
  srcgen::WriteBlock(e, srcgen::kDbLayout, std::vector<uint8_t>{});
  EXPECT_EQ(Finish(), ModelBlock(first) + ModelBlock(second) + "Db ");
}

// The file's buffer fills part-way through a block: whichever place of a line its end falls on
// (every byte of a line of three-digit values and more), the text is the block's, byte for byte.
TEST(BlockAtTheBufferEnd, TheSameTextWhereverTheBufferFills) {
  std::vector<uint8_t> values(3 * srcgen::kValuesPerLine);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(100 + i * 7 % 156);
  values[5] = 0;
  values[40] = 9;
  const std::string block = ModelBlock(values);
  constexpr size_t kBuffer = platform::TextFile::kBufferSize;
  for (size_t before = 0; before < 130; ++before) {
    SCOPED_TRACE(before);
    TempDir dir;
    platform::ClearIoLatch();
    srcgen::Emitter e;
    ASSERT_TRUE(e.T.Create(dir / "out.pas"));
    // The filler leaves `before` bytes of the block's text ahead of the buffer's end.
    const std::string filler(kBuffer - before - 1, 'x');
    e.T.Write(filler);
    srcgen::WriteBlock(e, srcgen::kDbLayout, values);
    ASSERT_TRUE(e.T.Close());
    ASSERT_EQ(ReadFile(dir / "out.pas"), filler + block);
  }
}

TEST_F(SrcgenTest, AllByteValuesInPlainDecimal) {
  std::vector<uint8_t> values(256);
  for (int i = 0; i < 256; ++i) values[i] = static_cast<uint8_t>(i);
  srcgen::WriteBlock(e, srcgen::kDbLayout, values);
  const auto lines = SplitCrLf(Finish());
  // 256 is 9 * 28 + 4, so there are ten lines. Line index 3 begins at value 3 * 28 = 84, and index
  // 9 holds the last four values.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0].substr(0, 25), "Db 0,1,2,3,4,5,6,7,8,9,10");
  EXPECT_EQ(lines[3],
            "Db 84,85,86,87,88,89,90,91,92,93,94,95,96,97,98,99,100,101,102,103,104,105,"
            "106,107,108,109,110,111;");
  EXPECT_EQ(lines[9], "Db 252,253,254,255;");
}

// A sequence of single WriteDb calls that WriteBlock would not make, with the text that must come
// out, trailer included.
struct IrregularCase {
  const char* name;
  std::vector<uint8_t> values;
  int mark_at;  // index before which LastOne is set; -1: never
  const char* expected;
};
void PrintTo(const IrregularCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteDbIrregular : public SrcgenTest, public ::testing::WithParamInterface<IrregularCase> {};

// Calls OpenBlock, WriteDb and WriteTrailer directly, so that the test decides when, if at all,
// LastOne is set.
TEST_P(WriteDbIrregular, FollowsTheCounterAndTheMark) {
  const auto& c = GetParam();
  srcgen::OpenBlock(e);
  for (size_t i = 0; i < c.values.size(); ++i) {
    // The mark has to be set before its value is written, because WriteDb chooses what follows the
    // value while writing it. The test does not take the mark back, so it also holds for the
    // values after it.
    if (static_cast<int>(i) == c.mark_at) e.LastOne = true;
    srcgen::WriteDb(e, c.values[i]);
  }
  srcgen::WriteTrailer(e, "P");
  EXPECT_EQ(Finish(), c.expected);
}

// Counts up from 0, so Count(28) is 0 to 27: exactly one full line.
std::vector<uint8_t> Count(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return v;
}

// A line is opened, or a comma written, before it is known whether another value follows; without
// a mark "End;" therefore lands right behind "Db " or the comma. In MarkedTooEarly the mark at
// index 1 ends the line after 2, and 3 follows without "Db " because the count has not reached 28.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteDbIrregular,
    ::testing::Values(
        IrregularCase{"NoValues", {}, -1, "Db End;\r\nEnd; { P }\r\n"},
        IrregularCase{"OneValue", {7}, 0, "Db 7;\r\nEnd;\r\nEnd; { P }\r\n"},
        IrregularCase{"LastNeverMarked", {0, 10, 200}, -1, "Db 0,10,200,End;\r\nEnd; { P }\r\n"},
        IrregularCase{"FullLineNeverMarked", Count(28), -1,
                      "Db 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,"
                      "27;\r\nDb End;\r\nEnd; { P }\r\n"},
        IrregularCase{"MarkedTooEarly", {1, 2, 3}, 1, "Db 1,2;\r\n3;\r\nEnd;\r\nEnd; { P }\r\n"}),
    [](const auto& item) { return std::string(item.param.name); });

// The header lines of the layout, the picture variant.
TEST_F(SrcgenTest, PictureVariantLineByLine) {
  // The backslashes are doubled for C++ only; the file holds single ones. The notice comes from
  // srcgen.h, so a change of its wording does not fail this test, while a change to another line
  // does.
  srcgen::WritePictureHeader(e, "Logo", "c:\\pics\\logo.pcx", 11, 11);
  srcgen::WriteBlock(e, srcgen::kDbLayout, std::vector<uint8_t>{5, 6});
  srcgen::WriteTrailer(e, "Logo");
  const std::vector<std::string> expected = {
      "{",
      "    This code was generated by Brakto v1.0",
      "    " + std::string(srcgen::kMakersNotice),
      "}",
      "",
      "Procedure Logo;",
      "",
      "{",
      "    Original PCX filename...: c:\\pics\\logo.pcx",
      "    X size..................: 11",
      "    Y size..................: 11",
      "}",
      "",
      "Begin",
      "Asm",
      "",
      "{ Raw screen data }",
      "",
      "Db 5,6;",
      "End;",
      "End; { Logo }",
  };
  EXPECT_EQ(SplitCrLf(Finish()), expected);
}

TEST_F(SrcgenTest, PaletteVariantLineByLine) {
  srcgen::WritePaletteHeader(e, "LogoPalette", "logo.pcx");
  std::vector<uint8_t> values(768, 63);
  srcgen::WriteBlock(e, srcgen::kDbLayout, values);
  srcgen::WriteTrailer(e, "LogoPalette");
  const auto lines = SplitCrLf(Finish());
  // 16 header lines, 28 data lines for 768 values and 2 trailer lines. The header is two lines
  // shorter than the picture's, which also has the X and Y sizes.
  ASSERT_EQ(lines.size(), 46u);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 16);
  const std::vector<std::string> expected = {
      "{",
      "    This code was generated by Trimbel v1.0",
      "    " + std::string(srcgen::kMakersNotice),
      "}",
      "",
      "Procedure LogoPalette;",
      "",
      "{",
      "    Original PCX filename...: logo.pcx",
      "}",
      "",
      "Begin",
      "Asm",
      "",
      "{ Palette value data }",
      "",
  };
  EXPECT_EQ(head, expected);
  EXPECT_EQ(lines[16].substr(0, 9), "Db 63,63,");                   // line 17: the first data line
  // 27 full lines hold 756 of the 768 values, which leaves 12 for this one.
  EXPECT_EQ(lines[43], "Db 63,63,63,63,63,63,63,63,63,63,63,63;");  // line 44: 12 values
  EXPECT_EQ(lines[44], "End;");
  EXPECT_EQ(lines[45], "End; { LogoPalette }");
}

// The sizes are 16-bit signed, and the lines expected show a negative one with its minus sign;
// -32768 is the lowest value the type holds.
struct SizeCase {
  int16_t width, height;
  const char* x_line;
  const char* y_line;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.width << " x " << c.height;
}

class PictureSizes : public SrcgenTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PictureSizes, SignedDecimal) {
  const auto& c = GetParam();
  srcgen::WritePictureHeader(e, "P", "f", c.width, c.height);
  const auto lines = SplitCrLf(Finish());
  // Only the header is written here, so the file ends after its 18 lines. The sizes stand at
  // indexes 9 and 10, right behind the file name.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[9], c.x_line);
  EXPECT_EQ(lines[10], c.y_line);
}

INSTANTIATE_TEST_SUITE_P(Values, PictureSizes,
                         ::testing::Values(SizeCase{0, 1, "    X size..................: 0",
                                                    "    Y size..................: 1"},
                                           SizeCase{-4, 200, "    X size..................: -4",
                                                    "    Y size..................: 200"},
                                           SizeCase{320, -32768,
                                                    "    X size..................: 320",
                                                    "    Y size..................: -32768"}),
                         testsupport::PrintedName());

// Names go in as typed: empty, with blanks, with the other comment's marks. A "}" would end the
// header comment early: it closes the comment, stands in a (* *) comment and the comment opens
// again behind it.
TEST_F(SrcgenTest, NamesWrittenAsTyped) {
  srcgen::WritePaletteHeader(e, "", " a b (*x*) {y ");
  srcgen::WriteBlock(e, srcgen::kDbLayout, std::vector<uint8_t>{1});
  srcgen::WriteTrailer(e, "");
  const auto lines = SplitCrLf(Finish());
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[5], "Procedure ;");
  EXPECT_EQ(lines[8], "    Original PCX filename...:  a b (*x*) {y ");
  // The empty name leaves the two blanks that surround it.
  EXPECT_EQ(lines[18], "End; {  }");
}

// Nor does a control character break the line or reach a terminal that shows the file: each is
// a "?", a C1 control too. Other bytes from 0x80 up (UTF-8, another code page) stay.
TEST_F(SrcgenTest, BraceOrControlInThePictureNameKeepsTheComment) {
  const std::pair<const char*, const char*> cases[] = {
      {"a}b", "a}(*}*){ b"},
      {"}}$I x", "}(*}*){ }(*}*){ $I x"},
      {"pics}", "pics}(*}*){ "},
      {"a\nb.pcx", "a?b.pcx"},
      {"\r\x1b[2J\t\x7f", "??[2J??"},
      {"\x01}\x1f", "?}(*}*){ ?"},
      {"caf\xc3\xa9.pcx", "caf\xc3\xa9.pcx"},
      // C1 controls, as bytes and in UTF-8; UTF-8 characters whose bytes lie in 0x80..0x9F stay.
      {"a\x9b"
       "2Jb\x85",
       "a?2Jb?"},
      {"\xc2\x9b"
       "2J\xc2\x80\xc2\x9f\xc2\xa0",
       "?2J??\xc2\xa0"},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"cut\xe2\x82", "cut\xe2?"},
      {"latin\xe9\xff", "latin\xe9\xff"},
  };
  for (const auto& [name, written] : cases) {
    SCOPED_TRACE(name);
    e.T.Abandon();
    ASSERT_TRUE(e.T.Create(path));
    srcgen::WritePictureHeader(e, "P", name, 1, 1);
    const auto lines = SplitCrLf(Finish());
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[8], std::string("    Original PCX filename...: ") + written);
    for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

}  // namespace
