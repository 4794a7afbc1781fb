#include "converters/frontend.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/terminal_input.h"

namespace converters {

namespace {

// Every answer the tool needs is given on the command line.
bool AllGiven(const Tool& tool, const Request& request) {
  return request.PcxFile.set && request.PasFile.set &&
         (request.ProcName.set || !NameNeeded(request)) &&
         (!tool.rectangle || request.PiecesAnswered());
}

// The answers not given, named as the usage names them, in the dialogue's order:
// "-n NAME and -r X1,Y1,X2,Y2".
std::string MissingAnswers(const Tool& tool, const Request& request) {
  std::vector<const char*> missing;
  if (!request.PcxFile.set) missing.push_back("PICTURE");
  if (!request.PasFile.set) missing.push_back("-o FILE");
  if (!request.ProcName.set && NameNeeded(request)) missing.push_back("-n NAME");
  if (tool.rectangle && !request.PiecesAnswered()) missing.push_back("-r X1,Y1,X2,Y2");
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
Refusal AnswersMissing(const Tool& tool, const Request& request) {
  std::string reason =
      "missing " + MissingAnswers(tool, request) + " (no terminal on the standard input to ask";
  // Unless the standard input is the picture itself ("-"), answers may have been put there.
  const bool picture_read = request.PcxFile.set && request.PcxFile.value == "-";
  const platform::InputKind input = platform::KindOfInput(STDIN_FILENO);
  if (input != platform::InputKind::Other && !picture_read) {
    reason.append("; answers are read from the terminal, not from ")
        .append(input == platform::InputKind::Pipe ? "a pipe" : "a file");
  }
  return Refusal::OfAnswersMissing(reason + ")");
}

// The dialogue switched off (--no-dialogue, or the environment's variable for a whole build): the
// run ends as one without a terminal does, whatever the standard input is.
Refusal AnswersNotAsked(const Tool& tool, const Request& request) {
  return Refusal::OfAnswersMissing("missing " + MissingAnswers(tool, request) + " (" +
                                   request.no_dialogue + ": nothing is asked)");
}

// --pick needs a window or a terminal that shows the picture: refused before anything is asked
// or read.
std::optional<Refusal> NoDisplayToPickOn(const Request& request) {
  if (!request.pick || platform::AttachedDisplay() != platform::DisplayKind::Headless) {
    return std::nullopt;
  }
  return Refusal::OfPickNoDisplay();
}

}  // namespace

bool NameNeeded(const Request& request) {
  // A picked rectangle has no name of its own.
  return request.pieces.empty() || request.pick ||
         std::any_of(request.pieces.begin(), request.pieces.end(),
                     [](const PieceOption& p) { return p.grid || p.name.empty(); });
}

std::optional<Refusal> OpenFrontEnd(Run& run) {
  run.quiet = AllGiven(run.tool, run.request);
  if (run.quiet) {
    // --pick shows the picture to choose on, with or without --show.
    if (run.request.show || run.request.pick) platform::AttachDisplay();
    return NoDisplayToPickOn(run.request);
  }
  if (!run.request.no_dialogue.empty()) return AnswersNotAsked(run.tool, run.request);
  if (!platform::IsTerminal(STDIN_FILENO)) return AnswersMissing(run.tool, run.request);
  // A terminal on the standard input but none to open (another session's): the failure's one
  // line says what to do instead.
  if (!platform::console::Open()) return ConsoleFailure(run.tool);
  platform::AttachDisplay();
  return NoDisplayToPickOn(run.request);
}

}  // namespace converters
