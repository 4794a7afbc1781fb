#include "converters/option_table.h"

namespace converters {

namespace {

constexpr OptionEntry kOptions[] = {
    {OptionId::kOutput, "output", 'o', "FILE", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kOutputFile, "the Pascal file; \"-\" is the standard output"},
    {OptionId::kName, "name", 'n', "NAME", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing, "the procedure's name"},
    {OptionId::kFormat, "format", 'f', "FORM", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kFormName,
     "asm (the default: a procedure of Db lines), const (Pascal typed constants), c (a C header) "
     "or bin (raw bytes)"},
    {OptionId::kRect, "rect", 'r', "X1,Y1,X2,Y2[=NAME]", Takers::kCutters, Synopsis::kRepeated,
     ValueCompletion::kNothing,
     "a rectangle's corners, inclusive (asm: at most 24000 bytes); given again, one piece each, "
     "in the order given, NAME or the -n name and its number"},
    {OptionId::kGrid, "grid", '\0', "WxH[+X+Y]", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "every whole W x H cell from X,Y on, row by row, named the -n name and the cell's number "
     "from 1"},
    {OptionId::kSkipBlank, "skip-blank", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing, "leave out grid cells of one colour"},
    {OptionId::kSplit, "split", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "cut a piece over 24000 bytes into strips of whole rows, named its name and 1, 2, ..."},
    {OptionId::kPalette, "palette", '\0', "FILE", Takers::kEvery, Synopsis::kLeftOut,
     ValueCompletion::kPaletteFile,
     "map the picture onto FILE's palette (a PCX or PNG picture with one, a GIMP or JASC "
     "palette)"},
    {OptionId::kNearest, "nearest", '\0', nullptr, Takers::kEvery, Synopsis::kLeftOut,
     ValueCompletion::kNothing, "a colour FILE's palette lacks takes its closest entry"},
    {OptionId::kShow, "show", '\0', nullptr, Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing, "show the picture although nothing is asked"},
    {OptionId::kHelp, "help", 'h', nullptr, Takers::kEvery, Synopsis::kLeftOut,
     ValueCompletion::kNothing, "this text, then exit"},
    {OptionId::kVersion, "version", 'V', nullptr, Takers::kEvery, Synopsis::kLeftOut,
     ValueCompletion::kNothing, "the version, then exit"},
    {OptionId::kKey, "key", '\0', "N", Takers::kCutters, Synopsis::kLeftOut,
     ValueCompletion::kNothing,
     "the colour index (0 to 255, within the palette) that is transparent; an indexed PNG whose "
     "tRNS makes one index transparent names it without this"},
    {OptionId::kSprite, "sprite", '\0', "KIND", Takers::kCutters, Synopsis::kLeftOut,
     ValueCompletion::kSpriteKind,
     "write each piece as a sprite drawn over a background: mask (the pixels and an AND mask "
     "named NAMEMask), rle (skip/draw runs of each row) or compiled (a procedure or function "
     "DrawNAME with one store per drawn pixel)"},
    {OptionId::kTable, "table", '\0', "FILE", Takers::kCutters, Synopsis::kLeftOut,
     ValueCompletion::kTableFile,
     "with --format bin: write the table of the pieces (each one's offset and size in the bin "
     "file, its width and height) to FILE, a C header if FILE ends in .h, else Pascal "
     "constants"},
    {OptionId::kLayout, "layout", '\0', "LAYOUT", Takers::kCutters, Synopsis::kLeftOut,
     ValueCompletion::kLayoutName,
     "linear (the default: rows of pixels) or planar (the unchained 256-colour mode's order: plane "
     "0 holds columns 0, 4, 8 ..., then planes 1, 2, 3, each row by row), for pieces and every "
     "sprite kind (a compiled one draws the plane it is given)"},
    {OptionId::kPhases, "phases", '\0', "N", Takers::kCutters, Synopsis::kLeftOut,
     ValueCompletion::kNothing,
     "with --layout planar, 4: each piece in the four alignments a sprite drawn at any X needs, "
     "named NAMEPhase0 to NAMEPhase3 (phase s behind s columns of the key); 1: only the piece "
     "(the default)"},
};

int ValueOf(const OptionEntry& option) {
  if (option.letter != '\0') return option.letter;
  return kLongOnlyValue + static_cast<int>(&option - kOptions);
}

}  // namespace

std::span<const OptionEntry> OptionTable() {
  return kOptions;
}

bool Takes(const Tool& tool, const OptionEntry& option) {
  return option.takers == Takers::kEvery || tool.rectangle;
}

GetoptArrays GetoptArraysOf(const Tool& tool) {
  GetoptArrays arrays{":", {}};
  for (const OptionEntry& option : kOptions) {
    if (!Takes(tool, option)) continue;
    if (option.letter != '\0') {
      arrays.short_options += option.letter;
      if (option.argument != nullptr) arrays.short_options += ':';
    }
    arrays.long_options.push_back({option.name,
                                   option.argument != nullptr ? required_argument : no_argument,
                                   nullptr, ValueOf(option)});
  }
  arrays.long_options.push_back({nullptr, 0, nullptr, 0});
  return arrays;
}

const OptionEntry* OptionOfValue(const Tool& tool, int val) {
  for (const OptionEntry& option : kOptions) {
    if (Takes(tool, option) && ValueOf(option) == val) return &option;
  }
  return nullptr;
}

std::vector<const OptionEntry*> LongOptionsNamed(const Tool& tool, std::string_view name) {
  std::vector<const OptionEntry*> begun;
  for (const OptionEntry& option : kOptions) {
    if (!Takes(tool, option)) continue;
    const std::string_view full = option.name;
    if (full == name) return {&option};
    // As getopt_long has it, an empty name begins every option.
    if (full.starts_with(name)) begun.push_back(&option);
  }
  return begun;
}

}  // namespace converters
