#include "trimbel/trimbel.h"

#include "platform/reset_in_place.h"
#include "vgaunit/vgaunit.h"

namespace trimbel {

TrimbelState state;
const Converter kConverter;

namespace {

void AbandonOutput() {
  state.emitter.T.Abandon();
}

}  // namespace

void Converter::Start() const {
  platform::ResetInPlace(trimbel::state);
}

platform::RestoreFn Converter::OutputAbandoner() const {
  return AbandonOutput;
}

// The one piece: the 768 values as the colour table holds them, entry 0 to 255, red, green, blue.
converters::Checked<std::vector<srcgen::Piece>> Converter::Pieces(
    const converters::Run& /*run*/, const converters::Pixels& /*pixels*/) const {
  std::vector<uint8_t> values;
  values.reserve(768);
  for (int Teller1 = 0; Teller1 < 256; ++Teller1) {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    vgaunit::GetColor(static_cast<uint8_t>(Teller1), R, G, B);
    values.insert(values.end(), {R, G, B});
  }
  return std::vector<srcgen::Piece>{{trimbel::state.ProcName, 0, 0, std::move(values)}};
}

}  // namespace trimbel
