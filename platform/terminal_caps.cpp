#include "platform/terminal_caps.h"

#include <term.h>

#include <cstdlib>

namespace platform {

namespace {

// A string capability of the current entry; empty where the entry has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};  // NOLINT
  return value;
}

}  // namespace

TerminalCaps LookUpTerminal(const char* term) {
  TerminalCaps caps;
  if (term == nullptr || *term == '\0') return caps;
  int error = 0;
  // With an error slot, setupterm writes nothing to the terminal and does not exit.
  if (setupterm(term, -1, &error) != 0) return caps;  // 0: OK
  const std::string alternate = Capability("smcup");
  const std::string normal = Capability("rmcup");
  const std::string hide = Capability("civis");
  const std::string show = Capability("cnorm");
  const std::string reset = Capability("sgr0");
  const std::string clear = Capability("clear");
  const bool addressing = !Capability("cup").empty();
  const bool colours = tigetnum("colors") >= 8 && !Capability("setaf").empty();
  del_curterm(cur_term);
  caps.colours = colours;
  caps.picture_screen = colours && addressing && !alternate.empty() && !normal.empty() &&
                        !hide.empty() && !show.empty() && !reset.empty() && !clear.empty();
  if (caps.picture_screen) {
    caps.sequences.enter = alternate + hide + reset + clear;
    caps.sequences.leave = reset + show + normal;
    caps.sequences.clear = reset + clear;
  }
  return caps;
}

TerminalCaps LookUpOwnTerminal() {
  return LookUpTerminal(std::getenv("TERM"));
}

}  // namespace platform
