#include "converters/frontend.h"

#include <unistd.h>

#include <algorithm>

#include "converters/diagnostics.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/terminal_input.h"
#include "platform/write_all.h"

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
bool AllGiven(const Tool& tool, const CommandLine& given) {
  return given.PcxFile.set && given.PasFile.set && (given.ProcName.set || !NameNeeded(given)) &&
         (!tool.rectangle || given.rect_given);
}

}  // namespace

bool NameNeeded(const CommandLine& given) {
  return given.pieces.empty() ||
         std::any_of(given.pieces.begin(), given.pieces.end(),
                     [](const PieceOption& p) { return p.grid || p.name.empty(); });
}

void OpenFrontEnd() {
  front.quiet = AllGiven(*front.tool, front.given);
  if (front.quiet) {
    if (front.given.show) platform::AttachDisplay();
    return;
  }
  // Without a terminal the failure's one line says what to do instead; with one, answers piped
  // to the standard input get a note that they are not read.
  if (!platform::console::Open()) EndWithConsoleFailure(front.tool->name);
  if (!platform::IsTerminal(STDIN_FILENO)) {
    platform::WriteStandardError(std::string(front.tool->name) +
                                 ": the answers are read from the terminal, not from the standard "
                                 "input; options give them instead (see '" +
                                 front.tool->name + " --help').\n");
  }
  platform::AttachDisplay();
}

}  // namespace converters
