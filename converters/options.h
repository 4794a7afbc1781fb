// The converters' command line, GNU style (getopt_long):
//   brakto  [-o FILE] [-n NAME] [-r X1,Y1,X2,Y2] [--show] [PICTURE]
//   trimbel [-o FILE] [-n NAME] [--show] [PICTURE]
// plus -h/--help (usage on the standard output) and -V/--version ("brakto 1.0").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converters/frontend.h"

namespace converters {

constexpr int kGoOn = -1;  // ParseArguments: run the converter

// Fills `front` from the arguments. Returns kGoOn to run, or the exit code to end with at once:
// 0 after --help or --version, 2 after a usage error (its line and "Try 'brakto --help'." on the
// standard error).
int ParseArguments(const Tool& tool, int argc, char** argv);

// A rectangle as four integers separated by commas, each an optional sign and decimal digits or
// "$" and hexadecimal digits, of any length: values beyond the 64-bit range are kept as the
// nearest 64-bit value (they lie outside any picture all the same). False when it is not that.
bool ParseRectangle(std::string_view text, int64_t (&rect)[4]);

// The usage text of `tool`.
std::string UsageText(const Tool& tool);

}  // namespace converters
