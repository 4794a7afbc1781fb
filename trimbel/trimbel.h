// The palette converter: writes the 256 colours of a picture, as the VGA colour table holds them
// after the picture was loaded (6-bit red, green and blue), as a generated Pascal source file (the
// palette variant).
//
// The run's state is the one object `state`, zero at the start; a run is converters'
// RunConverter (or StartConversion and RunConversion) with kConverter.
#pragma once

#include <vector>

#include "converters/conversion.h"

namespace trimbel {

// The answers, and the preview's rectangle: the whole surface.
struct TrimbelState : converters::Conversion {
  // The colours written: the colour table's 256, or a palette file's own count as it stands.
  int entries = 256;
};

extern TrimbelState state;

// What the palette converter adds to a converter's run: the palette variant's header and the
// colour table's values. Without a palette trailer the colour table would only hold what was
// loaded before: the front end refuses such a picture for this tool.
class Converter final : public converters::Converter {
 public:
  constexpr Converter() = default;
  const converters::Tool& tool() const override { return converters::kTrimbel; }
  srcgen::Variant variant() const override { return srcgen::Variant::kPalette; }
  converters::Conversion& state() const override { return trimbel::state; }
  void Start() const override;
  platform::RestoreFn OutputAbandoner() const override;
  // The values come from the colour table, not from the pixels.
  bool NeedsPixels() const override { return false; }
  // The whole surface; the number of colours a palette file holds.
  void AnswerRest(const converters::Run& run, const converters::Picture& picture) const override;
  converters::Checked<srcgen::PieceSource> Pieces(const converters::Run& run,
                                                  const converters::Pixels& pixels) const override;
};

extern const Converter kConverter;

}  // namespace trimbel
