/*
 * Turns a cause and the names involved into a Refusal that Report can show. The factories fill the
 * struct by position (kind, dialogue line, file, reason, exit code, usage flag), so a field moved
 * in the struct must be moved in their braces too. In a dialogue Report usually prints the line;
 * in a quiet run it joins the tool's name, the file and the reason, which is why the two wordings
 * are built side by side. Two functions take their cause from the I/O latch instead of a
 * parameter, and so have to run while it still holds the failure.
 */
#include "converters/refusal.h"

#include <cctype>

#include "converters/quoting.h"
#include "converters/tool.h"
#include "platform/iolatch.h"

namespace converters {

namespace {

// The reason as the dialogue's sentence: its first letter a capital, a full stop behind it.
std::string Sentence(const std::string& reason) {
  // The full stop goes on first, so there is a character at index 0 even when the reason is empty.
  std::string line = reason + ".";
  // toupper is undefined for a negative value other than EOF, which a plain char above 127 can be;
  // hence the cast to unsigned char.
  line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  return line;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// kind added without its words.
const char* RefusalKindName(RefusalKind kind) {
  switch (kind) {
    case RefusalKind::kPicture:
      return "picture";
    case RefusalKind::kStandardInput:
      return "standard input";
    case RefusalKind::kPaletteFile:
      return "palette file";
    case RefusalKind::kNoPictureName:
      return "no picture name";
    case RefusalKind::kPascalFile:
      return "Pascal file";
    case RefusalKind::kOutput:
      return "output";
    case RefusalKind::kOutputIsPicture:
      return "output is picture";
    case RefusalKind::kProcName:
      return "procedure name";
    case RefusalKind::kNumber:
      return "number";
    case RefusalKind::kPieces:
      return "pieces";
    case RefusalKind::kPieceNames:
      return "piece names";
    case RefusalKind::kSize:
      return "size";
    case RefusalKind::kCheck:
      return "check";
    case RefusalKind::kDependencyFile:
      return "dependency file";
    case RefusalKind::kPreview:
      return "preview";
    case RefusalKind::kPick:
      return "pick";
    case RefusalKind::kNoDisplay:
      return "no display";
    case RefusalKind::kAnswersMissing:
      return "answers missing";
    case RefusalKind::kConsole:
      return "console";
  }
  // Reached only by a value that is none of the enumerators.
  return "refusal";
}

// The reason has to be a predicate without a full stop, as it follows the name in the line: "has
// changed since it was checked" gives "The picture file "a.pcx" has changed since it was checked."
// and, on the standard error, "a.pcx: has changed since it was checked".
Refusal Refusal::OfPicture(const std::string& PcxFile, const std::string& reason) {
  return {RefusalKind::kPicture, "The picture file " + NameInText(PcxFile) + " " + reason + ".",
          QuotedName(PcxFile),   reason,
          kExitFailed,           false};
}

Refusal Refusal::OfPascalFile(const std::string& PasFile, const std::string& reason) {
  return {RefusalKind::kPascalFile,
          "The Pascal file " + NameInText(PasFile) + " " + reason + ".",
          QuotedName(PasFile),
          reason,
          kExitFailed,
          false};
}

// An empty PasFile stands for the standard output. With a name the result has the kind
// kPascalFile, not kOutput.
Refusal Refusal::OfOutput(const std::string& PasFile, const std::string& reason) {
  if (!PasFile.empty()) return OfPascalFile(PasFile, reason);
  return {RefusalKind::kOutput, "The standard output " + reason + ".",
          "standard output",    reason,
          kExitFailed,          false};
}

Refusal Refusal::OfProcName(const std::string& ProcName, const std::string& why) {
  return {RefusalKind::kProcName,
          NameInText(ProcName) + " is no procedure name: " + why + ".",
          QuotedName(ProcName),
          "the procedure's name is refused: " + why,
          kExitFailed,
          true};
}

// The file part stays empty, so the standard error shows the reason right behind the tool's name;
// the number itself appears only in the dialogue's line.
Refusal Refusal::OfNumber(int64_t value, const std::string& reason) {
  return {RefusalKind::kNumber,
          std::to_string(value) + " is refused: " + reason + ".",
          "",
          reason,
          kExitRefused,
          false};
}

// Ends up as kind kPieces. The text starts in lower case for the standard error, and Sentence
// raises it for the dialogue: "the rectangle 0,0,9,9 ..." becomes "The rectangle 0,0,9,9 ...".
Refusal Refusal::OfRectangle(const std::string& PcxFile, const std::string& corners,
                             const std::string& why) {
  return OfPieces(PcxFile, "the rectangle " + corners + " " + why);
}

Refusal Refusal::OfPieces(const std::string& PcxFile, const std::string& reason) {
  return {RefusalKind::kPieces, Sentence(reason), PcxFile, reason, kExitRefused, false};
}

Refusal Refusal::OfPieceNames(const std::string& PcxFile, const std::string& reason) {
  return {RefusalKind::kPieceNames, Sentence(reason), PcxFile, reason, kExitFailed, true};
}

// The line is empty because Report prints its own fixed text for kSize in a dialogue; a sentence
// put here would not be seen.
Refusal Refusal::OfSize(const std::string& PcxFile, const std::string& reason) {
  return {RefusalKind::kSize, "", PcxFile, reason, kExitRefused, false};
}

Refusal Refusal::OfNoPictureName() {
  return {RefusalKind::kNoPictureName,
          "No picture file name was given.",
          "",
          "no picture file name was given",
          kExitFailed,
          false};
}

// As in OfOutput, a named file gives kind kPascalFile; kOutputIsPicture comes only from the
// standard output. `input` is a bare word such as "picture", set before "file itself".
Refusal Refusal::OfOutputIsInput(const std::string& PasFile, const std::string& input) {
  if (!PasFile.empty()) return OfPascalFile(PasFile, "is the " + input + " file itself");
  return {RefusalKind::kOutputIsPicture,
          "The standard output is the " + input + " file itself: input file is output file.",
          "standard output",
          "input file is output file",
          kExitFailed,
          false};
}

Refusal Refusal::OfPaletteFile(const std::string& name, const std::string& reason) {
  return {RefusalKind::kPaletteFile,
          "The palette file " + NameInText(name) + " " + reason + ".",
          QuotedName(name),
          reason,
          kExitFailed,
          false};
}

Refusal Refusal::OfStandardInput(const std::string& reason) {
  return {RefusalKind::kStandardInput,
          "The standard input " + reason + ".",
          "-",
          reason,
          kExitFailed,
          false};
}

// No dialogue line is needed: Report sends this kind to the standard error whether the run is
// quiet or not.
Refusal Refusal::OfAnswersMissing(const std::string& reason) {
  return {RefusalKind::kAnswersMissing, "", "", reason, kExitFailed, false};
}

Refusal Refusal::OfConsole(const std::string& reason) {
  return {RefusalKind::kConsole, "", "", reason, kExitFailed, false};
}

// Worded like OfPascalFile, but with exit code 1 instead of 2, so a calling script can tell an
// output that differs from a file that failed.
Refusal Refusal::OfCheck(const std::string& PasFile, const std::string& reason) {
  return {RefusalKind::kCheck, "The Pascal file " + NameInText(PasFile) + " " + reason + ".",
          QuotedName(PasFile), reason,
          kExitRefused,        false};
}

Refusal Refusal::OfDependencyFile(const std::string& name, const std::string& reason) {
  return {RefusalKind::kDependencyFile,
          "The dependency file " + NameInText(name) + " " + reason + ".",
          QuotedName(name),
          reason,
          kExitFailed,
          false};
}

Refusal Refusal::OfPreview(const std::string& name, const std::string& reason) {
  return {RefusalKind::kPreview, "The preview picture " + NameInText(name) + " " + reason + ".",
          QuotedName(name),      reason,
          kExitFailed,           false};
}

// Call this before the latch is cleared, as Report does when it writes to the console. The text is
// copied into the result, which no longer depends on the latch. An action other than kCreate is
// told as a failed write.
Refusal OutputFailure(const std::string& PasFile) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  return Refusal::OfOutput(
      PasFile, std::string(failure.action == platform::IoAction::kCreate ? "cannot be created: "
                                                                         : "cannot be written: ") +
                   platform::IoReasonText(failure.error));
}

Refusal ConsoleFailure(const Tool& tool) {
  const platform::IoFailure& failure = platform::IoLatchFailure();
  // An action that is neither an open nor a write is told as a read.
  const char* verb = failure.action == platform::IoAction::kOpen    ? "opened"
                     : failure.action == platform::IoAction::kWrite ? "written"
                                                                    : "read";
  std::string reason = std::string("the console (the controlling terminal) cannot be ") + verb +
                       ": " + platform::IoReasonText(failure.error);
  // No terminal at all: a run can do without one when every answer is an option.
  if (failure.action == platform::IoAction::kOpen) {
    // The tool's name makes the hint one that can be typed as it stands, as in "see 'prog
    // --help'".
    reason.append("; give every answer as an option to run without one (see '")
        .append(tool.name)
        .append(" --help')");
  }
  // This reason brings its own full stop, since it can run to a whole sentence with the hint and
  // Report adds only a line break.
  return Refusal::OfConsole(reason + ".");
}

Refusal Refusal::OfPickCancelled(const std::string& PcxFile) {
  const std::string reason = "no rectangle picked: the pick was cancelled";
  // The one refusal here with kExitCancelled (3), so a caller can tell a person's cancel from a
  // failure. The same text serves as the reason and, through Sentence, as the dialogue's line.
  return {RefusalKind::kPick, Sentence(reason), QuotedName(PcxFile), reason, kExitCancelled, false};
}

Refusal Refusal::OfPickNoDisplay() {
  const std::string reason =
      "--pick has no window or terminal to show the picture on (no display server reachable, and "
      "no colour terminal with a person at it)";
  // Line and file are both empty: Report tells this kind on the standard error in either mode, and
  // the reason concerns the display, not a file.
  return {RefusalKind::kNoDisplay, "", "", reason, kExitFailed, false};
}

}  // namespace converters
