// What the converters tell the user when something fails: the picture file, the Pascal file or the
// console. Every message names the file and the reason. A failure ends the run with exit code 2,
// shown on the console in text mode; when the console itself is what failed, on the standard error.
#pragma once

#include <string>
#include <string_view>

namespace srcgen {

constexpr int kExitRefused = 1;  // a rectangle that cannot be converted
constexpr int kExitFailed = 2;   // a file or the console failed

// What ShowPcx met, read from the I/O error latch (cleared before the load) and the loader's state.
enum class PictureOutcome {
  Loaded,     // no failure; the palette trailer may still be missing (a file of 769 bytes or more)
  NoTrailer,  // at least 128 bytes with an accepted header, but too short for a palette trailer
  Failed,     // cannot be opened or read, too short for a header, or not a PCX picture
};

struct PictureCheck {
  PictureOutcome outcome = PictureOutcome::Loaded;
  std::string message;  // for Failed
};

// Looks at the latch after ShowPcx(PcxFile, ...) and tells the cases apart. Leaves the latch clear
// unless the outcome is Failed.
PictureCheck CheckPicture(std::string_view PcxFile);

// "The picture file "name"".
std::string PictureFileText(std::string_view PcxFile);
// The message for a Pascal file that failed, from the latch: cannot be created, cannot be written.
std::string OutputFailureText(std::string_view PasFile);

// Back to the text screen if needed, the message and an empty line on the console, and the end of
// the run with `code`. If the console cannot show it, the message goes to the standard error.
[[noreturn]] void EndWithMessage(std::string_view message, int code);

// The console could not be opened or read: the reason on the standard error, exit code 2.
[[noreturn]] void EndWithConsoleFailure(std::string_view program);

}  // namespace srcgen
