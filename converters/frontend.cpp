#include "converters/frontend.h"

#include <unistd.h>

#include <algorithm>

#include "converters/diagnostics.h"
#include "platform/console.h"
#include "platform/display.h"

namespace converters {

const Tool kBrakto = {"brakto", "Brakto", "Picture procedure......: ", true, false};
const Tool kTrimbel = {"trimbel", "Trimbel", "Palette procedure......: ", false, true};

FrontEndState front;

void StartRun(const Tool& tool) {
  front = FrontEndState{};
  front.tool = &tool;
}

namespace {

// Every answer the tool needs is given on the command line.
bool AllGiven() {
  return front.PcxFile.set && front.PasFile.set && (front.ProcName.set || !NameNeeded()) &&
         (!front.tool->rectangle || front.rect_given);
}

}  // namespace

bool NameNeeded() {
  return front.pieces.empty() ||
         std::any_of(front.pieces.begin(), front.pieces.end(),
                     [](const PieceOption& p) { return p.grid || p.name.empty(); });
}

void OpenFrontEnd() {
  front.quiet = AllGiven();
  if (front.quiet) {
    if (front.show) platform::AttachDisplay();
    return;
  }
  // Without a terminal the failure's one line says what to do instead; with one, answers piped
  // to the standard input get a note that they are not read.
  if (!platform::console::Open()) EndWithConsoleFailure(front.tool->name);
  if (isatty(STDIN_FILENO) == 0) {
    WriteStandardError(std::string(front.tool->name) +
                       ": the answers are read from the terminal, not from the standard input; "
                       "options give them instead (see '" +
                       front.tool->name + " --help').\n");
  }
  platform::AttachDisplay();
}

}  // namespace converters
