// The checks on the answers, made as they are given: the picture file, the Pascal file, the
// procedure's name and the rectangle's numbers. A check gives back what it learnt, or a refusal
// that names the answer and the reason, for the dialogue's one line and for the standard error's
// "prog: file: reason"; no refusal is an empty optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converters/frontend.h"
#include "pictures/pictures.h"
#include "vgaunit/vgaunit.h"

namespace converters {

constexpr int kExitConverted = 0;
constexpr int kExitRefused = 1;  // a rectangle that cannot be converted
constexpr int kExitFailed = 2;   // a file or the console failed, or a usage error

// Why an answer, a file or a load is refused, and how the run ends when it ends with it.
struct Refusal {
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
  // A rectangle too large for the generated file (exit code 1); a quiet run's message only.
  static Refusal OfSize(const std::string& PcxFile, const std::string& reason);
  // No picture named at all (exit code 2).
  static Refusal OfNoPictureName();
  // The standard output is the picture itself, as `cat` says it (exit code 2).
  static Refusal OfOutputIsPicture();
  // "The palette file "name" <reason>." (exit code 2).
  static Refusal OfPaletteFile(const std::string& name, const std::string& reason);
  // The picture read from the standard input, refused as `reason` says (exit code 2).
  static Refusal OfStandardInput(const std::string& reason);
};

// What the picture check learnt of an accepted picture: its width and height cut to 320 x 200,
// and the look itself (the file's identity, size and header), against which the Pascal file and
// the load are checked.
struct Picture {
  int16_t W = 0;
  int16_t H = 0;
  vgaunit::PictureProbe probe;
  // A picture of another format than the 256-colour PCX (a PNG, a PCX of another layout), which
  // the pictures library reads: what its look found. The size is the picture's own, uncut.
  bool other = false;
  pictures::Layout layout;
  int32_t width = 0;
  int32_t height = 0;
};

struct PictureCheck {
  std::optional<Refusal> refusal;  // empty: accepted
  Picture picture;                 // what it learnt, when accepted
};

// The picture: opened (only a regular file, so nothing blocks), its header a PCX header of a
// 256-colour picture (8 bits per pixel, 1 plane); for the tool that needs it, a palette trailer;
// for the tool that cuts a rectangle, lines that hold its width.
PictureCheck CheckPictureFile(const Tool& tool, const std::string& PcxFile);

// What the load of an accepted picture found: the same refusals as its check, and a refusal when
// it is not the file the check looked at (another file, or the same file written since).
std::optional<Refusal> CheckLoad(const Tool& tool, const std::string& PcxFile,
                                 const Picture& checked, const vgaunit::LoadReport& load);

// The Pascal file ("" is the standard output): its folder there and writable, not a folder, not
// the picture file itself (same device and inode); in the bin form no terminal. With `try_folder`,
// a file to be made through a temporary file has one made and removed in its folder, so that what
// the folder refuses is said now, before the picture is shown; a run that shows nothing creates
// the file right after the load, where the same refusal ends it with the same line.
std::optional<Refusal> CheckPascalFile(const std::string& PasFile, const Picture& picture,
                                       srcgen::Form form, bool try_folder);

// The procedure's name: a Pascal identifier, and no reserved word of Turbo Pascal 7 (compared
// without case); for the C form a C identifier and no keyword of C or C++.
std::optional<Refusal> CheckProcName(const std::string& ProcName, srcgen::Form form);

// One corner number in the dialogue: `value` must lie in lo..hi.
std::optional<Refusal> CheckNumber(const char* what, int64_t value, int64_t lo, int64_t hi);

// The rectangle of the command line, against the picture's width and height: exit code 1 when
// it is empty or not inside the picture.
std::optional<Refusal> CheckRectangle(const std::string& PcxFile, const int64_t (&rect)[4],
                                      const Picture& picture);

}  // namespace converters
