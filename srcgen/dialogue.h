// What the two converters share of their runs besides the generated file: the banner, a text
// answer, the preview copy from the off-screen surface to the screen, and dropping a Pascal file
// that failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "srcgen/srcgen.h"

namespace srcgen {

// Clears the console and writes an empty line, the banner "<Program> v1.0 <notice> - Only VGA
// Lowres 320x200!" in colour 12, then colour 7 and an empty line.
void WriteBanner(std::string_view Program);

// Writes the prompt and reads one whole line into `answer`; a console that cannot be read ends
// the run (exit code 2).
void AskText(std::string_view program, std::string_view prompt, std::string& answer);

// The preview: Teller1 runs over the low 8 bits of y1 up to those of y2; each pass copies
// x2 - x1 + 1 bytes from the off-screen surface at Teller1 * 320 + x1 to the visible screen at
// Teller1 * 320, offsets in 16 bits. A rectangle that is not inside the surface is never passed.
void CopyRowsToScreen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t& Teller1);

// The Pascal file failed: it is dropped (the target stays as it was) and the run ends with the
// reason and exit code 2.
[[noreturn]] void FailOutput(Emitter& e, std::string_view PasFile);

}  // namespace srcgen
