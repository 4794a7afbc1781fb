#include "converters/frontend.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "converters/diagnostics.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/run.h"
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
bool AllGiven(const Tool& tool, const Request& given) {
  return given.PcxFile.set && given.PasFile.set && (given.ProcName.set || !NameNeeded(given)) &&
         (!tool.rectangle || given.PiecesGiven());
}

// The answers not given, named as the usage names them, in the dialogue's order:
// "-n NAME and -r X1,Y1,X2,Y2".
std::string MissingAnswers(const Tool& tool, const Request& given) {
  std::vector<const char*> missing;
  if (!given.PcxFile.set) missing.push_back("PICTURE");
  if (!given.PasFile.set) missing.push_back("-o FILE");
  if (!given.ProcName.set && NameNeeded(given)) missing.push_back("-n NAME");
  if (tool.rectangle && !given.PiecesGiven()) missing.push_back("-r X1,Y1,X2,Y2");
  std::string text;
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) text += i + 1 == missing.size() ? " and " : ", ";
    text += missing[i];
  }
  return text;
}

// The dialogue asks a person at the terminal, and only when the standard input is that
// terminal: a script, a pipe or a build's job that lacks an answer ends at once, with one line
// naming every answer missing.
[[noreturn]] void EndWithAnswersMissing(const Tool& tool, const Request& given) {
  std::string line = std::string(tool.name) + ": missing " + MissingAnswers(tool, given) +
                     " (no terminal on the standard input to ask";
  // Unless the standard input is the picture itself ("-"), answers may have been put there.
  const bool picture_read = given.PcxFile.set && given.PcxFile.value == "-";
  const platform::InputKind input = platform::KindOfInput(STDIN_FILENO);
  if (input != platform::InputKind::Other && !picture_read) {
    line.append("; answers are read from the terminal, not from ")
        .append(input == platform::InputKind::Pipe ? "a pipe" : "a file");
  }
  platform::WriteStandardError(line + ")\n");
  platform::EndRun(kExitFailed);
}

}  // namespace

bool NameNeeded(const Request& given) {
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
  if (!platform::IsTerminal(STDIN_FILENO)) EndWithAnswersMissing(*front.tool, front.given);
  // A terminal on the standard input but none to open (another session's): the failure's one
  // line says what to do instead.
  if (!platform::console::Open()) EndWithConsoleFailure(front.tool->name);
  platform::AttachDisplay();
}

}  // namespace converters
