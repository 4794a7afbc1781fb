// The text of a text file whose target is a terminal, held while the picture screen is up: written
// below the dialogue once the mode set to text mode has given the text screen back
// (Machine::text_screen_back), so that nothing is written under the picture.
#pragma once

#include <string>

namespace platform {

// Holds `text` for descriptor `fd` until the text screen is back, in place of any text held
// before; `owned`: `fd` was opened for the file and is closed once the text is written. A write
// that fails then sets the latch with `name` and the action "write".
void HoldForTextScreen(std::string text, std::string name, int fd, bool owned);

// The text still held dropped (an owned descriptor closed) and nothing waiting for the text
// screen. Part of StartFreshRun.
void ResetHeldOutput();

}  // namespace platform
