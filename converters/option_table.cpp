/*
 * Holds the option descriptions in one constant table and derives from it what getopt_long needs.
 * GetoptArraysOf filters the table by Takes and gives each option the number that ValueOf
 * computes; OptionOfValue takes that number back to its entry with the same filter and the same
 * ValueOf, so the two directions agree as long as both go through them. LongOptionsNamed repeats
 * getopt_long's matching of long names, for an error line that has to list the candidates. There
 * is no state besides the table, and the entry pointers handed out stay valid for the whole run.
 */
#include "converters/option_table.h"

namespace converters {

namespace {

// The order of the entries carries meaning: an entry without a letter gets its getopt value from
// its place here, and abbreviations list their candidates in this order. Entries may be moved or
// inserted freely, since these values are computed afresh in each program and kept nowhere else in
// this code. A letter has to be unique among the options of one converter, and cannot be '?' or
// ':', which getopt_long returns for its errors. A help text is split at spaces only, so it is
// written as one paragraph.
constexpr OptionEntry kOptions[] = {
    {OptionId::kOutput, "output", 'o', "FILE", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kOutputFile, "the Pascal file; \"-\" is the standard output"},
    {OptionId::kName, "name", 'n', "NAME", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing, "the procedure's name"},
    {OptionId::kFormat, "format", 'f', "FORM", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kFormName,
     "asm (the default: a procedure of Db lines), const (Pascal typed constants), c (a C header) "
     "or bin (raw bytes); trimbel also gpl and jasc (the colours as a GIMP or a JASC palette "
     "file)"},
    {OptionId::kRect, "rect", 'r', "X1,Y1,X2,Y2[=NAME]", Takers::kCutters, Synopsis::kRepeated,
     ValueCompletion::kRectangle,
     "a rectangle's corners, inclusive (asm: at most 24000 bytes); given again, one piece each, "
     "in the order given, NAME or the -n name and its number; auto: the whole picture (with "
     "--grid each cell) trimmed, as --trim"},
    {OptionId::kGrid, "grid", '\0', "WxH[+X+Y]", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "every whole W x H cell from X,Y on, row by row, named the -n name and the cell's number "
     "from 1"},
    {OptionId::kSkipBlank, "skip-blank", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing, "leave out grid cells of one colour"},
    {OptionId::kSplit, "split", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "cut a piece over 24000 bytes into strips of whole rows, named its name and 1, 2, ..."},
    {OptionId::kPalette, "palette", '\0', "FILE", Takers::kEvery, Synopsis::kOnce,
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
    {OptionId::kNoDialogue, "no-dialogue", '\0', nullptr, Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "never ask: a missing answer ends the run (exit 2), also at a terminal; so does "
     "VGAPAS_NO_DIALOGUE=1 in the environment"},
    {OptionId::kCheck, "check", '\0', nullptr, Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "write nothing: exit 0 when the -o FILE holds what would be written, else 1 naming the "
     "first line that differs"},
    {OptionId::kDependencies, "dependencies", '\0', nullptr, Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "-MD: also write a make rule of the output and every file read (the picture, the palette, "
     "flag files) into the output's name with .d for its extension"},
    {OptionId::kDependencyFile, "dependency-file", '\0', "FILE", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kOutputFile, "-MF FILE: that rule into FILE instead"},
    {OptionId::kVerbose, "verbose", 'v', nullptr, Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "one line per piece written on the standard error: its name, size and offset"},
    {OptionId::kPreview, "preview", '\0', "FILE", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kPaletteFile,
     "also write a PNG of the picture: each piece written in its colours, outlined in green, the "
     "key's pixels in grey squares, a cell left out outlined in red, the rest darkened"},
    {OptionId::kFade, "fade", '\0', "N[:R,G,B]", Takers::kPaletteWriter, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "N + 1 colour tables (1 <= N <= 256) from the palette to black or to the 6-bit colour "
     "R,G,B, each value rounded to the nearest, halves up; named the -n name and the step from "
     "0"},
    {OptionId::kShade, "shade", '\0', "N", Takers::kPaletteWriter, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "N tables of 256 indices (1 <= N <= 256): for level K from 0 the index of the colour "
     "nearest to each colour scaled by (N - K) / N; named the -n name and the level"},
    {OptionId::kRemap, "remap", '\0', "OTHER", Takers::kPaletteWriter, Synopsis::kOnce,
     ValueCompletion::kPaletteFile,
     "one table of 256 indices: for each colour the index of the nearest colour of OTHER's "
     "palette (a picture or palette file)"},
    {OptionId::kReserve, "reserve", '\0', "A-B[,C-D...]", Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "indices a game keeps for itself: never chosen as the nearest colour, nor by an exact match "
     "where an equal entry outside them exists; brakto refuses a piece of an indexed picture "
     "whose pixels use one"},
    {OptionId::kPad, "pad", '\0', nullptr, Takers::kPaletteWriter, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "a palette file, or a picture's own palette, of fewer than 256 colours padded with black to "
     "256 (by default its colours as they stand, with their count)"},
    {OptionId::kStrict, "strict", '\0', nullptr, Takers::kEvery, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "refuse a FILE of --palette with entries equal at 6 bits (by default a warning names "
     "them)"},
    {OptionId::kRounding, "rounding", '\0', "HOW", Takers::kPaletteWriter, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "how an 8-bit colour becomes a 6-bit one: floor (the default, v >> 2, as the picture "
     "library loads a palette) or nearest (the 6-bit value the VGA shows nearest, "
     "(v * 63 + 127) / 255)"},
    {OptionId::kAllowReserved, "allow-reserved", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "with --reserve: pieces whose pixels use a reserved index are written all the same"},
    {OptionId::kKey, "key", '\0', "N", Takers::kCutters, Synopsis::kOnce, ValueCompletion::kNothing,
     "the colour index (0 to 255, within the palette) that is transparent; an indexed PNG whose "
     "tRNS makes one index transparent names it without this"},
    {OptionId::kSprite, "sprite", '\0', "KIND", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kSpriteKind,
     "write each piece as a sprite drawn over a background: mask (the pixels and an AND mask "
     "named NAMEMask), rle (skip/draw runs of each row) or compiled (a procedure or function "
     "DrawNAME with one store per drawn pixel)"},
    {OptionId::kTable, "table", '\0', "FILE", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kTableFile,
     "with --format bin: write the table of the pieces (each one's offset and size in the bin "
     "file, its width and height) to FILE, a C header if FILE ends in .h, else Pascal "
     "constants"},
    {OptionId::kLayout, "layout", '\0', "LAYOUT", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kLayoutName,
     "linear (the default: rows of pixels) or planar (the unchained 256-colour mode's order: plane "
     "0 holds columns 0, 4, 8 ..., then planes 1, 2, 3, each row by row), for pieces and every "
     "sprite kind (a compiled one draws the plane it is given)"},
    {OptionId::kPhases, "phases", '\0', "N", Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "with --layout planar, 4: each piece in the four alignments a sprite drawn at any X needs, "
     "named NAMEPhase0 to NAMEPhase3 (phase s behind s columns of the key); 1: only the piece "
     "(the default)"},
    {OptionId::kTrim, "trim", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "trim each piece (each rectangle, each grid cell; without them the whole picture) to the "
     "smallest box holding every pixel that differs from the background: the key, else the "
     "piece's own top-left pixel; the table holds each one's X and Y in its cell"},
    {OptionId::kPick, "pick", '\0', nullptr, Takers::kCutters, Synopsis::kOnce,
     ValueCompletion::kNothing,
     "choose the rectangle on the picture: drag it with the mouse in the window, or on the "
     "terminal move the cursor with the arrows (Shift or a count typed first: by 8 or by the "
     "count), Space for the first corner and Enter for the second; Enter accepts, + adds it and "
     "begins another, Esc cancels (exit code 3); -r and --grid pieces are drawn, the picked one "
     "added. A run without a dialogue prints the picked -r on the standard error"},
};

// The argument has to be an element of kOptions itself, since its place is found by subtracting
// addresses; with a copy of an entry the subtraction would mean nothing. So the loops below walk
// the table by reference.
int ValueOf(const OptionEntry& option) {
  // A letter serves as the value of the long spelling too, so that "-o" and "--output" both come
  // back from getopt_long as 'o' and need one case in the parser.
  if (option.letter != '\0') return option.letter;
  // "grid" is the fifth entry, at place 4, and gets 1004. Letters are single characters far below
  // 1000, so the two kinds of value cannot meet.
  return kLongOnlyValue + static_cast<int>(&option - kOptions);
}

}  // namespace

// The span refers to the static table and not to a copy, so the addresses of its entries can be
// kept.
std::span<const OptionEntry> OptionTable() {
  return kOptions;
}

// `tool.rectangle` alone separates the two kinds of converter: an option is for both, for those
// that cut, or for those that do not. An option refused here is left out of getopt's arrays, so
// the parser meets it as an unknown one and needs no check of its own.
bool Takes(const Tool& tool, const OptionEntry& option) {
  switch (option.takers) {
    case Takers::kEvery:
      return true;
    case Takers::kCutters:
      return tool.rectangle;
    case Takers::kPaletteWriter:
      return !tool.rectangle;
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so that a
  // compiler can warn when a new enumerator is not handled.
  return false;
}

GetoptArrays GetoptArraysOf(const Tool& tool) {
  // With the table as it stands, a converter that cuts gets ":o:n:f:r:hVv" and the other one
  // ":o:n:f:hVv".
  GetoptArrays arrays{":", {}};
  for (const OptionEntry& option : kOptions) {
    if (!Takes(tool, option)) continue;
    if (option.letter != '\0') {
      arrays.short_options += option.letter;
      // A ":" behind a letter makes the value required, either joined to the letter or as the next
      // word. It has to agree with required_argument below, or the short and the long spelling of
      // one option would read the command line differently.
      if (option.argument != nullptr) arrays.short_options += ':';
    }
    // The null flag makes getopt_long return the value instead of storing it. The names are string
    // literals, so they outlive the arrays returned. Values that differ between options also
    // matter for abbreviations: getopt_long treats two candidates with equal fields as one option
    // and reports no ambiguity.
    arrays.long_options.push_back({option.name,
                                   option.argument != nullptr ? required_argument : no_argument,
                                   nullptr, ValueOf(option)});
  }
  // getopt_long is given no count and stops at this entry; without it, it would read past the end
  // of the vector.
  arrays.long_options.push_back({nullptr, 0, nullptr, 0});
  return arrays;
}

// The filter by `tool` matters here too, because the parser also asks about the value left in
// optopt, which may be any character typed. The letter 'r' finds an entry only for a converter
// that cuts; for the other one the result is null and the letter is reported as invalid.
const OptionEntry* OptionOfValue(const Tool& tool, int val) {
  for (const OptionEntry& option : kOptions) {
    if (Takes(tool, option) && ValueOf(option) == val) return &option;
  }
  return nullptr;
}

// For a converter that does not cut, "sh" gives show and shade; for one that cuts it gives show
// alone, as shade is not among its options. No match at all gives an empty vector.
std::vector<const OptionEntry*> LongOptionsNamed(const Tool& tool, std::string_view name) {
  std::vector<const OptionEntry*> begun;
  for (const OptionEntry& option : kOptions) {
    if (!Takes(tool, option)) continue;
    const std::string_view full = option.name;
    // A full spelling wins over longer names that it also begins, so the candidates collected up
    // to here are dropped and the one entry is returned.
    if (full == name) return {&option};
    // As getopt_long has it, an empty name begins every option.
    if (full.starts_with(name)) begun.push_back(&option);
  }
  // Two or more entries mean that the abbreviation is ambiguous, and they stand in table order.
  return begun;
}

}  // namespace converters
