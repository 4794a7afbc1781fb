// One run of a converter, the same for both: the front end's start, the answers, the picture's
// load and its checks, the preview, the generated file. A Converter says what one converter adds
// to it; its run state is a Conversion with the converter's own fields beside.
//
//   main:          RunConverter(c, argc, argv)
//   RunConverter:  StartConversion(c); ParseArguments -> Request; Run run(tool, request);
//                  RunProgram: OpenFrontEnd(run), then RunConversion(c, run)
//   RunConversion: AnswerPicture -> Picture; AnswerPascalFile(Picture) -> OutputTarget;
//                  AnswerProcName;
//                  c.AnswerRest(Picture) -> the rectangle; LoadAnyPicture -> LoadReport;
//                  CheckLoad(Picture, LoadReport); c.CheckLoad(LoadReport); MapOntoPalette;
//                  CopyRowsToScreen where the preview can be seen (a dialogue, or --show);
//                  c.Pieces(pixels) -> the pieces' source; T.Create(OutputTarget),
//                  WriteSource(form, pieces),
//                  each piece made as it is written;
//                  FinishConversion
// Every refusal on the way goes to Report (report.h), which ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converters/checked.h"
#include "converters/frontend.h"
#include "converters/picture.h"
#include "converters/refusal.h"
#include "converters/tool.h"
#include "platform/run.h"
#include "srcgen/forms.h"
#include "srcgen/srcgen.h"
#include "vgaunit/vgaunit.h"

namespace converters {

// What every converter's run holds: the answers as typed, the rectangle the preview copies (for
// Brakto the one that holds every piece), the generated file's emitter.
struct Conversion {
  std::string PcxFile;   // the picture file's name, as typed
  std::string PasFile;   // the output file's name, as typed ("" the standard output)
  std::string ProcName;  // the generated procedure's name, as typed
  int16_t x1 = 0;        // left column, inclusive
  int16_t y1 = 0;        // top row, inclusive
  int16_t x2 = 0;        // right column, inclusive
  int16_t y2 = 0;        // bottom row, inclusive
  srcgen::Emitter emitter;
};

// The loaded picture's pixels, one colour index each, that the pieces are cut from.
struct Pixels {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;  // bytes from one row to the next
  const uint8_t* Row(int32_t y) const { return data + static_cast<size_t>(y) * stride; }
};

// What one converter adds to the run.
class Converter {
 public:
  constexpr Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  virtual const Tool& tool() const = 0;
  // The generated file's variant.
  virtual srcgen::Variant variant() const = 0;
  // The converter's run state, and a fresh one of it (an output file left open abandoned).
  virtual Conversion& state() const = 0;
  virtual void Start() const = 0;
  // On every way out of the run: a Pascal file still open is dropped, the target left as it was.
  virtual platform::RestoreFn OutputAbandoner() const = 0;
  // The pieces are made of the picture's pixels. When not, and nothing shows the picture (a quiet
  // run without --show), no line of it is decoded: only its palette is loaded.
  virtual bool NeedsPixels() const { return true; }
  // Whether the converter reads the colour table the load fills (by default it does). When not,
  // and nothing shows the picture, the table is not loaded.
  virtual bool NeedsColourTable(const Run& /*run*/) const { return true; }
  // The answers behind the three text answers, given or asked, before the picture is loaded: the
  // rectangle into x1..y2, and what the converter checks of it. By default the whole surface.
  virtual void AnswerRest(const Run& run, const Picture& picture) const;
  // What the converter refuses of a load beyond what every converter refuses.
  virtual std::optional<Refusal> CheckLoad(const Run& /*run*/,
                                           const vgaunit::LoadReport& /*load*/) const {
    return std::nullopt;
  }
  // The pieces in the order they are written, taken once the picture is loaded: checked whole
  // here, each one made from `pixels` only when a writer asks for it.
  virtual Checked<srcgen::PieceSource> Pieces(const Run& run, const Pixels& pixels) const = 0;
  // Once the file is written (not with --check): what else the converter writes, such as the
  // preview picture of --preview.
  virtual void AfterWrite(const Run& /*run*/, const Pixels& /*pixels*/) const {}
  // The file's text from its pieces: by default the form's, named after the procedure's name.
  virtual void Write(const Run& run, srcgen::Emitter& e, const srcgen::PieceSource& pieces) const;
  // -v: what the line of the piece written `index`th tells behind its size, such as where a
  // trimmed piece stands in its cell ("+3+4"); by default nothing.
  virtual std::string PlaceOf(size_t /*index*/) const { return {}; }

 protected:
  ~Converter() = default;
};

// A file beside the output written whole (a temporary file renamed over the name once complete,
// as the output is): empty when written, else why not ("cannot be created: ...").
std::optional<std::string> WriteWholeFile(const std::string& name, std::string_view text);

// A fresh run of `c`: its state (an output file left open abandoned) and the picture library.
void StartConversion(const Converter& c);

// The whole program: a fresh run, the command line, then the run through platform::RunProgram.
// Returns the exit code.
int RunConverter(const Converter& c, int argc, char** argv);

// The run of the started converter once the front end is up: answers (given or asked), picture,
// preview, file.
void RunConversion(const Converter& c, Run& run);

}  // namespace converters
