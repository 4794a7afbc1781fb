// Numbers as a person writes them, at the console's number prompt and in the options: an optional
// sign, then decimal digits, or "$" and hexadecimal digits; nothing before, between or behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// What the text of a number says, before any range is applied.
struct ScannedNumber {
  bool negative = false;
  bool hexadecimal = false;
  uint64_t magnitude = 0;  // UINT64_MAX when the digits say more than 64 bits hold
};

// The whole of `text` as a number; empty when it is none (a second sign, "$" alone, other
// characters).
std::optional<ScannedNumber> ScanNumber(std::string_view text);

enum class NumberParse {
  Ok,          // `value` is the number
  OutOfRange,  // a number beyond lo..hi: `value` is the nearer end of the range
  NotANumber,  // `value` is 0
};

// The whole of `text` as a number in lo..hi (lo <= 0 <= hi).
NumberParse ParseInteger(std::string_view text, int64_t lo, int64_t hi, int64_t& value);

}  // namespace platform
