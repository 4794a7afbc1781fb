// The converters' answers: each taken from the request or asked in the dialogue, and checked as
// it is given. An asked answer that is refused gets one line naming it and the reason, and the
// same question again; a given one that is refused ends the run (report.h). Beside them, what the
// two converters share of the rest of the run: the banner, the preview copy, the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converters/checks.h"
#include "converters/frontend.h"
#include "platform/text_file.h"
#include "srcgen/srcgen.h"

namespace converters {

// In a dialogue: ClrScr (which leaves the person's terminal as it is), an empty line, the banner
// "<Title> v1.0 <notice> - Only VGA Lowres 320x200!" in colour 12, then colour 7 and an empty
// line. Quiet: nothing.
void WriteBanner(const Run& run);
// An empty line on the console in a dialogue; nothing in a quiet run.
void DialogueLine(const Run& run, std::string_view text = {});

// Each answer into its variable; the picture's gives back what its check learnt, which the
// answers after it are checked against, and the Pascal file's what its name stands for, which the
// file is created from.
Picture AnswerPicture(Run& run, std::string& PcxFile);
platform::OutputTarget AnswerPascalFile(const Run& run, std::string& PasFile,
                                        const Picture& picture);
void AnswerProcName(const Run& run, std::string& ProcName);
// X1, Y1, X2, Y2, asked: X1 in 0..W-1, Y1 in 0..H-1, X2 in X1..W-1, Y2 in Y1..H-1 with what can be
// cut of the picture, each asked again until it lies there.
void AnswerRectangle(const Run& run, const Picture& picture, int16_t& x1, int16_t& y1, int16_t& x2,
                     int16_t& y2);

// The same four answers from a rectangle picked on the picture (--pick), as if typed: each
// prompt with its number in a dialogue (nothing in a quiet run), each number checked as an asked
// one is; a refusal ends the run.
void AnswerRectangleWith(const Run& run, const Picture& picture, const int64_t (&rect)[4],
                         int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);

// The preview: a row counter runs over the low 8 bits of y1 up to those of y2; each pass copies
// x2 - x1 + 1 bytes from the off-screen surface at row * 320 + x1 to the visible screen at
// row * 320, offsets in 16 bits. A rectangle that is not inside the surface is never passed.
void CopyRowsToScreen(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The Pascal file failed: it is dropped (the target stays as it was) and the run ends with the
// reason and exit code 2.
[[noreturn]] void FailOutput(const Run& run, srcgen::Emitter& e, const std::string& PasFile);

// The end of a conversion: a break requested ends the run (255) with the file dropped; else the
// file closed (or the run ends with its failure), text mode back, and an output that failed at
// that mode set reported; then "Succesfully converted!" in a dialogue.
void FinishConversion(const Run& run, srcgen::Emitter& e, const std::string& PasFile);

}  // namespace converters
