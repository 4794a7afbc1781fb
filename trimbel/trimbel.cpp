#include "trimbel/trimbel.h"

#include "platform/console.h"
#include "platform/display.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "srcgen/diagnostics.h"
#include "srcgen/dialogue.h"
#include "vgaunit/vgaunit.h"

namespace trimbel {

TrimbelState state;

namespace {

namespace console = platform::console;
using platform::kOffscreenSegment;

// On every way out of the run: a Pascal file still open is dropped, the target left as it was.
void AbandonOutput() {
  state.emitter.T.Abandon();
}

// The 768 values as the colour table holds them, entry 0 to 255, red, green, blue.
void WriteData() {
  auto& s = state;
  auto& e = s.emitter;
  for (s.Teller1 = 0;; ++s.Teller1) {
    vgaunit::GetColor(s.Teller1, s.R, s.G, s.B);
    srcgen::WriteDb(e, s.R);
    srcgen::WriteDb(e, s.G);
    if (s.Teller1 == 255) e.LastOne = true;
    srcgen::WriteDb(e, s.B);
    if (s.Teller1 == 255) break;
  }
}

}  // namespace

void StartRun() {
  state.PcxFile.clear();
  state.PasFile.clear();
  state.ProcName.clear();
  state.x1 = state.y1 = state.x2 = state.y2 = 0;
  state.Teller1 = 0;
  state.R = state.G = state.B = 0;
  srcgen::ResetEmitter(state.emitter);
}

void Body() {
  if (!console::Open()) srcgen::EndWithConsoleFailure("trimbel");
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

  srcgen::WriteBanner("Trimbel");

  srcgen::AskText("trimbel", "Pcx Filename...........: ", s.PcxFile);
  srcgen::AskText("trimbel", "Pascal Filename........: ", s.PasFile);
  srcgen::AskText("trimbel", "Palette procedure......: ", s.ProcName);

  vgaunit::unit.ScreenAddr = kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  platform::ClearIoLatch();
  vgaunit::ShowPcx(s.PcxFile, true);
  const srcgen::PictureCheck picture = srcgen::CheckPicture(s.PcxFile);
  if (picture.outcome == srcgen::PictureOutcome::Failed) {
    srcgen::EndWithMessage(picture.message, srcgen::kExitFailed);
  }
  // Without a trailer the colour table would only hold what was loaded before: no palette to give.
  if (picture.outcome == srcgen::PictureOutcome::NoTrailer || !vgaunit::unit.PaletteFound) {
    srcgen::EndWithMessage(srcgen::PictureFileText(s.PcxFile) + " holds no 256-colour palette.",
                           srcgen::kExitFailed);
  }

  s.y1 = 0;
  s.y2 = 199;
  s.x1 = 0;
  s.x2 = 319;
  srcgen::CopyRowsToScreen(s.x1, s.y1, s.x2, s.y2, s.Teller1);

  if (!e.T.Create(s.PasFile)) srcgen::FailOutput(e, s.PasFile);
  srcgen::WritePaletteHeader(e, s.ProcName, s.PcxFile);
  srcgen::OpenBlock(e);
  WriteData();
  srcgen::WriteTrailer(e, s.ProcName);
  if (platform::IoLatched() || !e.T.Close()) srcgen::FailOutput(e, s.PasFile);

  vgaunit::VideoMode(3);
  console::WriteLn("Succesfully converted!");
  console::WriteLn();
}

}  // namespace trimbel
