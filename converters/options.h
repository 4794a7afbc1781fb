// The converters' command line, GNU style (getopt_long, an unambiguous abbreviation of a long
// option taken): the options of the option table (option_table.h) that the converter takes, then
// at most one PICTURE. -h/--help writes the usage made from that table on the standard output,
// -V/--version "brakto 1.0".
#pragma once

#include <optional>

#include "converters/request.h"
#include "converters/tool.h"

namespace converters {

// What the arguments say: the answers they give, or an exit code to end with at once.
struct ParsedArguments {
  // 0 after --help or --version, 2 after a usage error (its line and "Try 'brakto --help'." on
  // the standard error); empty: run the converter with `given`.
  std::optional<int> exit_code;
  Request given;
};

ParsedArguments ParseArguments(const Tool& tool, int argc, char** argv);

}  // namespace converters
