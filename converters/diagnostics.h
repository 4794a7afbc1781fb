// What the converters tell the user when something fails or is refused: in a dialogue one line on
// the console, in text mode; in a quiet run (every answer given) one line "prog: file: reason" on
// the standard error. Every message names the file and the reason.
#pragma once

#include <string>
#include <string_view>

#include "converters/checks.h"

namespace converters {

constexpr int kExitRefused = 1;  // a rectangle that cannot be converted
constexpr int kExitFailed = 2;   // a file or the console failed, or a usage error

// "The picture file "name"".
std::string PictureFileText(std::string_view PcxFile);
// The picture refused for `reason` (exit code 2): "The picture file "name" <reason>." in the
// dialogue, "prog: name: <reason>" on the standard error.
Refusal RefusePicture(const std::string& PcxFile, const std::string& reason);

// What the last load of the picture (ShowPcx, with the I/O latch cleared before it) found, from
// the loader's report: a refusal when the picture could not be loaded after all (it changed since
// it was checked). The latch is left clear unless it is refused.
Refusal CheckLoad(const std::string& PcxFile);

// A Pascal file that failed, from the latch: cannot be created, cannot be written.
Refusal OutputFailure(const std::string& PasFile);

// Ends the run with the refusal: on the console in a dialogue (back to text mode first), on the
// standard error in a quiet run.
[[noreturn]] void End(const Refusal& refusal);

// The console could not be opened or read: the reason on the standard error, exit code 2.
[[noreturn]] void EndWithConsoleFailure(std::string_view program);

// Writes the whole text to the standard error, as far as it takes it.
void WriteStandardError(std::string_view text);

}  // namespace converters
