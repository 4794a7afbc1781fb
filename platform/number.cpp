/*
 * Turns text into a range-checked integer in two steps: ScanNumber splits it into sign, base and
 * 64-bit magnitude, and ParseInteger holds the magnitude against the limit on that sign's side.
 */
#include "platform/number.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace platform {

std::optional<ScannedNumber> ScanNumber(std::string_view text) {
  ScannedNumber n;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    n.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  n.hexadecimal = !text.empty() && text.front() == '$';
  if (n.hexadecimal) text.remove_prefix(1);
  // from_chars takes no sign of its own for an unsigned number, so a second sign is refused.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const char* const end = text.data() + text.size();
  const auto [stop, error] =
      std::from_chars(text.data(), end, n.magnitude, n.hexadecimal ? 16 : 10);
  if (stop != end) return std::nullopt;
  // from_chars passes over all the digits even when they overflow, so the saturated magnitude
  // reaches ParseInteger as out of range, not as no number.
  if (error == std::errc::result_out_of_range) {
    n.magnitude = std::numeric_limits<uint64_t>::max();
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return n;
}

NumberParse ParseInteger(std::string_view text, int64_t lo, int64_t hi, int64_t& value) {
  value = 0;
  const std::optional<ScannedNumber> n = ScanNumber(text);
  if (!n) return NumberParse::NotANumber;
  // Negated as unsigned because the lowest int64_t has no positive counterpart: lo = -128 gives
  // 128, and INT64_MIN gives 2^63.
  const uint64_t limit = n->negative ? 0 - static_cast<uint64_t>(lo) : static_cast<uint64_t>(hi);
  if (n->magnitude > limit) {
    value = n->negative ? lo : hi;
    return NumberParse::OutOfRange;
  }
  value = n->negative ? static_cast<int64_t>(0 - n->magnitude) : static_cast<int64_t>(n->magnitude);
  return NumberParse::Ok;
}

}  // namespace platform
