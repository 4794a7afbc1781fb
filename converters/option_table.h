// The converters' options, written once. getopt_long's arrays, the --help text and the bash
// completion (docs/completion, made by the build) all come from this table; the parser's switch
// on `OptionId` is what each option does.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converters/tool.h"

namespace converters {

enum class OptionId : uint8_t {
  kOutput,
  kName,
  kFormat,
  kRect,
  kGrid,
  kSkipBlank,
  kSplit,
  kPalette,
  kNearest,
  kShow,
  kHelp,
  kVersion,
  kNoDialogue,
  kCheck,
  kDependencies,
  kDependencyFile,
  kVerbose,
  kPreview,
  kFade,
  kShade,
  kRemap,
  kReserve,
  kPad,
  kStrict,
  kRounding,
  kAllowReserved,
  kKey,
  kSprite,
  kTable,
  kLayout,
  kPhases,
  kTrim,
  kPick,
};

// The converters that take an option: every one, or only those that cut pieces out of the picture
// (`Tool::rectangle`: brakto), or only the one that writes the palette (trimbel).
enum class Takers : uint8_t { kEvery, kCutters, kPaletteWriter };

// How the usage line names an option: not at all, once, or as one that can be given again.
enum class Synopsis : uint8_t { kLeftOut, kOnce, kRepeated };

// What the bash completion offers for an option's value.
enum class ValueCompletion : uint8_t {
  kNothing,      // a name or numbers; also an option without a value
  kOutputFile,   // the file written, its extension after the form given, or "-"
  kPaletteFile,  // a picture or palette file
  kFormName,     // one of the forms
  kSpriteKind,   // one of the sprite kinds
  kLayoutName,   // linear or planar
  kTableFile,    // the bin form's table: a C header or a Pascal file
  kRectangle,    // corners, or the word auto
};

struct OptionEntry {
  OptionId id;
  const char* name;  // the long option, without "--"
  char letter;       // the short option, or '\0' for none
  const char*
      argument;  // the value's name in the usage ("FILE"), or nullptr: the option takes none
  Takers takers;
  Synopsis synopsis;
  ValueCompletion completion;
  const char* help;  // one paragraph; --help wraps it at 80 columns
};

// Every option, in the order --help lists them (and getopt names the possibilities of an
// ambiguous abbreviation).
std::span<const OptionEntry> OptionTable();

bool Takes(const Tool& tool, const OptionEntry& option);

// What getopt_long is given for `tool`: the short options (":" first, so that a missing value is
// told apart from an unknown option) and the long ones, ended by a zero entry. An option's `val` is
// its letter, or for one without a letter kLongOnlyValue plus its place in the table.
struct GetoptArrays {
  std::string short_options;
  std::vector<struct option> long_options;
};
constexpr int kLongOnlyValue = 1000;
GetoptArrays GetoptArraysOf(const Tool& tool);

// The variable of the environment that switches the dialogue off for a whole build, as
// --no-dialogue does for one run: set to anything but "" or "0".
constexpr const char* kNoDialogueVariable = "VGAPAS_NO_DIALOGUE";

// The option of `tool` whose `val` getopt_long gave back; null for any other value.
const OptionEntry* OptionOfValue(const Tool& tool, int val);

// The long options of `tool` that `name` (a word behind "--", up to any "=") stands for, as
// getopt_long takes it: the one it spells out, else every one it begins.
std::vector<const OptionEntry*> LongOptionsNamed(const Tool& tool, std::string_view name);

}  // namespace converters
