#include "converters/conversion.h"

#include "converters/checks.h"
#include "converters/dialogue.h"
#include "converters/options.h"
#include "converters/report.h"
#include "converters/source.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace converters {

namespace {

// The off-screen surface, where the picture was loaded.
Pixels SurfacePixels() {
  return {platform::TheMachine().memory.Segment(platform::kOffscreenSegment),
          static_cast<int32_t>(platform::kSurfaceWidth),
          static_cast<int32_t>(platform::kSurfaceHeight), platform::kSurfaceWidth};
}

// The generated file: created once the picture is shown, then every piece in the form asked for.
void WriteFile(const Converter& c, const Run& run, Conversion& s, const Pixels& pixels) {
  srcgen::Emitter& e = s.emitter;
  const Checked<std::vector<srcgen::Piece>> pieces = c.Pieces(run, pixels);
  if (pieces.refused()) Report(run, pieces.refusal());
  if (!e.T.Create(s.PasFile)) FailOutput(run, e, s.PasFile);
  srcgen::WriteSource(e, run.request.form, c.variant(), s.PcxFile, pieces.value());
  FinishConversion(run, e, s.PasFile);
}

}  // namespace

void Converter::AnswerRest(const Run& /*run*/, const Picture& /*picture*/) const {
  Conversion& s = state();
  s.x1 = 0;
  s.y1 = 0;
  s.x2 = static_cast<int16_t>(platform::kSurfaceWidth - 1);
  s.y2 = static_cast<int16_t>(platform::kSurfaceHeight - 1);
}

void StartConversion(const Converter& c) {
  c.Start();
  vgaunit::StartRun();
}

int RunConverter(const Converter& c, int argc, char** argv) {
  StartConversion(c);
  ParsedArguments parsed = ParseArguments(c.tool(), argc, argv);
  if (parsed.exit_code) return *parsed.exit_code;
  Run run(c.tool(), std::move(parsed.given));
  return platform::RunProgram(c.tool().name, [&c, &run] {
    if (const std::optional<Refusal> r = OpenFrontEnd(run)) Report(run, *r);
    RunConversion(c, run);
  });
}

void RunConversion(const Converter& c, Run& run) {
  Conversion& s = c.state();
  platform::AtRunEnd(c.OutputAbandoner(), nullptr);

  WriteBanner(run);

  const Picture picture = AnswerPicture(run, s.PcxFile);
  AnswerPascalFile(run, s.PasFile, picture);
  if (NameNeeded(run.request)) AnswerProcName(run, s.ProcName);
  c.AnswerRest(run, picture);

  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  vgaunit::VideoMode(vgaunit::Mcga);
  // A quiet run without --show has no display: nobody sees the picture or its preview.
  const bool seen = PictureSeen(run);
  // Onto a palette, the pixels of the rectangle that holds every piece must be its colours.
  std::vector<pictures::Region> checked;
  if (run.tool.rectangle) checked.push_back({s.x1, s.y1, s.x2, s.y2});
  const Checked<vgaunit::LoadReport> load =
      LoadAnyPicture(run.request, run.source, s.PcxFile, picture, checked,
                     /*lines=*/seen || c.NeedsPixels());
  if (load.refused()) Report(run, load.refusal());
  platform::ClearIoLatch();  // what failed on the picture is the report's
  if (auto r = CheckLoad(run.tool, run.request, s.PcxFile, picture, load.value())) Report(run, *r);
  if (auto r = c.CheckLoad(run, load.value())) Report(run, *r);
  if (auto r = MapOntoPalette(run.request, run.source, s.PcxFile, picture, checked)) {
    Report(run, *r);
  }

  if (seen) CopyRowsToScreen(s.x1, s.y1, s.x2, s.y2);
  WriteFile(c, run, s, SurfacePixels());
}

}  // namespace converters
