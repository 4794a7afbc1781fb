// Writing a whole text to a descriptor, as the file layer, the run's messages and the converters'
// diagnostics all need it: a write cut short goes on with the rest, a signal in between is no
// failure unless it requested a break. WriteAll is async-signal-safe: system calls only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace platform {

// Writes `size` bytes to `fd`, at offset `at` when `positioned`, else at the descriptor's own
// position. False with `error` set when a write fails or takes nothing.
bool WriteAll(int fd, const char* data, size_t size, off_t at, bool positioned, int& error);

// The whole text on the standard error, as far as it takes it, after the text the console holds
// back (not async-signal-safe for that).
void WriteStandardError(std::string_view text);

}  // namespace platform
