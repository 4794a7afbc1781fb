#include "trimbel/trimbel.h"

#include "platform/reset_in_place.h"
#include "vgaunit/vgaunit.h"

namespace trimbel {

TrimbelState state;

namespace {

void Start() {
  platform::ResetInPlace(state);
}

// The one piece: the 768 values as the colour table holds them, entry 0 to 255, red, green, blue.
std::vector<srcgen::Piece> Pieces(const converters::Conversion& s) {
  std::vector<uint8_t> values;
  values.reserve(768);
  for (int Teller1 = 0; Teller1 < 256; ++Teller1) {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    vgaunit::GetColor(static_cast<uint8_t>(Teller1), R, G, B);
    values.insert(values.end(), {R, G, B});
  }
  return {{s.ProcName, 0, 0, std::move(values)}};
}

}  // namespace

// Without a palette trailer the colour table would only hold what was loaded before: the front
// end refuses such a picture for this tool.
const converters::Converter kConverter = {
    &converters::kTrimbel, &state, Start, nullptr, nullptr, srcgen::Variant::kPalette, Pieces,
    /*needs_pixels=*/false};

}  // namespace trimbel
