#include "platform/terminal_caps.h"

#include <term.h>

#include <cstdlib>
#include <string>

#include "platform/shared_library.h"

namespace platform {

namespace {

// ncurses' terminfo library, loaded when a terminal is first looked up: most runs (a build's)
// never look one up, and a program linked with it would load it at every start. The terminfo
// headers give the types at build time; nothing of the library is linked.
constexpr const char* kTerminfoLibraryFile = "libtinfo.so.6";

struct TerminfoFunctions {
  decltype(&setupterm) SetUpTerm = nullptr;
  decltype(&tigetstr) GetString = nullptr;
  decltype(&tigetnum) GetNumber = nullptr;
  decltype(&set_curterm) SetCurTerm = nullptr;
  decltype(&del_curterm) DelCurTerm = nullptr;
};

// The process's terminfo library, tried once; null when it cannot be loaded or lacks a function,
// and then no terminal can do anything of the picture screen.
const TerminfoFunctions* TerminfoLibrary() {
  return LoadedOnce<TerminfoFunctions>(
      kTerminfoLibraryFile, [](void* library, TerminfoFunctions& found) {
        return FindFunction(library, "setupterm", found.SetUpTerm) &&
               FindFunction(library, "tigetstr", found.GetString) &&
               FindFunction(library, "tigetnum", found.GetNumber) &&
               FindFunction(library, "set_curterm", found.SetCurTerm) &&
               FindFunction(library, "del_curterm", found.DelCurTerm);
      });
}

// A string capability of the current entry; empty where the entry has none.
std::string Capability(const TerminfoFunctions& terminfo, const char* name) {
  const char* value = terminfo.GetString(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};  // NOLINT
  return value;
}

}  // namespace

TerminalCaps LookUpTerminal(const char* term) {
  TerminalCaps caps;
  if (term == nullptr || *term == '\0') return caps;
  const TerminfoFunctions* terminfo = TerminfoLibrary();
  if (terminfo == nullptr) return caps;
  int error = 0;
  // With an error slot, setupterm writes nothing to the terminal and does not exit.
  if (terminfo->SetUpTerm(term, -1, &error) != 0) return caps;  // 0: OK
  const std::string alternate = Capability(*terminfo, "smcup");
  const std::string normal = Capability(*terminfo, "rmcup");
  const std::string hide = Capability(*terminfo, "civis");
  const std::string show = Capability(*terminfo, "cnorm");
  const std::string reset = Capability(*terminfo, "sgr0");
  const std::string clear = Capability(*terminfo, "clear");
  const bool addressing = !Capability(*terminfo, "cup").empty();
  const bool colours =
      terminfo->GetNumber("colors") >= 8 && !Capability(*terminfo, "setaf").empty();
  terminfo->DelCurTerm(terminfo->SetCurTerm(nullptr));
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
  // The console and the display each ask at the start of a run: the entry is read once for a
  // TERM, and again only when TERM has changed (an in-process run under another name).
  // No TERM, or an empty one, can do nothing: what the first lookup starts from.
  static std::string looked_up;
  static TerminalCaps found;
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  if (name != looked_up) {
    found = LookUpTerminal(term);
    looked_up = name;
  }
  return found;
}

}  // namespace platform
