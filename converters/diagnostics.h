// What the converters tell the user when something fails or is refused: in a dialogue one line on
// the console, in text mode; in a quiet run (every answer given) one line "prog: file: reason" on
// the standard error. Every message names the file and the reason.
#pragma once

#include <string>
#include <string_view>

#include "converters/checks.h"

namespace converters {

// A Pascal file that failed, from the latch: cannot be created, cannot be written.
Refusal OutputFailure(const std::string& PasFile);

// Ends the run with the refusal: on the console in a dialogue (back to text mode first), on the
// standard error in a quiet run.
[[noreturn]] void End(const Refusal& refusal);

// The console could not be opened or read: the reason on the standard error, exit code 2.
[[noreturn]] void EndWithConsoleFailure(std::string_view program);

}  // namespace converters
