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

}  // namespace converters
