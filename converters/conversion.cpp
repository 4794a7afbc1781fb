#include "converters/conversion.h"

#include <algorithm>

#include "converters/checks.h"
#include "converters/dialogue.h"
#include "converters/options.h"
#include "converters/report.h"
#include "converters/source.h"
#include "platform/binary_file.h"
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

// The picture at its own size.
Pixels ImagePixels(const pictures::Image& image) {
  return {image.indices.data(), image.width, image.rows_decoded, static_cast<size_t>(image.width)};
}

// The preview of the rectangle that holds every piece, as far as it lies on the screen: a sheet
// larger than the screen shows its top-left 320 x 200.
void Preview(const Conversion& s) {
  const int16_t right = std::min<int16_t>(s.x2, platform::kSurfaceWidth - 1);
  const int16_t bottom = std::min<int16_t>(s.y2, platform::kSurfaceHeight - 1);
  if (s.x1 > right || s.y1 > bottom) return;
  CopyRowsToScreen(s.x1, s.y1, right, bottom);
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

  // A converter that writes only the palette reads a 256-colour PCX's header and trailer alone.
  vgaunit::unit.BlockFile.SetReadAhead(c.NeedsPixels() ? platform::BinaryFile::kReadAheadSize
                                                       : static_cast<size_t>(vgaunit::kHeaderSize));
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
  if (seen || c.NeedsPixels()) {
    vgaunit::unit.BlockFile.SetReadAhead(platform::BinaryFile::kReadAheadSize);
  }
  const Checked<LoadedPicture> load =
      LoadAnyPicture(run.request, run.source, s.PcxFile, picture, checked,
                     /*lines=*/seen || c.NeedsPixels());
  if (load.refused()) Report(run, load.refusal());
  const LoadedPicture& loaded = load.value();
  platform::ClearIoLatch();  // what failed on the picture is the report's
  if (auto r = CheckLoad(run.tool, run.request, s.PcxFile, picture, loaded.report)) {
    Report(run, *r);
  }
  if (auto r = c.CheckLoad(run, loaded.report)) Report(run, *r);
  if (auto r = MapOntoPalette(run.request, run.source, s.PcxFile, picture, loaded, checked)) {
    Report(run, *r);
  }

  if (seen) Preview(s);
  WriteFile(c, run, s, loaded.image != nullptr ? ImagePixels(*loaded.image) : SurfacePixels());
}

}  // namespace converters
