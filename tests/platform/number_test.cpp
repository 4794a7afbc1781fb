// The one number grammar with a range: where a number ends its range, and what lies beyond it.
#include "platform/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "tests/support/case_name.h"

namespace {

using platform::NumberParse;

struct RangeCase {
  const char* text;
  int64_t lo;
  int64_t hi;
  NumberParse result;
  int64_t value;
};
void PrintTo(const RangeCase& c, std::ostream* os) {
  // The whole range of int64_t by its name, so that the case's name stays readable.
  if (c.lo == std::numeric_limits<int64_t>::min() && c.hi == std::numeric_limits<int64_t>::max()) {
    *os << c.text << " in int64";
    return;
  }
  *os << c.text << " in " << c.lo << " to " << c.hi;
}

class InRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(InRange, TheNumberOrTheNearerEnd) {
  const RangeCase& c = GetParam();
  // No row expects 99, so a parse that leaves the out parameter untouched fails even when its
  // result is right.
  int64_t value = 99;
  EXPECT_EQ(platform::ParseInteger(c.text, c.lo, c.hi, value), c.result);
  EXPECT_EQ(value, c.value);
}

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// A "$" begins hexadecimal digits: $12C is 256 + 32 + 12 = 300, just inside the range, and -$6 is
// one below -5.
INSTANTIATE_TEST_SUITE_P(
    Texts, InRange,
    ::testing::Values(RangeCase{"300", -5, 300, NumberParse::Ok, 300},
                      RangeCase{"301", -5, 300, NumberParse::OutOfRange, 300},
                      RangeCase{"-5", -5, 300, NumberParse::Ok, -5},
                      RangeCase{"-6", -5, 300, NumberParse::OutOfRange, -5},
                      RangeCase{"$12C", -5, 300, NumberParse::Ok, 300},
                      RangeCase{"-$6", -5, 300, NumberParse::OutOfRange, -5},
                      RangeCase{"+0", -5, 300, NumberParse::Ok, 0},
                      RangeCase{"-9223372036854775808", kMin, kMax, NumberParse::Ok, kMin},
                      RangeCase{"9223372036854775808", kMin, kMax, NumberParse::OutOfRange, kMax},
                      // More than 64 bits hold: beyond every range, not a failure to read.
                      RangeCase{"99999999999999999999999", kMin, kMax, NumberParse::OutOfRange,
                                kMax},
                      RangeCase{"-$10000000000000000", kMin, kMax, NumberParse::OutOfRange, kMin},
                      RangeCase{"--1", -5, 300, NumberParse::NotANumber, 0},
                      RangeCase{"$", -5, 300, NumberParse::NotANumber, 0},
                      RangeCase{"1 ", -5, 300, NumberParse::NotANumber, 0}),
    testsupport::PrintedName());

}  // namespace
