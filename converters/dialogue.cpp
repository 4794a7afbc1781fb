#include "converters/dialogue.h"

#include <optional>
#include <utility>

#include "converters/checks.h"
#include "converters/report.h"
#include "converters/source.h"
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
void AskText(const Run& run, std::string_view prompt, std::string& answer) {
  console::Write(prompt);
  if (!console::ReadLine(answer)) Report(run, ConsoleFailure(run.tool));
}

// One text answer: a given one is checked and a refusal ends the run; an asked one is asked again
// after the refusal's line until it is accepted. `check` gives the answer's refusal, if any.
template <typename Check>
void AnswerText(const Run& run, const Given& given, const char* prompt, std::string& answer,
                Check check) {
  if (given.set) {
    answer = given.value;
    if (const std::optional<Refusal> r = check(answer)) Report(run, *r);
    return;
  }
  for (;;) {
    AskText(run, prompt, answer);
    const std::optional<Refusal> r = check(answer);
    if (!r) return;
    console::WriteLn(r->line);
  }
}

// One corner number, asked until it lies in lo..hi.
void AskCoordinate(const Run& run, const char* prompt, const char* what, int16_t& answer,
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
        console::WriteLn(r->line);
        break;
      }
      case console::NumberRead::NotANumber:
        console::WriteLn("That is no number; please try again.");
        break;
      case console::NumberRead::OutOfRange:
        console::WriteLn("That number is out of range; please try again.");
        break;
      case console::NumberRead::Failed:
        Report(run, ConsoleFailure(run.tool));
    }
  }
}

}  // namespace

void WriteBanner(const Run& run) {
  if (run.quiet) return;
  console::ClrScr();
  console::WriteLn();
  console::TextColor(12);
  console::WriteLn(std::string(run.tool.Title) + " v1.0 " + std::string(srcgen::kMakersNotice) +
                   " - Only VGA Lowres 320x200!");
  console::TextColor(7);
  console::WriteLn();
}

void DialogueLine(const Run& run, std::string_view text) {
  if (!run.quiet) console::WriteLn(text);
}

Picture AnswerPicture(Run& run, std::string& PcxFile) {
  Picture picture;
  AnswerText(
      run, run.request.PcxFile, "Pcx Filename...........: ", PcxFile,
      [&run, &picture](const std::string& answer) -> std::optional<Refusal> {
        if (const std::optional<Refusal> r = PrepareSource(run.request, run.source, answer)) {
          Report(run, *r);
        }
        if (!run.source.collisions.empty() && !run.source.collisions_told) {
          run.source.collisions_told = true;
          Warn(run, run.request.palette.value, CollisionText(run.source.collisions));
        }
        // The picture stays open in the picture library's file, which its load goes on from.
        const PictureCheck check =
            CheckPictureFile(run.tool, run.request, run.source, answer, vgaunit::unit.BlockFile);
        if (check.refused()) return check.refusal();
        picture = check.value();
        return std::nullopt;
      });
  return picture;
}

platform::OutputTarget AnswerPascalFile(const Run& run, std::string& PasFile,
                                        const Picture& picture) {
  platform::OutputTarget target;
  AnswerText(run, run.request.PasFile, "Pascal Filename........: ", PasFile,
             [&run, &picture, &target](const std::string& answer) -> std::optional<Refusal> {
               OutputCheck check = CheckPascalFile(answer, picture, run.request.form,
                                                   PictureSeen(run), run.request.flag_files);
               if (check.refused()) return check.refusal();
               target = std::move(check.value());
               return std::nullopt;
             });
  return target;
}

void AnswerProcName(const Run& run, std::string& ProcName) {
  AnswerText(run, run.request.ProcName, run.tool.proc_prompt, ProcName,
             [&run](const std::string& answer) { return CheckProcName(answer, run.request.form); });
}

void AnswerRectangle(const Run& run, const Picture& picture, int16_t& x1, int16_t& y1, int16_t& x2,
                     int16_t& y2) {
  const int64_t w = CutWidth(picture);
  const int64_t h = CutHeight(picture);
  AskCoordinate(run, "X1 Coord (left)........: ", "X1", x1, 0, w - 1);
  AskCoordinate(run, "Y1 Coord (up)..........: ", "Y1", y1, 0, h - 1);
  AskCoordinate(run, "X2 Coord (right).......: ", "X2", x2, x1, w - 1);
  AskCoordinate(run, "Y2 Coord (down)........: ", "Y2", y2, y1, h - 1);
}

void AnswerRectangleWith(const Run& run, const Picture& picture, const int64_t (&rect)[4],
                         int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
  const int64_t w = CutWidth(picture);
  const int64_t h = CutHeight(picture);
  struct Corner {
    const char* prompt;
    const char* what;
    int16_t& answer;
    int64_t value;
    const int16_t* lo;  // the corner before it, or null: 0
    int64_t hi;
  };
  const Corner corners[] = {{"X1 Coord (left)........: ", "X1", x1, rect[0], nullptr, w - 1},
                            {"Y1 Coord (up)..........: ", "Y1", y1, rect[1], nullptr, h - 1},
                            {"X2 Coord (right).......: ", "X2", x2, rect[2], &x1, w - 1},
                            {"Y2 Coord (down)........: ", "Y2", y2, rect[3], &y1, h - 1}};
  for (const Corner& c : corners) {
    if (!run.quiet) console::WriteLn(std::string(c.prompt) + std::to_string(c.value));
    const int64_t lo = c.lo != nullptr ? *c.lo : 0;
    if (const std::optional<Refusal> r = CheckNumber(c.what, c.value, lo, c.hi)) Report(run, *r);
    c.answer = static_cast<int16_t>(c.value);
  }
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

void FailOutput(const Run& run, srcgen::Emitter& e, const std::string& PasFile) {
  if (platform::BreakRequested()) EndByBreak(e);
  const Refusal r = OutputFailure(PasFile);
  e.T.Abandon();
  Report(run, r);
}

void FinishConversion(const Run& run, srcgen::Emitter& e, const std::string& PasFile) {
  // A quiet run reads no keys, where a break is noticed otherwise: it is noticed here, before the
  // file takes its name.
  if (platform::BreakRequested()) EndByBreak(e);
  if (platform::IoLatched() || !e.T.Close()) FailOutput(run, e, PasFile);
  vgaunit::VideoMode(platform::kModeText);
  // Text held back for a terminal is written at this mode set; its failure sets the latch.
  if (platform::IoLatched()) FailOutput(run, e, PasFile);
  DialogueLine(run, "Succesfully converted!");
  DialogueLine(run);
}

}  // namespace converters
