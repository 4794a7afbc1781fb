// Why an answer, a file or a load is refused, as a value: its kind, the dialogue's line, the
// standard error's "prog: file: reason", and the exit code a run that ends with it ends with.
// Checks give one back (an empty std::optional when all is well); report.h turns it into what the
// user sees. Nothing here ends a run.
#pragma once

#include <cstdint>
#include <string>

namespace converters {

constexpr int kExitConverted = 0;
constexpr int kExitRefused = 1;    // a rectangle that cannot be converted
constexpr int kExitFailed = 2;     // a file or the console failed, or a usage error
constexpr int kExitCancelled = 3;  // --pick: the person cancelled the pick (Esc)

// What was refused: what the report does with it depends on this, never on the text.
enum class RefusalKind : uint8_t {
  kPicture,          // the picture file
  kStandardInput,    // the picture read from the standard input
  kPaletteFile,      // the file of --palette
  kNoPictureName,    // no picture named at all
  kPascalFile,       // the output file named
  kOutput,           // the standard output
  kOutputIsPicture,  // the standard output is an input of the run: the picture, the palette
  kProcName,         // the procedure's name (a usage error)
  kNumber,           // a corner number typed in the dialogue
  kPieces,           // the rectangle or the pieces asked for
  kPieceNames,       // the pieces' names clash (a usage error)
  kSize,             // a piece too large for the asm form
  kAnswersMissing,   // answers missing with nobody at a terminal to ask
  kConsole,          // the console cannot be opened, read or written
  kCheck,            // --check: the output file does not hold what the run would write
  kDependencyFile,   // the dependency file of -MD cannot be written
  kPreview,          // the preview picture of --preview cannot be written
  kPick,             // --pick: the pick cancelled
  kNoDisplay,        // --pick: nothing to show the picture on, before anything is asked
};

// The kind in a few words, for a test's message or a log: "picture", "size", ...
const char* RefusalKindName(RefusalKind kind);

struct Refusal {
  RefusalKind kind = RefusalKind::kPicture;
  std::string line;        // the dialogue's line, a whole sentence
  std::string file;        // the standard error's "file" part ("" when there is none)
  std::string reason;      // the standard error's reason
  int code = kExitFailed;  // the exit code when it ends the run
  bool usage = false;      // a usage error: "Try 'prog --help'." follows

  // "The picture file "name" <reason>." (exit code 2).
  static Refusal OfPicture(const std::string& PcxFile, const std::string& reason);
  // "The Pascal file "name" <reason>." (exit code 2).
  static Refusal OfPascalFile(const std::string& PasFile, const std::string& reason);
  // The standard output, or the Pascal file, failed in the way `reason` says (exit code 2).
  static Refusal OfOutput(const std::string& PasFile, const std::string& reason);
  // A procedure name that is none, `why` saying what it must be (a usage error).
  static Refusal OfProcName(const std::string& ProcName, const std::string& why);
  // A corner number out of its range (exit code 1).
  static Refusal OfNumber(int64_t value, const std::string& reason);
  // The rectangle "X1,Y1,X2,Y2" given, refused: `why` says what it is (exit code 1).
  static Refusal OfRectangle(const std::string& PcxFile, const std::string& corners,
                             const std::string& why);
  // The pieces asked for cannot be cut as `reason` says (exit code 1).
  static Refusal OfPieces(const std::string& PcxFile, const std::string& reason);
  // The pieces' names clash as `reason` says (a usage error).
  static Refusal OfPieceNames(const std::string& PcxFile, const std::string& reason);
  // A rectangle too large for the generated file (exit code 1). The dialogue tells it in the
  // converter's own four lines; `reason` is the quiet run's.
  static Refusal OfSize(const std::string& PcxFile, const std::string& reason);
  // No picture named at all (exit code 2).
  static Refusal OfNoPictureName();
  // The output is one of the run's inputs, the "picture" or the "palette" file: for the standard
  // output as `cat` says it (exit code 2).
  static Refusal OfOutputIsInput(const std::string& PasFile, const std::string& input);
  // "The palette file "name" <reason>." (exit code 2).
  static Refusal OfPaletteFile(const std::string& name, const std::string& reason);
  // The picture read from the standard input, refused as `reason` says (exit code 2).
  static Refusal OfStandardInput(const std::string& reason);
  // Answers missing and no terminal to ask them at: `reason` names them (exit code 2).
  static Refusal OfAnswersMissing(const std::string& reason);
  // The console failed as `reason` says (exit code 2); always told on the standard error.
  static Refusal OfConsole(const std::string& reason);
  // --check: the output file lacks what the run would write, as `reason` says (exit code 1).
  static Refusal OfCheck(const std::string& PasFile, const std::string& reason);
  // The dependency file of -MD cannot be written, as `reason` says (exit code 2).
  static Refusal OfDependencyFile(const std::string& name, const std::string& reason);
  // The preview picture of --preview cannot be written, as `reason` says (exit code 2).
  static Refusal OfPreview(const std::string& name, const std::string& reason);
  // --pick ended without a rectangle: the person cancelled it (exit code 3).
  static Refusal OfPickCancelled(const std::string& PcxFile);
  // --pick with no window or terminal to show the picture on (exit code 2).
  static Refusal OfPickNoDisplay();
};

// What the I/O latch holds, as a refusal: the Pascal file (or the standard output) that could not
// be created or written; the console of `tool` that could not be opened, read or written.
Refusal OutputFailure(const std::string& PasFile);
struct Tool;
Refusal ConsoleFailure(const Tool& tool);

}  // namespace converters
