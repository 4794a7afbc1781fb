#include "converters/conversion.h"

#include "converters/diagnostics.h"
#include "converters/dialogue.h"
#include "converters/options.h"
#include "converters/picture_formats.h"
#include "platform/iolatch.h"
#include "platform/memory.h"
#include "platform/run.h"

namespace converters {

namespace {

// On every way out of the run: a Pascal file still open is dropped, the target left as it was.
void AbandonOutput() {
  if (front.converter != nullptr) front.converter->state->emitter.T.Abandon();
}

// The generated file: created once the picture is shown, then every piece in the form asked for.
void WriteFile(const Converter& c, Conversion& s) {
  srcgen::Emitter& e = s.emitter;
  const std::vector<srcgen::Piece> pieces = c.pieces(s);
  if (!e.T.Create(s.PasFile)) FailOutput(e, s.PasFile);
  srcgen::WriteSource(e, front.given.form, c.variant, s.PcxFile, pieces);
  FinishConversion(e, s.PasFile);
}

}  // namespace

void StartConversion(const Converter& c) {
  c.start();
  vgaunit::StartRun();
  StartRun(*c.tool);
  front.converter = &c;
}

int RunConverter(const Converter& c, int argc, char** argv) {
  StartConversion(c);
  ParsedArguments parsed = ParseArguments(*c.tool, argc, argv);
  if (parsed.exit_code) return *parsed.exit_code;
  front.given = std::move(parsed.given);
  return platform::RunProgram(c.tool->name, Body);
}

void Body() {
  OpenFrontEnd();
  Convert();
}

void Convert() {
  const Converter& c = *front.converter;
  Conversion& s = *c.state;
  platform::AtRunEnd(AbandonOutput, nullptr);

  WriteBanner();

  const Picture picture = AnswerPicture(s.PcxFile);
  AnswerPascalFile(s.PasFile, picture);
  if (NameNeeded(front.given)) AnswerProcName(s.ProcName);
  if (c.answer_rest != nullptr) {
    c.answer_rest(s, picture);
  } else {
    s.x1 = 0;
    s.y1 = 0;
    s.x2 = static_cast<int16_t>(platform::kSurfaceWidth - 1);
    s.y2 = static_cast<int16_t>(platform::kSurfaceHeight - 1);
  }

  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  // A quiet run without --show has no display: nobody sees the picture or its preview.
  const bool seen = PictureSeen(front);
  // Onto a palette, the pixels of the rectangle that holds every piece must be its colours.
  std::vector<pictures::Region> checked;
  if (c.tool->rectangle) checked.push_back({s.x1, s.y1, s.x2, s.y2});
  const vgaunit::LoadReport load =
      LoadAnyPicture(s.PcxFile, picture, checked, /*lines=*/seen || c.needs_pixels);
  platform::ClearIoLatch();  // what failed on the picture is the report's
  if (const std::optional<Refusal> r = CheckLoad(*c.tool, s.PcxFile, picture, load)) End(*r);
  if (c.check_load != nullptr) {
    if (const std::optional<Refusal> r = c.check_load(s, load)) End(*r);
  }
  MapOntoPalette(s.PcxFile, picture, checked);

  if (seen) CopyRowsToScreen(s.x1, s.y1, s.x2, s.y2);
  WriteFile(c, s);
}

}  // namespace converters
