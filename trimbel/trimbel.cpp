#include "trimbel/trimbel.h"

#include <array>
#include <string>

#include "converters/refusal.h"
#include "converters/report.h"
#include "palettes/palettes.h"
#include "pictures/pictures.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/reset_in_place.h"
#include "platform/text_file.h"
#include "vgaunit/vgaunit.h"

namespace trimbel {

TrimbelState state;
const Converter kConverter;

namespace {

void AbandonOutput() {
  state.emitter.T.Abandon();
}

// The colour table's 768 values as read back, entry 0 to 255, red, green, blue.
std::vector<uint8_t> ColourTableValues() {
  std::vector<uint8_t> values;
  values.reserve(768);
  for (int Teller1 = 0; Teller1 < 256; ++Teller1) {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    vgaunit::GetColor(static_cast<uint8_t>(Teller1), R, G, B);
    values.insert(values.end(), {R, G, B});
  }
  return values;
}

palettes::Table TableOf(const std::vector<uint8_t>& values) {
  palettes::Table table;
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = {values[i * 3], values[i * 3 + 1], values[i * 3 + 2]};
  }
  return table;
}

std::vector<uint8_t> ValuesOf(const palettes::Table& table) {
  std::vector<uint8_t> values;
  values.reserve(768);
  for (const platform::Rgb6& c : table) values.insert(values.end(), {c.r, c.g, c.b});
  return values;
}

// The start of the next retrace: with a display, first the end of the one under way, so that each
// step is shown for a frame of its own (without one, each look at the port is a new retrace).
void NextRetrace() {
  using platform::Port;
  if (platform::TheMachine().display != nullptr) {
    while ((platform::PortIn(Port::InputStatus1) & platform::kRetraceBit) != 0) {
    }
  }
  vgaunit::WaitVbl();
}

// The fade played on the screen as a game plays it: each step's table loaded into the colour
// table at a retrace, one step a frame.
void PlayFade(const std::vector<palettes::Table>& steps, int entries) {
  using platform::Port;
  for (const palettes::Table& table : steps) {
    NextRetrace();
    platform::PortOut(Port::DacWriteIndex, 0);
    for (int i = 0; i < entries; ++i) {
      const platform::Rgb6 c = table[static_cast<size_t>(i)];
      platform::PortOut(Port::DacData, c.r);
      platform::PortOut(Port::DacData, c.g);
      platform::PortOut(Port::DacData, c.b);
    }
  }
}

// The tables of --fade, --shade or --remap, each a piece named the -n name and its number
// (--remap's one table the name alone). A palette of fewer than 256 `entries`: the fade's tables
// that many colours, and no index behind them chosen.
converters::Checked<std::vector<srcgen::Piece>> Tables(const converters::Run& run,
                                                       const palettes::Table& palette,
                                                       int entries) {
  const converters::Request& request = run.request;
  const std::string& name = trimbel::state.ProcName;
  std::vector<srcgen::Piece> pieces;
  palettes::Reserved reserved = request.reserved;
  for (int i = entries; i < 256; ++i) reserved.index[static_cast<size_t>(i)] = true;
  if (request.fade_steps > 0) {
    const std::vector<palettes::Table> steps =
        palettes::Fade(palette, request.fade_steps, request.fade_target);
    if (converters::PictureSeen(run)) PlayFade(steps, entries);
    for (size_t s = 0; s < steps.size(); ++s) {
      std::vector<uint8_t> values = ValuesOf(steps[s]);
      values.resize(static_cast<size_t>(entries) * 3);
      pieces.push_back(
          {name + std::to_string(s), 0, 0, std::move(values), entries < 256 ? entries : 0});
    }
  } else if (request.shade_levels > 0) {
    const auto levels = palettes::Shade(palette, request.shade_levels, reserved);
    for (size_t k = 0; k < levels.size(); ++k) {
      pieces.push_back({name + std::to_string(k), 0, 0, {levels[k].begin(), levels[k].end()}});
    }
  } else {
    const pictures::PaletteRead other = pictures::ReadPalette(request.remap.value);
    if (!other.refusal.empty()) {
      return converters::Refusal::OfPaletteFile(request.remap.value, other.refusal);
    }
    std::vector<platform::Rgb6> onto;
    onto.reserve(static_cast<size_t>(other.palette.count));
    for (int i = 0; i < other.palette.count; ++i) {
      onto.push_back(
          palettes::To6(other.palette.entries[static_cast<size_t>(i)], request.rounding));
    }
    const std::array<uint8_t, 256> table = palettes::Remap(palette, onto, request.reserved);
    if (palettes::Nearest(onto, {}, request.reserved) >= 0) {
      pieces.push_back({name, 0, 0, {table.begin(), table.end()}});
    } else {
      return converters::Refusal::OfPaletteFile(request.remap.value,
                                                "has no colour outside the indices reserved");
    }
  }
  return pieces;
}

}  // namespace

void Converter::Start() const {
  platform::ResetInPlace(trimbel::state);
}

platform::RestoreFn Converter::OutputAbandoner() const {
  return AbandonOutput;
}

void Converter::AnswerRest(const converters::Run& run, const converters::Picture& picture) const {
  converters::Converter::AnswerRest(run, picture);
  // The palette of --remap is read after the file is created: the file written must not be it.
  if (run.request.remap.set) {
    const auto written = platform::TextFile::TargetIdentity(trimbel::state.PasFile);
    const auto other = platform::TextFile::TargetIdentity(run.request.remap.value);
    if (written && other && *written == *other) {
      converters::Report(run, converters::Refusal::OfPascalFile(trimbel::state.PasFile,
                                                                "is the palette file of --remap"));
    }
  }
  // A palette file's colours as they stand, unless padded, and so a picture's own palette of fewer
  // than 256 entries; onto --palette, that palette's colour table as for any picture.
  if (run.request.pad || run.request.palette.set) return;
  if (picture.kind == converters::PictureKind::kPaletteFile) {
    trimbel::state.entries = picture.palette.count;
  } else if (picture.kind == converters::PictureKind::kOther && picture.image != nullptr &&
             picture.image->palette.count > 0 && picture.image->palette.count < 256) {
    // An indexed PNG of fewer entries, a PCX of 16 colours or fewer: its own colours likewise.
    trimbel::state.entries = picture.image->palette.count;
  }
}

// The one piece: the 768 values as the colour table holds them, entry 0 to 255, red, green, blue;
// or the tables asked for beside it.
converters::Checked<srcgen::PieceSource> Converter::Pieces(
    const converters::Run& run, const converters::Pixels& /*pixels*/) const {
  std::vector<uint8_t> values = ColourTableValues();
  const converters::Request& request = run.request;
  const int entries = trimbel::state.entries;
  if (request.fade_steps > 0 || request.shade_levels > 0 || request.remap.set) {
    converters::Checked<std::vector<srcgen::Piece>> tables = Tables(run, TableOf(values), entries);
    if (tables.refused()) return tables.refusal();
    return srcgen::PieceSource(std::move(tables.value()));
  }
  if (entries == 256) {
    return srcgen::PieceSource({{trimbel::state.ProcName, 0, 0, std::move(values)}});
  }
  values.resize(static_cast<size_t>(entries) * 3);
  return srcgen::PieceSource({{trimbel::state.ProcName, 0, 0, std::move(values), entries}});
}

}  // namespace trimbel
