// Names in messages, quoted as GNU coreutils quote file names in theirs (`cat NAME` with no such
// file, `ls --quoting-style=shell-escape`): the expected texts are what those tools wrote.
#include "converters/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One name with the two forms expected of it. The fields hold bytes, not characters, so a case can
// carry text that is not valid UTF-8.
struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;   // as `prog: FILE: reason` shows it
  std::string in_text;  // as a sentence on the console shows it
};
// gtest finds this by argument-dependent lookup, so it must stay in the type's namespace; without
// it a failure prints the struct's raw bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) {
  *os << c.name;
}

class Quoting : public ::testing::TestWithParam<QuoteCase> {};

// Both functions get the same text, so a row also fixes where they part: a name without bytes to
// escape goes in double quotes in a sentence, while one with control or invalid bytes has the same
// shell form in both.
TEST_P(Quoting, AsGnuToolsQuote) {
  const QuoteCase& c = GetParam();
  EXPECT_EQ(converters::QuotedName(c.text), c.quoted);
  EXPECT_EQ(converters::NameInText(c.text), c.in_text);
}

// Octal escapes in the expected texts are the input's bytes: 0x1b is \033, 0x7f is \177, and c2
// 9b, the UTF-8 form of U+009B, is \302\233. A name that starts with such a byte gets an empty ''
// in front of the first $'...'.
INSTANTIATE_TEST_SUITE_P(
    Names, Quoting,
    ::testing::Values(QuoteCase{"Plain", "dir/logo_2.pcx", "dir/logo_2.pcx", "\"dir/logo_2.pcx\""},
                      QuoteCase{"PlainMarks", "a%b+c,d@e]f{g}h~i#", "a%b+c,d@e]f{g}h~i#",
                                "\"a%b+c,d@e]f{g}h~i#\""},
                      QuoteCase{"Blank", "my logo.pcx", "'my logo.pcx'", "\"my logo.pcx\""},
                      QuoteCase{"Colon", "a:b", "'a:b'", "\"a:b\""},
                      QuoteCase{"HashOrTildeFirst", "#a", "'#a'", "\"#a\""},
                      QuoteCase{"Equals", "x=y", "'x=y'", "\"x=y\""},
                      QuoteCase{"SingleQuote", "it's", "\"it's\"", "\"it's\""},
                      QuoteCase{"SingleQuoteAndDollar", "it's $x", "'it'\\''s $x'", "\"it's $x\""},
                      QuoteCase{"Escape", "nodir/\x1b[?1049h", "'nodir/'$'\\033''[?1049h'",
                                "'nodir/'$'\\033''[?1049h'"},
                      QuoteCase{"EscapeFirst", "\x1bx", "''$'\\033''x'", "''$'\\033''x'"},
                      QuoteCase{"EscapeLast", "x\x1b", "'x'$'\\033'", "'x'$'\\033'"},
                      QuoteCase{"LineBreakAndTab", "new\nline\tx", "'new'$'\\n''line'$'\\t''x'",
                                "'new'$'\\n''line'$'\\t''x'"},
                      QuoteCase{"ControlsTogether", "\a\b\f\v", "''$'\\a\\b\\f\\v'",
                                "''$'\\a\\b\\f\\v'"},
                      QuoteCase{"Delete", "del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
                      QuoteCase{"Utf8", "caf\xc3\xa9", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
                      QuoteCase{"C1Control", "\xc2\x9b", "''$'\\302\\233'", "''$'\\302\\233'"},
                      QuoteCase{"NoCharacter", "bad\xff", "'bad'$'\\377'", "'bad'$'\\377'"},
                      QuoteCase{"Empty", "", "''", "\"\""}),
    [](const auto& item) { return std::string(item.param.name); });

}  // namespace
