#include "brakto/brakto.h"

#include <algorithm>
#include <cctype>

#include "converters/checks.h"
#include "converters/diagnostics.h"
#include "converters/dialogue.h"
#include "converters/frontend.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/reset_in_place.h"
#include "platform/run.h"

namespace brakto {

BraktoState state;

namespace {

namespace console = platform::console;
using converters::front;
using converters::Refusal;
constexpr int kRowBytes = static_cast<int>(platform::kSurfaceWidth);  // a surface row

// One factor of the size: computed in 16 bits, then widened with its sign.
int32_t Extent(int16_t from, int16_t to) {
  return static_cast<int16_t>(static_cast<uint16_t>(to - from + 1));
}

// What to do about a piece too large for the asm form.
constexpr const char* kSizeHint =
    "; --split cuts it into strips of whole rows, and --format const, c or bin takes it whole";

[[noreturn]] void RefuseSize(const std::string& PcxFile, const std::string& what, int32_t size) {
  if (front.quiet) {
    converters::End(Refusal::OfSize(PcxFile, what + " is " + std::to_string(size) +
                                                 " bytes; Pascal allows statements of at most "
                                                 "24000 bytes" +
                                                 kSizeHint));
  }
  console::WriteLn("Your picture is larger than 24k. Pascal doesn't allow statements with sizes");
  console::WriteLn("bigger than 24k. You should split up your picture in several parts...");
  console::WriteLn();
  console::WriteLn("Sorry, but you can't continue here...");
  console::WriteLn();
  platform::EndRun(converters::kExitRefused);
}

int32_t SizeOf(const Cut& c) {
  return Extent(c.x1, c.x2) * Extent(c.y1, c.y2);
}

// The pieces the command line asks for, each rectangle checked against the picture: a rectangle
// without a name of its own takes the -n name, with its number when it is not the only piece; a
// grid gives its whole cells row by row, numbered from 1.
std::vector<Cut> CutsFromOptions(const BraktoState& s, const converters::Picture& picture) {
  std::vector<Cut> cuts;
  const auto& pieces = front.given.pieces;
  const bool alone = pieces.size() == 1 && !pieces.front().grid;
  for (const converters::PieceOption& p : pieces) {
    if (!p.grid) {
      if (auto r = converters::CheckRectangle(s.PcxFile, p.rect, picture)) converters::End(*r);
      std::string name = p.name;
      if (name.empty()) name = alone ? s.ProcName : s.ProcName + std::to_string(p.number);
      cuts.push_back({name, static_cast<int16_t>(p.rect[0]), static_cast<int16_t>(p.rect[1]),
                      static_cast<int16_t>(p.rect[2]), static_cast<int16_t>(p.rect[3]), false});
      continue;
    }
    const int64_t w = p.rect[0];
    const int64_t h = p.rect[1];
    const int64_t left = p.rect[2];
    const int64_t top = p.rect[3];
    const int64_t columns = w >= 1 && left < picture.W ? (picture.W - left) / w : 0;
    const int64_t rows = h >= 1 && top < picture.H ? (picture.H - top) / h : 0;
    if (columns < 1 || rows < 1) {
      const std::string grid = std::to_string(w) + "x" + std::to_string(h) + "+" +
                               std::to_string(left) + "+" + std::to_string(top);
      converters::End(Refusal::OfPieces(
          s.PcxFile, "the grid " + grid + " holds no whole cell of the picture (" +
                         std::to_string(picture.W) + " x " + std::to_string(picture.H) + ")"));
    }
    for (int64_t row = 0; row < rows; ++row) {
      for (int64_t column = 0; column < columns; ++column) {
        const auto x = static_cast<int16_t>(left + column * w);
        const auto y = static_cast<int16_t>(top + row * h);
        cuts.push_back({s.ProcName + std::to_string(row * columns + column + 1), x, y,
                        static_cast<int16_t>(x + w - 1), static_cast<int16_t>(y + h - 1), true});
      }
    }
  }
  return cuts;
}

// Each piece within the form's limit: with --split one too large for the asm form becomes strips
// of whole rows named after it with their number from 1; else it is refused.
std::vector<Cut> ApplySizeLimit(const std::string& PcxFile, const std::vector<Cut>& given) {
  const bool asm_form = front.given.form == srcgen::Form::kAsm;
  const bool split = front.given.split;
  std::vector<Cut> cuts;
  for (const Cut& c : given) {
    const int32_t size = SizeOf(c);
    if (size <= MaxSize || (!asm_form && !split)) {
      cuts.push_back(c);
      continue;
    }
    if (!split) {
      RefuseSize(
          PcxFile,
          given.size() == 1 && !c.cell ? std::string("the rectangle") : "the piece " + c.name,
          size);
    }
    const int32_t rows = MaxSize / Extent(c.x1, c.x2);
    int strip = 0;
    for (int32_t y = c.y1; y <= c.y2; y += rows) {
      const auto last = static_cast<int16_t>(std::min<int32_t>(y + rows - 1, c.y2));
      cuts.push_back(
          {c.name + std::to_string(++strip), c.x1, static_cast<int16_t>(y), c.x2, last, c.cell});
    }
  }
  return cuts;
}

// Every name a piece defines is a name the form takes, and no two pieces define one name (Pascal
// compares names without case, C with it).
void CheckNames(const std::string& PcxFile, const std::vector<Cut>& cuts) {
  const srcgen::Form form = front.given.form;
  std::vector<std::string> seen;
  for (const Cut& c : cuts) {
    if (auto r = converters::CheckProcName(c.name, form)) converters::End(*r);
    for (const std::string& name : srcgen::DefinedNames(form, srcgen::Variant::kPicture, c.name)) {
      std::string key = name;
      if (form != srcgen::Form::kC) {
        for (auto& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
        converters::End(Refusal::OfPieceNames(PcxFile, "two pieces define the name " + name));
      }
      seen.push_back(key);
    }
  }
}

void Start() {
  platform::ResetInPlace(state);
}

// The pieces, given or asked (one rectangle), then their size, each within its form's limit, and
// their names; x1..y2 become the rectangle that holds them all.
void AnswerRest(converters::Conversion& conversion, const converters::Picture& picture) {
  auto& s = static_cast<BraktoState&>(conversion);
  converters::DialogueLine();
  if (front.given.PiecesGiven()) {
    s.cuts = CutsFromOptions(s, picture);
  } else {
    converters::AnswerRectangle(picture, s.x1, s.y1, s.x2, s.y2);
    s.cuts.push_back({s.ProcName, s.x1, s.y1, s.x2, s.y2, false});
  }
  converters::DialogueLine();

  s.PicSize = 0;
  for (const Cut& c : s.cuts) s.PicSize += SizeOf(c);
  converters::DialogueLine("Picture size:..........: " + std::to_string(s.PicSize) + " bytes");
  converters::DialogueLine();
  s.cuts = ApplySizeLimit(s.PcxFile, s.cuts);
  CheckNames(s.PcxFile, s.cuts);

  s.x1 = s.cuts.front().x1;
  s.y1 = s.cuts.front().y1;
  s.x2 = s.cuts.front().x2;
  s.y2 = s.cuts.front().y2;
  for (const Cut& c : s.cuts) {
    s.x1 = std::min(s.x1, c.x1);
    s.y1 = std::min(s.y1, c.y1);
    s.x2 = std::max(s.x2, c.x2);
    s.y2 = std::max(s.y2, c.y2);
  }
}

// The pieces' rows must have come from the picture's data, not from behind its end. A picture
// without a palette trailer is converted all the same: its pixels are right.
std::optional<Refusal> CheckRowsLoaded(const converters::Conversion& s,
                                       const vgaunit::LoadReport& load) {
  const int16_t row = load.first_row_past_end;
  if (row < 0 || row > s.y2) return std::nullopt;
  return Refusal::OfPicture(s.PcxFile, "ends early, at row " + std::to_string(row));
}

// A piece's rows from the top, each from its left column, out of the off-screen surface.
std::vector<uint8_t> ValuesOf(const Cut& c) {
  const uint8_t* surface = platform::TheMachine().memory.Segment(platform::kOffscreenSegment);
  std::vector<uint8_t> values;
  values.reserve(static_cast<size_t>(SizeOf(c)));
  for (int y = c.y1; y <= c.y2; ++y) {
    const uint8_t* row = surface + y * kRowBytes;
    values.insert(values.end(), row + c.x1, row + c.x2 + 1);
  }
  return values;
}

bool OneColour(const std::vector<uint8_t>& values) {
  return std::all_of(values.begin(), values.end(), [&](uint8_t v) { return v == values[0]; });
}

// Every piece with its size and pixels; grid cells of one colour left out with --skip-blank.
std::vector<srcgen::Piece> Pieces(const converters::Conversion& conversion) {
  const auto& s = static_cast<const BraktoState&>(conversion);
  std::vector<srcgen::Piece> pieces;
  for (const Cut& c : s.cuts) {
    std::vector<uint8_t> values = ValuesOf(c);
    if (c.cell && front.given.skip_blank && OneColour(values)) continue;
    pieces.push_back({c.name, static_cast<int16_t>(Extent(c.x1, c.x2)),
                      static_cast<int16_t>(Extent(c.y1, c.y2)), std::move(values)});
  }
  if (pieces.empty()) {
    converters::End(
        Refusal::OfPieces(s.PcxFile, "every cell of the grid is of one colour: no piece is left"));
  }
  return pieces;
}

}  // namespace

const converters::Converter kConverter = {
    &converters::kBrakto,      &state, Start, AnswerRest, CheckRowsLoaded,
    srcgen::Variant::kPicture, Pieces};

}  // namespace brakto
