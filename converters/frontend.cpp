#include "converters/frontend.h"

#include <unistd.h>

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

bool AllGiven() {
  return front.PcxFile.set && front.PasFile.set && front.ProcName.set &&
         (!front.tool->rectangle || front.rect_given);
}

void OpenFrontEnd() {
  front.quiet = AllGiven();
  if (front.quiet) {
    if (front.show) platform::AttachDisplay();
    return;
  }
  if (isatty(STDIN_FILENO) == 0) {
    WriteStandardError(std::string(front.tool->name) +
                       ": the answers are read from the terminal, not from the standard input; "
                       "options give them instead (see '" +
                       front.tool->name + " --help').\n");
  }
  if (!platform::console::Open()) EndWithConsoleFailure(front.tool->name);
  platform::AttachDisplay();
}

}  // namespace converters
