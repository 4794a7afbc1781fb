// The committed generated files as the tests read them: the values of their Db lines, read here
// with a reader of the tests' own, apart from the build step's.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"

namespace testvorn_test {

struct DbBlock {
  std::vector<uint8_t> values;
  std::vector<size_t> line_lengths;  // values on each Db line
};

inline DbBlock ReadDbBlock(const std::string& path) {
  DbBlock block;
  std::istringstream in(testsupport::ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Db ", 0) != 0) continue;
    std::istringstream values(line.substr(3));
    std::string value;
    size_t count = 0;
    while (std::getline(values, value, ',')) {
      if (!value.empty() && value.back() == ';') value.pop_back();
      block.values.push_back(static_cast<uint8_t>(std::stoi(value)));
      ++count;
    }
    block.line_lengths.push_back(count);
  }
  return block;
}

inline std::string LogoPas() {
  return testsupport::SourcePath("testvorn/LOGO.PAS");
}
inline std::string LogoPalPas() {
  return testsupport::SourcePath("testvorn/LOGOPAL.PAS");
}

constexpr int kLogoWidth = 206;
constexpr int kLogoHeight = 54;

}  // namespace testvorn_test
