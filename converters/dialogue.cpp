#include "converters/dialogue.h"

#include <optional>

#include "converters/checks.h"
#include "converters/diagnostics.h"
#include "converters/frontend.h"
#include "converters/picture_formats.h"
#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "vgaunit/vgaunit.h"

namespace converters {

namespace console = platform::console;

namespace {

// Writes the prompt and reads one whole line into `answer`; a console that cannot be read ends
// the run (exit code 2).
void AskText(std::string_view prompt, std::string& answer) {
  console::Write(prompt);
  if (!console::ReadLine(answer)) EndWithConsoleFailure(front.tool->name);
}

// One text answer: a given one is checked and a refusal ends the run; an asked one is asked again
// after the refusal's line until it is accepted. `check` gives the answer's refusal, if any.
template <typename Check>
void AnswerText(const Given& given, const char* prompt, std::string& answer, Check check) {
  if (given.set) {
    answer = given.value;
    if (const std::optional<Refusal> r = check(answer)) End(*r);
    return;
  }
  for (;;) {
    AskText(prompt, answer);
    const std::optional<Refusal> r = check(answer);
    if (!r) return;
    console::WriteLn(r->line);
  }
}

// `beyond`: why a number above `hi` cannot be taken when the picture is larger than the screen
// there ("" when it is not).
void AskCoordinate(const char* prompt, const char* what, const std::string& beyond, int16_t& answer,
                   int64_t lo, int64_t hi) {
  for (;;) {
    console::Write(prompt);
    int32_t value = 0;
    switch (console::ReadNumber(value)) {
      case console::NumberRead::Ok: {
        const std::optional<Refusal> r = CheckNumber(what, value, lo, hi);
        if (!r) {
          answer = static_cast<int16_t>(value);
          return;
        }
        console::WriteLn(value > hi && !beyond.empty()
                             ? std::to_string(value) + " is refused: " + beyond + "."
                             : r->line);
        break;
      }
      case console::NumberRead::NotANumber:
        console::WriteLn("That is no number; please try again.");
        break;
      case console::NumberRead::OutOfRange:
        console::WriteLn("That number is out of range; please try again.");
        break;
      case console::NumberRead::Failed:
        EndWithConsoleFailure(front.tool->name);
    }
  }
}

}  // namespace

void WriteBanner() {
  if (front.quiet) return;
  console::ClrScr();
  console::WriteLn();
  console::TextColor(12);
  console::WriteLn(std::string(front.tool->Title) + " v1.0 " + std::string(srcgen::kMakersNotice) +
                   " - Only VGA Lowres 320x200!");
  console::TextColor(7);
  console::WriteLn();
}

void DialogueLine(std::string_view text) {
  if (!front.quiet) console::WriteLn(text);
}

Picture AnswerPicture(std::string& PcxFile) {
  Picture picture;
  AnswerText(front.given.PcxFile, "Pcx Filename...........: ", PcxFile,
             [&picture](const std::string& answer) {
               PictureCheck check = CheckPictureFile(*front.tool, answer);
               picture = check.picture;
               return check.refusal;
             });
  return picture;
}

void AnswerPascalFile(std::string& PasFile, const Picture& picture) {
  AnswerText(front.given.PasFile, "Pascal Filename........: ", PasFile,
             [&picture](const std::string& answer) {
               return CheckPascalFile(answer, picture, front.given.form, PictureSeen(front));
             });
}

void AnswerProcName(std::string& ProcName) {
  AnswerText(front.given.ProcName, front.tool->proc_prompt, ProcName,
             [](const std::string& answer) { return CheckProcName(answer, front.given.form); });
}

void AnswerRectangle(const Picture& picture, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
  const std::string across = BeyondTheScreen(picture, true);
  const std::string down = BeyondTheScreen(picture, false);
  AskCoordinate("X1 Coord (left)........: ", "X1", across, x1, 0, picture.W - 1);
  AskCoordinate("Y1 Coord (up)..........: ", "Y1", down, y1, 0, picture.H - 1);
  AskCoordinate("X2 Coord (right).......: ", "X2", across, x2, x1, picture.W - 1);
  AskCoordinate("Y2 Coord (down)........: ", "Y2", down, y2, y1, picture.H - 1);
}

void CopyRowsToScreen(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  auto& memory = platform::TheMachine().memory;
  const auto first = static_cast<uint8_t>(y1);
  const auto last = static_cast<uint8_t>(y2);
  if (first > last) return;
  const auto width = static_cast<uint32_t>(x2 - x1 + 1);
  for (uint8_t Teller1 = first;; ++Teller1) {
    const auto row = static_cast<uint16_t>(Teller1 * platform::kSurfaceWidth);
    memory.Copy(platform::kFrameBufferSegment, row, platform::kOffscreenSegment,
                static_cast<uint16_t>(row + x1), width);
    if (Teller1 == last) break;
  }
}

namespace {

// A break that came while the text was written (it also ends a write that waits, into a pipe or a
// FIFO that nobody reads): the file is abandoned, the picture goes at once, and the break takes
// effect with its "^C" on the console and exit code 255.
[[noreturn]] void EndByBreak(srcgen::Emitter& e) {
  e.T.Abandon();
  if (platform::TheMachine().mode != platform::kModeText) vgaunit::VideoMode(platform::kModeText);
  console::NoticeBreak();
  platform::EndRun(platform::kExitBreak);
}

}  // namespace

void FailOutput(srcgen::Emitter& e, const std::string& PasFile) {
  if (platform::BreakRequested()) EndByBreak(e);
  const Refusal r = OutputFailure(PasFile);
  e.T.Abandon();
  End(r);
}

void FinishConversion(srcgen::Emitter& e, const std::string& PasFile) {
  // A quiet run reads no keys, where a break is noticed otherwise: it is noticed here, before the
  // file takes its name.
  if (platform::BreakRequested()) EndByBreak(e);
  if (platform::IoLatched() || !e.T.Close()) FailOutput(e, PasFile);
  vgaunit::VideoMode(platform::kModeText);
  // Text held back for a terminal is written at this mode set; its failure sets the latch.
  if (platform::IoLatched()) FailOutput(e, PasFile);
  DialogueLine("Succesfully converted!");
  DialogueLine();
}

}  // namespace converters
