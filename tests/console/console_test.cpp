// The console in-process, on a scripted keyboard: the line editor's keys, reading a number, the
// break request and the I/O error latch.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/run.h"

namespace con = platform::console;
using con::NumberRead;

namespace {

// Starts and ends each case with a fresh run, because the cases lean on state that outlives a
// call: the latch, a pending break, the console and the line editor's template.
// WritesOnAClosedConsoleSetTheLatch, for one, needs a console that nobody has opened, and several
// cases finish with the latch still set.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::StartFreshRun(); }
  void TearDown() override { platform::StartFreshRun(); }
};

// Runs `action` and returns the exit code of the RunEnd it throws, or -1 when it throws none.
template <typename F>
int EndCode(F action) {
  // The action is called without RunProgram around it, so the RunEnd arrives here as an exception.
  // Any other exception passes through and fails the test.
  try {
    action();
  } catch (const platform::RunEnd& end) {
    return end.code;
  }
  // -1 cannot be mistaken for the 255 that a break gives.
  return -1;
}

std::string Repeat(char c, size_t n) {
  return std::string(n, c);
}

// ---- the line editor --------------------------------------------------------------------------

struct EditCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold just
  // letters, digits and underscores.
  const char* name;
  // Where a burst ends matters: an Esc as the last key of a burst counts as a lone Esc, while one
  // with "[A" behind it in the same burst begins an arrow key.
  std::vector<std::string> bursts;  // each arrives at once, a pause after it
  int reads;                        // lines read; the last one is checked
  std::string line;
  std::string echo;  // what the last read wrote
};

// The length 9 is the count of bytes in the first literal and must change with it. The zero byte
// is added by itself, since a literal taken as a C string would end there. "b" has its own literal
// because "\x1fb" would be read as one hex escape.
const std::string kControls =
    std::string("a\x02\x07\x09\x0b\x0c\x0e\x10\x1a", 9) + std::string(1, '\0') + "\x1c\x1f" + "b\r";

// Each erased character echoes as "\b \b", once per character and not per byte. A line holds 126
// bytes: in FullLineAfterBackspace the 127th x is dropped without an echo, the backspace leaves
// 125, y fills the line again and z is dropped. A UTF-8 character goes in whole or not at all, so
// three bytes after 125 are refused and the y behind them still fits. The template is followed by
// position: after two Ctrl-D ("he") and a backspace, Ctrl-F goes on from the second letter and
// adds "ello". kControls must stay defined above this table, which copies it during
// initialization.
const EditCase kEditCases[] = {
    {"PlainLine", {"hello\r"}, 1, "hello", "hello\r\n"},
    {"LineFeedEnds", {"hi\n"}, 1, "hi", "hi\r\n"},
    {"BlanksKept", {"  a b  \r"}, 1, "  a b  ", "  a b  \r\n"},
    {"EmptyLine", {"\r"}, 1, "", "\r\n"},
    {"BackspaceDel", {"abc\x7f\r"}, 1, "ab", "abc\b \b\r\n"},
    {"BackspaceBs",
     {"abc\x08\x08"
      "d\r"},
     1,
     "ad",
     "abc\b \b\b \bd\r\n"},
    {"CtrlSRemovesLast", {"abc\x13\r"}, 1, "ab", "abc\b \b\r\n"},
    {"BackspaceOnEmptyLine", {"\x7f\x7fx\r"}, 1, "x", "x\r\n"},
    {"LoneEscRemovesAll", {"abc\x1b", "de\r"}, 1, "de", "abc\b \b\b \b\b \bde\r\n"},
    {"CtrlARemovesAll", {"abc\x01xy\r"}, 1, "xy", "abc\b \b\b \b\b \bxy\r\n"},
    {"ArrowUpSwallowed", {"ab\x1b[Ac\r"}, 1, "abc", "abc\r\n"},
    {"CtrlRightSwallowed", {"ab\x1b[1;5Cc\r"}, 1, "abc", "abc\r\n"},
    {"F5Swallowed", {"a\x1b[15~b\r"}, 1, "ab", "ab\r\n"},
    {"F1Ss3Swallowed", {"a\x1bOPb\r"}, 1, "ab", "ab\r\n"},
    {"AltLetterSwallowed", {"a\x1bxb\r"}, 1, "ab", "ab\r\n"},
    // A sequence is swallowed whole however long it is, and an Enter never belongs to one.
    {"LongCsiSwallowedWhole",
     {"l\x1b[" + Repeat('1', 40) + ";1;1;1;1;1;1;1;1;1;1;1mc\r"},
     1,
     "lc",
     "lc\r\n"},
    {"CsiIntermediatesSwallowed", {"a\x1b[1 qb\r"}, 1, "ab", "ab\r\n"},
    {"EscBracketThenEnterEnds", {"ab\x1b[\r"}, 1, "ab", "ab\r\n"},
    {"CsiCutByEnterEnds", {"ab\x1b[12;\rzz\r"}, 1, "ab", "ab\r\n"},
    {"Ss3ThenEnterEnds", {"ab\x1bO\r"}, 1, "ab", "ab\r\n"},
    {"EscThenEnterIsALoneEsc", {"ab\x1b\r"}, 1, "", "ab\b \b\b \b\r\n"},
    {"EscBeforeArrow", {"ab\x1b\x1b[Ac\r"}, 1, "c", "ab\b \b\b \bc\r\n"},
    {"EscAtBurstEndThenBracket", {"ab\x1b", "[A\r"}, 1, "[A", "ab\b \b\b \b[A\r\n"},
    {"OtherControlKeysIgnored", {kControls}, 1, "ab", "ab\r\n"},
    {"At126Characters", {Repeat('x', 130) + "\r"}, 1, Repeat('x', 126), Repeat('x', 126) + "\r\n"},
    {"FullLineAfterBackspace",
     {Repeat('x', 127) + "\x7fyz\r"},
     1,
     Repeat('x', 125) + "y",
     Repeat('x', 126) + "\b \by\r\n"},
    {"CtrlDNextFromTemplate", {"hello\r", "\x04\x04\r"}, 2, "he", "he\r\n"},
    {"CtrlFRestOfTemplate", {"hello\r", "\x06\r"}, 2, "hello", "hello\r\n"},
    {"TypedCharacterTakesTemplatePlace", {"hello\r", "J\x06\r"}, 2, "Jello", "Jello\r\n"},
    {"CtrlDPastTemplateEnd", {"hi\r", "\x04\x04\x04\x04\r"}, 2, "hi", "hi\r\n"},
    {"BackspaceStepsTemplateBack",
     {"hello\r", "\x04\x04\x7f\x06\r"},
     2,
     "hello",
     "he\b \bello\r\n"},
    {"EscStartsTemplateAfresh", {"hello\r", "xy\x01\x06\r"}, 2, "hello", "xy\b \b\b \bhello\r\n"},
    {"TemplateIsLineBefore", {"one\r", "two\r", "\x06\r"}, 3, "two", "two\r\n"},
    {"TemplateFromEmptyLine", {"one\r", "\r", "\x06z\r"}, 3, "z", "z\r\n"},
    {"CtrlFStopsAt126",
     {Repeat('t', 126) + "\r", "ab\x06\r"},
     2,
     "ab" + Repeat('t', 124),
     "ab" + Repeat('t', 124) + "\r\n"},
    {"Utf8CharacterWhole",
     {"\xc3\xa9t\xc3\xa9\x7f\r"},
     1,
     "\xc3\xa9t",
     "\xc3\xa9t\xc3\xa9\b \b\r\n"},
    {"Utf8DoesNotFitAtEnd",
     {Repeat('x', 125) + "\xe2\x82\xac" + "y\r"},
     1,
     Repeat('x', 125) + "y",
     Repeat('x', 125) + "y\r\n"},
    {"Utf8FromTemplate",
     {"\xe2\x82\xac"
      "a\r",
      "\x04\r"},
     2,
     "\xe2\x82\xac",
     "\xe2\x82\xac\r\n"},
    {"StrayUtf8ByteIsACharacter",
     {"\xc3"
      "a\x7f\r"},
     1,
     "\xc3",
     "\xc3"
     "a\b \b\r\n"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of EditCase.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds the parameter without a second ::testing::Test base, which lets the
// cases keep ConsoleTest's SetUp and TearDown.
class LineEditorTest : public ConsoleTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorTest, ReadsTheLine) {
  const EditCase& c = GetParam();
  con::OpenScripted(c.bursts);
  std::string line;
  // The earlier reads are there to leave their line behind as the template for the next one.
  for (int i = 1; i < c.reads; ++i) ASSERT_TRUE(con::ReadLine(line));
  // Drops the echo of the earlier reads, so that the comparison below sees the last read alone.
  con::TakeOutput();
  ASSERT_TRUE(con::ReadLine(line));
  EXPECT_EQ(line, c.line);
  EXPECT_EQ(con::TakeOutput(), c.echo);
  EXPECT_FALSE(platform::IoLatched());
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConsoleTest, KeysRunningOutFailTheReadAndSetTheLatch) {
  con::OpenScripted("abc");
  // Starts with text in it to show that a failed read empties the line, and that neither the old
  // text nor the "abc" typed so far is left.
  std::string line = "old";
  EXPECT_FALSE(con::ReadLine(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, EIO);
  EXPECT_EQ(platform::IoLatchFailure().file, "console");
  EXPECT_EQ(platform::IoLatchFailure().action, platform::IoAction::kRead);
}

TEST_F(ConsoleTest, LatchSetMakesWritesAndReadsDoNothing) {
  con::OpenScripted("abc\r");
  // Stands for a failure outside the console: the latch is shared, so an error on an output file
  // silences the dialogue too.
  platform::SetIoLatch(ENOSPC, "out.pas", platform::IoAction::kWrite);
  con::ClrScr();
  con::TextColor(12);
  con::Write("text");
  con::WriteLn("line");
  std::string line = "old";
  EXPECT_FALSE(con::ReadLine(line));
  EXPECT_EQ(line, "");
  // A nonzero start shows that ReadNumber clears the value even when the latch keeps it from
  // reading.
  int32_t value = 5;
  EXPECT_EQ(con::ReadNumber(value), NumberRead::Failed);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(con::TakeOutput(), "");
  EXPECT_EQ(platform::IoLatchFailure().file, "out.pas");  // the first failure is kept

  // Nothing was taken from the keyboard while the latch was set.
  platform::ClearIoLatch();
  ASSERT_TRUE(con::ReadLine(line));
  EXPECT_EQ(line, "abc");
}

TEST_F(ConsoleTest, WritesOnAClosedConsoleSetTheLatch) {
  // No OpenScripted comes first; the fixture's fresh run is what leaves the console closed.
  con::Write("lost");
  ASSERT_TRUE(platform::IoLatched());
  EXPECT_EQ(platform::IoLatchFailure().error, platform::kErrNotOpen);
  EXPECT_EQ(platform::IoLatchFailure().file, "console");
  EXPECT_EQ(platform::IoLatchFailure().action, platform::IoAction::kWrite);
}

// ---- output -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, WritesTextAsGivenWithCrLfLineEnds) {
  con::OpenScripted("");
  con::ClrScr();
  con::TextColor(12);
  con::Write("Brakto");
  // Colour 7 comes out as "\x1b[39m", the terminal's default foreground, and not as a fixed grey.
  con::TextColor(7);
  con::WriteLn();
  con::WriteLn("Succesfully converted!");
  // ClrScr writes nothing: the terminal is never cleared.
  EXPECT_EQ(con::TakeOutput(), "\x1b[91mBrakto\x1b[39m\r\nSuccesfully converted!\r\n");
  con::Close();
  EXPECT_EQ(con::TakeOutput(), "");  // a scripted console has no terminal to restore
}

// ---- reading a number -------------------------------------------------------------------------

struct ParseCase {
  const char* run;
  // When false, ParseNumber must also set the value to 0, which is why the refused rows carry one.
  bool ok;
  int32_t value;  // the whole value: a converter refuses what lies outside its range
};

// Decimal runs must fit a signed 32-bit number, but hex runs may use all 32 bits and wrap:
// $FFFFFFFF is read as -1, and -$FFFFFFFF negates that to 1. The limit is on the value and not on
// the digits, so $000000001 passes with nine digits while $100000000 needs a 33rd bit and is
// refused. One sign may stand, and it goes ahead of the "$".
const ParseCase kParseCases[] = {
    {"12", true, 12},
    {"0", true, 0},
    {"-0", true, 0},
    {"+7", true, 7},
    {"-5", true, -5},
    {"007", true, 7},
    {"32767", true, 32767},
    {"32768", true, 32768},
    {"70000", true, 70000},
    {"65535", true, 65535},
    {"-65536", true, -65536},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, INT32_MIN},
    {"-2147483647", true, -2147483647},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"$A0", true, 160},
    {"$a0", true, 160},
    {"$fF", true, 255},
    {"-$10", true, -16},
    {"+$10", true, 16},
    {"$FFFF", true, 65535},
    {"$8000", true, 32768},
    {"$FFFFFFFF", true, -1},
    {"$12345678", true, 0x12345678},
    {"$000000001", true, 1},
    {"$100000000", false, 0},
    {"-$80000000", true, INT32_MIN},
    {"-$FFFFFFFF", true, 1},
    {"", false, 0},
    {"$", false, 0},
    {"-", false, 0},
    {"+", false, 0},
    {"-$", false, 0},
    {"abc", false, 0},
    {"12a", false, 0},
    {"1.5", false, 0},
    {"--1", false, 0},
    {"+-1", false, 0},
    {"$-1", false, 0},
    {"$+1", false, 0},
    {"-+1", false, 0},
    {"1$", false, 0},
    {"$G", false, 0},
    {"0x10", false, 0},
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.run << '"';
}

// Has no need of ConsoleTest: ParseNumber works on the text it is given, with no console open.
class ParseNumberTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, Reads) {
  const ParseCase& c = GetParam();
  // No row expects 99, so a value left untouched shows up as a failure.
  int32_t value = 99;
  EXPECT_EQ(con::ParseNumber(c.run, value), c.ok) << '"' << c.run << '"';
  EXPECT_EQ(value, c.value) << '"' << c.run << '"';
}

// The run spelt out: letters and digits as they are, the signs and "$" by name.
std::string RunName(const ::testing::TestParamInfo<ParseCase>& info) {
  std::string name;
  // GoogleTest accepts just letters, digits and underscores in a parameter's name, so "-$10"
  // becomes "MinusDollar10" and "1.5" becomes "1Point5".
  for (const char* p = info.param.run; *p != '\0'; ++p) {
    switch (*p) {
      case '-':
        name += "Minus";
        break;
      case '+':
        name += "Plus";
        break;
      case '$':
        name += "Dollar";
        break;
      case '.':
        name += "Point";
        break;
      default:
        // The letter's case is kept, which holds "$A0" and "$a0" apart as two names.
        name += *p;
    }
  }
  // The empty run would otherwise give an empty name, which GoogleTest refuses.
  if (name.empty()) return "Empty";
  // A name of digits alone would read as a case's index in the test list.
  if (name.find_first_not_of("0123456789") == std::string::npos) return "Decimal" + name;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Runs, ParseNumberTest, ::testing::ValuesIn(kParseCases), RunName);

struct ReadCase {
  const char* name;
  std::string keys;
  NumberRead result;
  // 0 for every result other than Ok.
  int32_t value;
  std::string echo;
};

// ReadNumber tells apart what ParseNumber refuses alike: "abc" is NotANumber, 2147483648 is
// OutOfRange. A run ends at a blank, so "$ 12" leaves a bare "$". In RunOf33Digits the 31 zeros
// and the 1 fill the 32 characters, and the result is 1 and not 12. When the keys run out, the
// echo has no line end, because no Enter was taken.
const ReadCase kReadCases[] = {
    {"BlanksAndTextAfter", "  12  more text\r", NumberRead::Ok, 12, "  12  more text\r\n"},
    {"EmptyLinesBefore", "\r   \r\r42\r", NumberRead::Ok, 42, "\r\n   \r\n\r\n42\r\n"},
    {"Hex", "$A0\r", NumberRead::Ok, 160, "$A0\r\n"},
    {"NegativeHex", "-$10\r", NumberRead::Ok, -16, "-$10\r\n"},
    {"EditedAnswer",
     "7\x7f"
     "8\r",
     NumberRead::Ok, 8, "7\b \b8\r\n"},
    {"Letters", "abc\r", NumberRead::NotANumber, 0, "abc\r\n"},
    {"DollarAlone", "$ 12\r", NumberRead::NotANumber, 0, "$ 12\r\n"},
    // Written as numbers, but beyond 32 bits: out of range, not "no number".
    {"OutOfRange", "2147483648\r", NumberRead::OutOfRange, 0, "2147483648\r\n"},
    {"OutOfRangeBelow", "-2147483649\r", NumberRead::OutOfRange, 0, "-2147483649\r\n"},
    {"HexBeyond32Bits", "$100000000\r", NumberRead::OutOfRange, 0, "$100000000\r\n"},
    {"BeyondAnyWord", "99999999999999999999999\r", NumberRead::OutOfRange, 0,
     "99999999999999999999999\r\n"},
    // Only the first 32 characters of a run are read: the 33rd is never looked at.
    {"RunCutAt32", Repeat('0', 31) + "7x\r", NumberRead::Ok, 7, Repeat('0', 31) + "7x\r\n"},
    {"RunOf33Digits", Repeat('0', 31) + "12\r", NumberRead::Ok, 1, Repeat('0', 31) + "12\r\n"},
    {"KeysRunOut", "  12", NumberRead::Failed, 0, "  12"},
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadNumberTest : public ConsoleTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadNumberTest, Reads) {
  const ReadCase& c = GetParam();
  con::OpenScripted(c.keys);
  int32_t value = 99;
  EXPECT_EQ(con::ReadNumber(value), c.result);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(con::TakeOutput(), c.echo);  // echo only: no new prompt for the empty lines
  // A wrong answer is no I/O error: NotANumber and OutOfRange leave the latch clear, so the caller
  // can ask again.
  EXPECT_EQ(platform::IoLatched(), c.result == NumberRead::Failed);
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadNumberTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConsoleTest, NotANumberLeavesTheLatchClearAndTheNextReadWorks) {
  con::OpenScripted("abc\r-3\r");
  int32_t value = 99;
  EXPECT_EQ(con::ReadNumber(value), NumberRead::NotANumber);
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(platform::IoLatched());
  EXPECT_EQ(con::ReadNumber(value), NumberRead::Ok);
  EXPECT_EQ(value, -3);
}

TEST_F(ConsoleTest, RestOfANumbersLineIsDiscardedAndTheLineBecomesTheTemplate) {
  // If the rest of the first line were kept, the second read would give 2 instead of 3. The Ctrl-F
  // on the third line brings back "3 4" whole, although the number took just its first character.
  con::OpenScripted("1 2\r3 4\r\x06\r");
  int32_t value = 0;
  ASSERT_EQ(con::ReadNumber(value), NumberRead::Ok);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(con::ReadNumber(value), NumberRead::Ok);
  EXPECT_EQ(value, 3);
  std::string line;
  ASSERT_TRUE(con::ReadLine(line));
  EXPECT_EQ(line, "3 4");
}

// ---- the break request ------------------------------------------------------------------------

TEST_F(ConsoleTest, CtrlCAtAKeyReadEndsTheRunWith255) {
  // The literal is split after "\x03" because the "cd" behind it would be taken as further hex
  // digits of the escape.
  con::OpenScripted(
      "ab\x03"
      "cd\r");
  // RunProgram turns the RunEnd thrown inside ReadLine into its return value; the rest of the body
  // is skipped.
  const int code = platform::RunProgram("console_test", [] {
    std::string line;
    con::ReadLine(line);
    con::WriteLn("not reached");
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(con::TakeOutput(), "ab^C\r\n");
  // The request is used up by ending the run. Left pending, it would end the next run at its first
  // console call.
  EXPECT_FALSE(platform::BreakRequested());
}

TEST_F(ConsoleTest, CtrlCWhileReadingANumber) {
  // The leading Enter is an empty line that ReadNumber passes over, so the break arrives in the
  // second line read by the same call.
  con::OpenScripted("\r1\x03");
  int32_t value = 0;
  EXPECT_EQ(EndCode([&] { con::ReadNumber(value); }), 255);
  EXPECT_EQ(con::TakeOutput(), "\r\n1^C\r\n");
}

TEST_F(ConsoleTest, BreakRequestedBeforeAReadIsNoticedAtOnce) {
  con::OpenScripted("abc\r");
  platform::RequestBreak();
  std::string line;
  EXPECT_EQ(EndCode([&] { con::ReadLine(line); }), 255);
  // None of "abc" is echoed: the request is seen before a key is taken.
  EXPECT_EQ(con::TakeOutput(), "^C\r\n");
}

struct WriteCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*write)();
  std::string written;
};

// ClrScr writes nothing and still has to notice the break, so its expected output is the "^C" line
// alone.
const WriteCase kWriteCases[] = {
    {"Write", [] { con::Write("text"); }, "text"},
    {"WriteLn", [] { con::WriteLn("line"); }, "line\r\n"},
    {"ClrScr", [] { con::ClrScr(); }, ""},
    {"TextColor", [] { con::TextColor(12); }, "\x1b[91m"},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class BreakAfterWriteTest : public ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(BreakAfterWriteTest, IsNoticedAfterTheWrite) {
  con::OpenScripted("");
  platform::RequestBreak();
  EXPECT_EQ(EndCode(GetParam().write), 255);
  EXPECT_EQ(con::TakeOutput(), GetParam().written + "^C\r\n");
  EXPECT_FALSE(platform::BreakRequested());
}

INSTANTIATE_TEST_SUITE_P(Writes, BreakAfterWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& item) { return std::string(item.param.name); });

TEST_F(ConsoleTest, SigintDuringARunIsNoticedAtTheNextWrite) {
  con::OpenScripted("");
  const int code = platform::RunProgram("console_test", [] {
    con::Write("one");
    // raise returns after the signal's handler has run, so the request is already pending when
    // "two" is written. That write is completed first and the run ends behind it, before "three".
    // Outside RunProgram nothing here would handle the signal, and its default action would kill
    // the test process.
    std::raise(SIGINT);
    con::Write("two");
    con::Write("three");
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(con::TakeOutput(), "onetwo^C\r\n");
}

// At namespace scope so that the callback given to AtRunEnd can count without capturing anything.
int restored_runs = 0;

TEST_F(ConsoleTest, AnyOtherExceptionStillRunsTheRestoreWorkOnItsWayOut) {
  // Keeps the count right when the test is repeated within one process.
  restored_runs = 0;
  EXPECT_THROW(platform::RunProgram("console_test",
                                    [] {
                                      platform::AtRunEnd([] { ++restored_runs; }, nullptr);
                                      // Not a RunEnd, so RunProgram has no exit code to return; it
                                      // must let the exception through, yet run the registered
                                      // work once on the way.
                                      throw std::runtime_error("out of memory");
                                    }),
               std::runtime_error);
  EXPECT_EQ(restored_runs, 1);
}

TEST_F(ConsoleTest, OpenKeepsAScriptedConsole) {
  con::OpenScripted("typed\r");
  // Open succeeds without replacing the scripted console or losing its keys, so code that opens
  // the console itself can be driven by a script.
  ASSERT_TRUE(con::Open());
  std::string line;
  ASSERT_TRUE(con::ReadLine(line));
  EXPECT_EQ(line, "typed");
}

}  // namespace
