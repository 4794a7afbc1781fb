#include "brakto/brakto.h"

#include "converters/checks.h"
#include "converters/diagnostics.h"
#include "converters/dialogue.h"
#include "converters/frontend.h"
#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "vgaunit/vgaunit.h"

namespace brakto {

BraktoState state;

namespace {

namespace console = platform::console;
using platform::kOffscreenSegment;
constexpr int kRowBytes = static_cast<int>(platform::kSurfaceWidth);  // a surface row

// On every way out of the run: a Pascal file still open is dropped, the target left as it was.
void AbandonOutput() {
  state.emitter.T.Abandon();
}

// One factor of the size: computed in 16 bits, then widened with its sign.
int32_t Extent(int16_t from, int16_t to) {
  return static_cast<int16_t>(static_cast<uint16_t>(to - from + 1));
}

[[noreturn]] void RefuseSize() {
  if (converters::front.quiet) {
    const std::string reason = "the rectangle is " + std::to_string(state.PicSize) +
                               " bytes; Pascal allows statements of at most 24000 bytes";
    converters::End({true, "", state.PcxFile, reason, converters::kExitRefused, false});
  }
  console::WriteLn("Your picture is larger than 24k. Pascal doesn't allow statements with sizes");
  console::WriteLn("bigger than 24k. You should split up your picture in several parts...");
  console::WriteLn();
  console::WriteLn("Sorry, but you can't continue here...");
  console::WriteLn();
  platform::EndRun(converters::kExitRefused);
}

// The rectangle's rows must have come from the picture's data, not from behind its end.
void CheckRowsLoaded() {
  const int16_t row = vgaunit::unit.Load.first_row_past_end;
  if (row < 0 || row > state.y2) return;
  converters::End(
      converters::RefusePicture(state.PcxFile, "ends early, at row " + std::to_string(row)));
}

// The rectangle's rows from the top, each from its left column, out of the off-screen surface.
void WriteData() {
  auto& s = state;
  auto& e = s.emitter;
  const uint8_t* surface = platform::TheMachine().memory.Segment(kOffscreenSegment);
  const auto first = static_cast<uint8_t>(s.y1);
  const auto last = static_cast<uint8_t>(s.y2);
  if (first > last) return;
  for (s.Teller1 = first;; ++s.Teller1) {
    for (s.Teller2 = s.x1; s.Teller2 <= s.x2; ++s.Teller2) {
      if (s.Teller1 == s.y2 && s.Teller2 == s.x2) e.LastOne = true;
      srcgen::WriteDb(e, surface[static_cast<uint16_t>(s.Teller1 * kRowBytes + s.Teller2)]);
    }
    if (s.Teller1 == last) break;
  }
}

}  // namespace

void StartRun() {
  state = BraktoState{};
  vgaunit::StartRun();
  converters::StartRun(converters::kBrakto);
}

void Body() {
  converters::OpenFrontEnd();
  Convert();
}

void Convert() {
  auto& s = state;
  auto& e = s.emitter;
  platform::AtRunEnd(AbandonOutput, nullptr);

  e.DbCount = 0;
  e.LastOne = false;

  converters::WriteBanner();

  converters::AnswerPicture(s.PcxFile);
  converters::AnswerPascalFile(s.PasFile);
  converters::AnswerProcName(s.ProcName);
  converters::DialogueLine();

  converters::AnswerRectangle(s.PcxFile, s.x1, s.y1, s.x2, s.y2);
  converters::DialogueLine();

  s.PicSize = Extent(s.x1, s.x2) * Extent(s.y1, s.y2);
  converters::DialogueLine("Picture size:..........: " + std::to_string(s.PicSize) + " bytes");
  converters::DialogueLine();
  if (s.PicSize > MaxSize) RefuseSize();

  vgaunit::unit.ScreenAddr = kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  platform::ClearIoLatch();
  vgaunit::ShowPcx(s.PcxFile, true);
  // A picture without a palette trailer is converted all the same: its pixels are right.
  const converters::Refusal loaded = converters::CheckLoad(s.PcxFile);
  if (loaded.refused) converters::End(loaded);
  CheckRowsLoaded();

  converters::CopyRowsToScreen(s.x1, s.y1, s.x2, s.y2, s.Teller1);

  if (!e.T.Create(s.PasFile)) converters::FailOutput(e, s.PasFile);
  srcgen::WritePictureHeader(e, s.ProcName, s.PcxFile, static_cast<int16_t>(Extent(s.x1, s.x2)),
                             static_cast<int16_t>(Extent(s.y1, s.y2)));
  srcgen::OpenBlock(e);
  WriteData();
  e.LastOne = false;
  srcgen::WriteTrailer(e, s.ProcName);
  converters::FinishConversion(e, s.PasFile);
}

}  // namespace brakto
