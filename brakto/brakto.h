// The picture converter: cuts a rectangle, or several pieces, out of a picture and writes them as
// a generated source file (the picture variant), each piece's pixels row after row.
//
// The run's state is the one object `state`, zero at the start; a run is converters'
// RunConverter (or StartConversion and RunConversion) with kConverter.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converters/checked.h"
#include "converters/conversion.h"
#include "converters/picture.h"
#include "converters/request.h"
#include "platform/colour.h"

namespace brakto {

constexpr int32_t MaxSize = 24000;  // the largest asm piece in bytes: Pascal's statement limit
// The most pixels one run writes, all its pieces together: 64 MiB, a sheet of 8192 x 8192 whole.
// It bounds the output (the text forms take at most 5 bytes a pixel and a little for each piece);
// the pieces are made one at a time as they are written, so memory does not grow with them.
constexpr int64_t kLargestOutput = int64_t{1} << 26;
// The most pieces one run writes: a 512 x 512 sheet cut into cells of one pixel.
constexpr int64_t kMostPieces = int64_t{1} << 18;

// One piece of the file before its values are read: its name and its rectangle (inclusive),
// and whether it is a grid cell (which --skip-blank may leave out). Trimmed to its drawing, the
// rectangle is the drawing's box, which stands at (dx, dy) within the rectangle or cell asked
// for; `blank` when that held nothing but the background (a cell --skip-blank leaves out).
struct Cut {
  std::string name;
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
  bool cell = false;
  int16_t dx = 0;
  int16_t dy = 0;
  bool blank = false;
};

// The answers and, as x1..y2, the rectangle that holds every piece (the preview's).
struct BraktoState : converters::Conversion {
  int64_t PicSize = 0;         // the pieces' size in bytes
  std::vector<Cut> cuts;       // the pieces in the order they are written
  std::vector<bool> left_out;  // for each cut: a grid cell of one colour left out (--skip-blank)
  // The colour table as the load left it, for the preview: the text mode set after the file is
  // written loads the mode's own colours.
  std::array<platform::Rgb6, 256> colours{};
  int key = -1;  // the transparent index: --key, or the picture's tRNS; -1: none
  std::vector<sprites::Entry> table;  // every piece cut, a cell left out as an empty entry
  // Trimmed: each piece written's place in its cell, "+X+Y" (-v); empty when not trimmed.
  std::vector<std::string> places;
};

extern BraktoState state;

// Refused beyond kMostPieces pieces or kLargestOutput bytes of pixels, naming the figure.
std::optional<converters::Refusal> BeyondTheLargestOutput(const std::string& PcxFile,
                                                          int64_t pieces, int64_t bytes);

// The values the pieces take as written, at most: as sprites of the kind asked, each in four
// alignments with --phases 4 (its width and 0 to 3 columns more). A mask writes the pixels and
// the mask; a run-length row at its longest is 2 values a pixel and 24 more (its planes' ends);
// a compiled sprite's store counts as six values, about what its text takes beside a value's.
int64_t WrittenValues(const converters::Request& request, const std::vector<Cut>& cuts);
// Refused when the pieces as written (WrittenValues) pass kLargestOutput, naming the figure.
std::optional<converters::Refusal> BeyondTheLargestOutputAsWritten(
    const converters::Request& request, const std::string& PcxFile, const std::vector<Cut>& cuts);

// The pieces the request asks for, each rectangle checked against the picture: a rectangle
// without a name of its own takes `ProcName`, with its number when it is not the only piece; a
// grid gives its whole cells row by row, numbered from 1.
converters::Checked<std::vector<Cut>> CutsFromRequest(const converters::Request& request,
                                                      const std::string& PcxFile,
                                                      const std::string& ProcName,
                                                      const converters::Picture& picture);

// Each piece trimmed to the box of its drawing (--trim, -r auto): the pixels that differ from the
// background, the key when there is one (`key` >= 0), else the piece's own top-left pixel. A
// piece of nothing but the background is refused, a grid cell with --skip-blank marked blank.
converters::Checked<std::vector<Cut>> TrimCuts(const converters::Request& request,
                                               const std::string& PcxFile,
                                               const std::vector<Cut>& cuts,
                                               const converters::Pixels& pixels, int key);

// Each piece within the form's limit: with --split one too large for the asm form becomes strips
// of whole rows named after it with their number from 1; else it is refused.
converters::Checked<std::vector<Cut>> ApplySizeLimit(const converters::Request& request,
                                                     const std::string& PcxFile,
                                                     const std::vector<Cut>& given);

// Every name a piece defines is a name the form takes, and no two pieces define one name (Pascal
// compares names without case, C with it), the table of several pieces named after `ProcName`
// among them (none when it is empty). Linear in the number of names.
std::optional<converters::Refusal> CheckNames(const converters::Request& request,
                                              const std::string& PcxFile,
                                              const std::string& ProcName,
                                              const std::vector<Cut>& cuts);

// The transparent index the sprites are written with: --key, else an indexed PNG's tRNS; within
// the palette the pixels index. A sprite without one, or compiled into raw bytes, is refused.
converters::Checked<int> KeyFromRequest(const converters::Request& request,
                                        const std::string& PcxFile,
                                        const converters::Picture& picture, int palette_count);

// What the picture converter adds to a converter's run: the pieces and their size limit, the rows
// it needs of the load, the pieces' pixels.
class Converter final : public converters::Converter {
 public:
  constexpr Converter() = default;
  const converters::Tool& tool() const override { return converters::kBrakto; }
  srcgen::Variant variant() const override { return srcgen::Variant::kPicture; }
  converters::Conversion& state() const override { return brakto::state; }
  void Start() const override;
  platform::RestoreFn OutputAbandoner() const override;
  void AnswerRest(const converters::Run& run, const converters::Picture& picture) const override;
  std::optional<converters::Refusal> CheckLoad(const converters::Run& run,
                                               const vgaunit::LoadReport& load) const override;
  converters::Checked<srcgen::PieceSource> Pieces(const converters::Run& run,
                                                  const converters::Pixels& pixels) const override;
  // The pieces are the picture's indices: only --preview draws them in the colour table's colours.
  bool NeedsColourTable(const converters::Run& run) const override {
    return !run.request.preview.empty();
  }
  // --preview FILE: the picture as a PNG, the pieces in their colours, each outlined in green, a
  // cell left out outlined in red and tinted, every other pixel darkened to a quarter.
  void AfterWrite(const converters::Run& run, const converters::Pixels& pixels) const override;
  void Write(const converters::Run& run, srcgen::Emitter& e,
             const srcgen::PieceSource& pieces) const override;
  std::string PlaceOf(size_t index) const override;
};

extern const Converter kConverter;

}  // namespace brakto
