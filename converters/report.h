// The one place a refusal ends a run: in a dialogue one line on the console, in text mode; in a
// quiet run (every answer given) one line "prog: file: reason" on the standard error; a console
// that failed on the standard error in either. Then the exit code the refusal carries.
#pragma once

#include <string>

#include "converters/frontend.h"
#include "converters/refusal.h"

namespace converters {

// A warning: the run goes on. One line, "prog: file: warning: reason", on the standard error, or
// in a dialogue on the console.
void Warn(const Run& run, const std::string& file, const std::string& reason);

[[noreturn]] void Report(const Run& run, const Refusal& refusal);

}  // namespace converters
