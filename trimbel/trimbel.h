// The palette converter: writes the 256 colours of a PCX picture, as the VGA colour table holds
// them after the picture was loaded (6-bit red, green and blue), as a generated Pascal source file
// (the palette variant).
//
// The run's state is the one object `state`, zero at the start; a run is converters'
// RunConverter (or StartConversion and Convert) with kConverter.
#pragma once

#include "converters/conversion.h"

namespace trimbel {

// The answers, and the preview's rectangle: the whole surface.
struct TrimbelState : converters::Conversion {};

extern TrimbelState state;

// What the palette converter adds to a converter's run: the palette variant's header and the
// colour table's values.
extern const converters::Converter kConverter;

}  // namespace trimbel
