// The checks on the answers, made as they are given: the picture file, the Pascal file, the
// procedure's name and the rectangle's numbers. A refusal names the answer and the reason, for
// the dialogue's one line and for the standard error's "prog: file: reason".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converters/frontend.h"

namespace converters {

struct Refusal {
  bool refused = false;
  std::string line;    // the dialogue's line, a whole sentence
  std::string file;    // the standard error's "file" part ("" when there is none)
  std::string reason;  // the standard error's reason
  int code = 2;        // the exit code when it ends the run
  bool usage = false;  // a usage error: "Try 'prog --help'." follows
};

// The picture: opened (only a regular file, so nothing blocks), its header a PCX header of a
// 256-colour picture (8 bits per pixel, 1 plane); for the tool that needs it, a palette trailer;
// for the tool that cuts a rectangle, lines that hold its width. Accepted, front.W, front.H and
// the file's identity are set.
Refusal CheckPictureFile(const std::string& PcxFile);

// The Pascal file ("" is the standard output): its folder there and writable, not a folder, not
// the picture file itself (same device and inode).
Refusal CheckPascalFile(const std::string& PasFile);

// The procedure's name: a Pascal identifier, and no reserved word of Turbo Pascal 7 (compared
// without case).
Refusal CheckProcName(const std::string& ProcName);

// One corner number in the dialogue: `value` must lie in lo..hi.
Refusal CheckNumber(const char* what, int64_t value, int64_t lo, int64_t hi);

// The rectangle of the command line, against the picture's width and height: exit code 1 when
// it is empty or not inside the picture.
Refusal CheckRectangle(const std::string& PcxFile, const int64_t (&rect)[4]);

}  // namespace converters
