/*
 * Holds the console dialogue and the preview copy that the converters share. A failed answer or
 * output file ends the run here, so callers have no result to check.
 */
#include "srcgen/dialogue.h"

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "srcgen/diagnostics.h"

namespace srcgen {

namespace console = platform::console;

void WriteBanner(std::string_view Program) {
  console::ClrScr();
  console::WriteLn();
  console::TextColor(12);
  console::WriteLn(std::string(Program) + " v1.0 " + std::string(kMakersNotice) +
                   " - Only VGA Lowres 320x200!");
  console::TextColor(7);
  console::WriteLn();
}

void AskText(std::string_view program, std::string_view prompt, std::string& answer) {
  console::Write(prompt);
  if (!console::ReadLine(answer)) EndWithConsoleFailure(program);
}

void CopyRowsToScreen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t& Teller1) {
  auto& memory = platform::TheMachine().memory;
  const auto first = static_cast<uint8_t>(y1);
  const auto last = static_cast<uint8_t>(y2);
  // Nothing is copied and Teller1 keeps its value.
  if (first > last) return;
  const auto width = static_cast<uint32_t>(x2 - x1 + 1);
  // The end is tested after the copy because Teller1 has 8 bits: with last at 255, a "<= last"
  // condition would hold forever. Teller1 finishes equal to last.
  for (Teller1 = first;; ++Teller1) {
    const auto row = static_cast<uint16_t>(Teller1 * 320);
    memory.Copy(platform::kFrameBufferSegment, row, platform::kOffscreenSegment,
                static_cast<uint16_t>(row + x1), width);
    if (Teller1 == last) break;
  }
}

void FailOutput(Emitter& e, std::string_view PasFile) {
  // Worded first, while the latch still holds the failure.
  const std::string message = OutputFailureText(PasFile);
  e.T.Abandon();
  EndWithMessage(message, kExitFailed);
}

}  // namespace srcgen
