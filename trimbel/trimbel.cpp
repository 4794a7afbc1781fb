#include "trimbel/trimbel.h"

#include <vector>

#include "converters/diagnostics.h"
#include "converters/dialogue.h"
#include "converters/frontend.h"
#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/run.h"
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
std::vector<uint8_t> PaletteValues() {
  auto& s = state;
  std::vector<uint8_t> values;
  values.reserve(768);
  for (s.Teller1 = 0;; ++s.Teller1) {
    vgaunit::GetColor(s.Teller1, s.R, s.G, s.B);
    values.insert(values.end(), {s.R, s.G, s.B});
    if (s.Teller1 == 255) break;
  }
  return values;
}

}  // namespace

void StartRun() {
  state = TrimbelState{};
  vgaunit::StartRun();
  converters::StartRun(converters::kTrimbel);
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

  vgaunit::unit.ScreenAddr = kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  platform::ClearIoLatch();
  vgaunit::ShowPcx(s.PcxFile, true);
  const converters::Refusal loaded = converters::CheckLoad(s.PcxFile);
  if (loaded.refused) converters::End(loaded);
  // Without a trailer the colour table would only hold what was loaded before: no palette to give.
  if (!vgaunit::unit.PaletteFound) {
    converters::End(converters::RefusePicture(s.PcxFile, "holds no 256-colour palette"));
  }

  s.y1 = 0;
  s.y2 = 199;
  s.x1 = 0;
  s.x2 = 319;
  converters::CopyRowsToScreen(s.x1, s.y1, s.x2, s.y2, s.Teller1);

  if (!e.T.Create(s.PasFile)) converters::FailOutput(e, s.PasFile);
  const std::vector<srcgen::Piece> pieces = {{s.ProcName, 0, 0, PaletteValues()}};
  srcgen::WriteSource(e, converters::front.form, srcgen::Variant::kPalette, s.PcxFile, pieces);
  converters::FinishConversion(e, s.PasFile);
}

}  // namespace trimbel
