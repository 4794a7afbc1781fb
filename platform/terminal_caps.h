// What a terminal can do, as its terminfo entry says: the sequences of the picture screen
// (alternate screen, cursor hidden and shown, colours reset, screen cleared) and whether it takes
// the console's text colours. A terminal whose entry lacks any of them gets no picture screen, so
// that nothing is cleared or left behind on a screen that has no second page (the Linux console).
#pragma once

#include <string>

namespace platform {

struct TerminalSequences {
  std::string enter;  // the alternate screen, the cursor hidden, colours reset, the screen cleared
  std::string leave;  // colours reset, the cursor shown, the normal screen back as it was
  std::string clear;  // colours reset and the alternate screen cleared (a picture of a new size)
};

struct TerminalCaps {
  // An alternate screen, cursor addressing, a clear, the cursor hidden and shown, and at least
  // eight colours: the picture can be shown and the normal screen comes back untouched.
  bool picture_screen = false;
  // Foreground colours (setaf, at least eight): the console writes its text colours.
  bool colours = false;
  TerminalSequences sequences;  // filled in where picture_screen
};

// Looks `term` up in the terminfo database; a null or empty name, or one it does not know, can do
// nothing of the above.
TerminalCaps LookUpTerminal(const char* term);

// The same for the TERM of the environment, looked up once for each TERM it has had.
TerminalCaps LookUpOwnTerminal();

}  // namespace platform
