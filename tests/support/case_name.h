// Names of parameterised cases in the test list: readable, and the same from one build to the
// next (never the bytes of a parameter).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// `text` as a test name: each word begun with a capital, everything but letters and digits
// dropped, a minus sign before a digit spelt "Minus" ("lines of -5, seed 1" →
// "LinesOfMinus5Seed1"). An apostrophe stays inside its word ("the demo's" → "TheDemos").
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool word_start = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c)) {
      name += word_start ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      word_start = false;
    } else if (c != '\'') {
      if (c == '-' && i + 1 < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        name += "Minus";
      }
      word_start = true;
    }
  }
  if (name.empty()) return "Empty";
  // Digits alone would read as the case's index in the test list.
  if (name.find_first_not_of("0123456789") == std::string::npos) return "Case" + name;
  return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: the case's name made from how it prints
// (its PrintTo), so the name and the "GetParam() = ..." text of the test list say the same.
struct PrintedName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return CaseName(::testing::PrintToString(info.param));
  }
};

}  // namespace testsupport
