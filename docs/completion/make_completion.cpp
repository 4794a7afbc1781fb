// Makes the bash completion: the script docs/completion/vgapas.bash.in with its line
// "@CONVERTER_OPTIONS@" replaced by the converters' options from their option table.
//   make_completion TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "converters/option_table.h"
#include "converters/tool.h"
#include "srcgen/forms.h"

namespace {

using converters::OptionEntry;
using converters::OptionTable;
using converters::ValueCompletion;

constexpr std::string_view kMarker = "@CONVERTER_OPTIONS@";

// The words _vgapas_value gives back, the completion's names for a value.
const char* ValueWord(ValueCompletion completion) {
  switch (completion) {
    case ValueCompletion::kNothing:
      return "none";
    case ValueCompletion::kOutputFile:
      return "output";
    case ValueCompletion::kPaletteFile:
      return "palette";
    case ValueCompletion::kFormName:
      return "form";
    case ValueCompletion::kSpriteKind:
      return "words:mask,rle,compiled";
    case ValueCompletion::kLayoutName:
      return "words:linear,planar";
    case ValueCompletion::kTableFile:
      return "table";
    case ValueCompletion::kRectangle:
      return "words:auto";
  }
  return "none";
}

std::string OptionsOf(const converters::Tool& tool) {
  std::string words;
  for (const OptionEntry& option : OptionTable()) {
    if (!Takes(tool, option)) continue;
    if (option.letter != '\0') words += std::string(" -") + option.letter;
    words += std::string(" --") + option.name + (option.argument != nullptr ? "=" : "");
  }
  return words.substr(1);
}

// The forms -f takes, in srcgen's order: up to kBin, and for the palette's writer the palette
// files' forms behind.
std::string FormNames(const converters::Tool& tool) {
  const srcgen::Form last = tool.rectangle ? srcgen::Form::kBin : srcgen::Form::kJasc;
  std::string words;
  for (int i = 0; i <= static_cast<int>(last); ++i) {
    words +=
        std::string(i > 0 ? " " : "") + std::string(srcgen::FormName(static_cast<srcgen::Form>(i)));
  }
  return words;
}

// The shell functions that stand in for the marker.
std::string ConverterOptions() {
  std::string text =
      R"(# The options of each converter; those that take their value behind "=" end in "=". Fails for
# any other program.
_vgapas_converter_options() {
  case $1 in
)";
  for (const converters::Tool* tool : {&converters::kBrakto, &converters::kTrimbel}) {
    text += std::string("    ") + tool->name + ") echo \"" + OptionsOf(*tool) + "\" ;;\n";
  }
  text += R"(    *) return 1 ;;
  esac
}

# What the value of `option` is: output (the file written, or - for the standard output), form
# (one of the forms), palette (a picture or palette file), table (a C header or Pascal file),
# words:A,B (one of the words A, B), none (a name or numbers: nothing to offer); nothing for an
# option without a value.
_vgapas_value() {
  case $1 in
)";
  for (const OptionEntry& option : OptionTable()) {
    if (option.argument == nullptr) continue;
    text += "    ";
    if (option.letter != '\0') text += std::string("-") + option.letter + " | ";
    text += std::string("--") + option.name + ") echo " + ValueWord(option.completion) + " ;;\n";
  }
  text += R"(  esac
}

# The forms a file of the converter `$1` can take.
_vgapas_forms() {
  case $1 in
)";
  for (const converters::Tool* tool : {&converters::kBrakto, &converters::kTrimbel}) {
    text += std::string("    ") + tool->name + ") echo \"" + FormNames(*tool) + "\" ;;\n";
  }
  return text + "  esac\n}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream read;
  read << in.rdbuf();
  std::string script = read.str();
  const size_t at = script.find(kMarker);
  if (!in || at == std::string::npos) {
    std::cerr << "make_completion: " << argv[1] << ": no line " << kMarker << "\n";
    return 1;
  }
  script.replace(at, kMarker.size(), ConverterOptions());
  // Written beside the target and renamed over it, so that a failed build leaves no half a file.
  const std::string part = std::string(argv[2]) + ".part";
  std::ofstream out(part, std::ios::binary);
  out << script;
  out.close();
  if (!out || std::rename(part.c_str(), argv[2]) != 0) {
    std::cerr << "make_completion: " << argv[2] << ": cannot be written\n";
    std::remove(part.c_str());
    return 1;
  }
  return 0;
}
