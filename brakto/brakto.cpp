#include "brakto/brakto.h"

#include "platform/console.h"
#include "platform/display.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "srcgen/diagnostics.h"
#include "srcgen/dialogue.h"
#include "vgaunit/vgaunit.h"

namespace brakto {

BraktoState state;

namespace {

namespace console = platform::console;
using platform::kOffscreenSegment;

constexpr int16_t kLastColumn = 319;
constexpr int16_t kLastRow = 199;

// On every way out of the run: a Pascal file still open is dropped, the target left as it was.
void AbandonOutput() {
  state.emitter.T.Abandon();
}

// An answer that is no number is refused and the question asked again.
void AskNumber(const char* prompt, int16_t& answer) {
  for (;;) {
    console::Write(prompt);
    switch (console::ReadNumber(answer)) {
      case console::NumberRead::Ok:
        return;
      case console::NumberRead::NotANumber:
        console::WriteLn("That is no number; please try again.");
        break;
      case console::NumberRead::Failed:
        srcgen::EndWithConsoleFailure("brakto");
    }
  }
}

// One factor of the size: computed in 16 bits, then widened with its sign.
int32_t Extent(int16_t from, int16_t to) {
  return static_cast<int16_t>(static_cast<uint16_t>(to - from + 1));
}

[[noreturn]] void RefuseSize() {
  console::WriteLn("Your picture is larger than 24k. Pascal doesn't allow statements with sizes");
  console::WriteLn("bigger than 24k. You should split up your picture in several parts...");
  console::WriteLn();
  console::WriteLn("Sorry, but you can't continue here...");
  console::WriteLn();
  platform::EndRun(srcgen::kExitRefused);
}

// A rectangle that holds no pixel, or reaches outside the picture, gives no valid file.
void CheckRectangle() {
  const auto& s = state;
  const std::string corners = "(" + std::to_string(s.x1) + ", " + std::to_string(s.y1) + ")-(" +
                              std::to_string(s.x2) + ", " + std::to_string(s.y2) + ")";
  if (s.x2 < s.x1 || s.y2 < s.y1) {
    console::WriteLn("The rectangle " + corners + " is empty: X2 must not be less than X1,");
    console::WriteLn("nor Y2 less than Y1.");
  } else if (s.x1 < 0 || s.x2 > kLastColumn || s.y1 < 0 || s.y2 > kLastRow) {
    console::WriteLn("The rectangle " + corners + " is not inside the picture: columns run");
    console::WriteLn("from 0 to 319, rows from 0 to 199.");
  } else {
    return;
  }
  console::WriteLn();
  platform::EndRun(srcgen::kExitRefused);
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
      srcgen::WriteDb(e, surface[static_cast<uint16_t>(s.Teller1 * 320 + s.Teller2)]);
    }
    if (s.Teller1 == last) break;
  }
}

}  // namespace

void StartRun() {
  state.PcxFile.clear();
  state.PasFile.clear();
  state.ProcName.clear();
  state.x1 = state.y1 = state.x2 = state.y2 = 0;
  state.PicSize = 0;
  state.Teller1 = 0;
  state.Teller2 = 0;
  srcgen::ResetEmitter(state.emitter);
}

void Body() {
  if (!console::Open()) srcgen::EndWithConsoleFailure("brakto");
#ifndef VGAPAS_NO_DISPLAY
  platform::AttachDisplay();
#endif
  Convert();
}

void Convert() {
  auto& s = state;
  auto& e = s.emitter;
  platform::AtRunEnd(AbandonOutput, nullptr);

  e.DbCount = 0;
  e.LastOne = false;

  srcgen::WriteBanner("Brakto");

  srcgen::AskText("brakto", "Pcx Filename...........: ", s.PcxFile);
  srcgen::AskText("brakto", "Pascal Filename........: ", s.PasFile);
  srcgen::AskText("brakto", "Picture procedure......: ", s.ProcName);
  console::WriteLn();

  AskNumber("X1 Coord (left)........: ", s.x1);
  AskNumber("Y1 Coord (up)..........: ", s.y1);
  AskNumber("X2 Coord (right).......: ", s.x2);
  AskNumber("Y2 Coord (down)........: ", s.y2);
  console::WriteLn();

  s.PicSize = Extent(s.x1, s.x2) * Extent(s.y1, s.y2);
  console::WriteLn("Picture size:..........: " + std::to_string(s.PicSize) + " bytes");
  console::WriteLn();
  if (s.PicSize > MaxSize) RefuseSize();
  CheckRectangle();

  vgaunit::unit.ScreenAddr = kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  platform::ClearIoLatch();
  vgaunit::ShowPcx(s.PcxFile, true);
  // A picture without a palette trailer is converted all the same: its pixels are right.
  const srcgen::PictureCheck picture = srcgen::CheckPicture(s.PcxFile);
  if (picture.outcome == srcgen::PictureOutcome::Failed) {
    srcgen::EndWithMessage(picture.message, srcgen::kExitFailed);
  }

  srcgen::CopyRowsToScreen(s.x1, s.y1, s.x2, s.y2, s.Teller1);

  if (!e.T.Create(s.PasFile)) srcgen::FailOutput(e, s.PasFile);
  srcgen::WritePictureHeader(e, s.ProcName, s.PcxFile, static_cast<int16_t>(Extent(s.x1, s.x2)),
                             static_cast<int16_t>(Extent(s.y1, s.y2)));
  srcgen::OpenBlock(e);
  WriteData();
  e.LastOne = false;
  srcgen::WriteTrailer(e, s.ProcName);
  if (platform::IoLatched() || !e.T.Close()) srcgen::FailOutput(e, s.PasFile);

  vgaunit::VideoMode(3);
  console::WriteLn("Succesfully converted!");
  console::WriteLn();
}

}  // namespace brakto
