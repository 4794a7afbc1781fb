#include "converters/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "converters/option_table.h"
#include "converters/quoting.h"
#include "converters/refusal.h"
#include "platform/number.h"

namespace converters {

namespace {

void Print(FILE* to, const std::string& text) {
  std::fputs(text.c_str(), to);
  std::fflush(to);
}

// What was typed, echoed in a usage error: in single quotes, or as QuotedName writes it where it
// holds a byte that the terminal would act on ('-r'$'\033''[2J').
std::string Echoed(std::string_view typed) {
  std::string quoted = QuotedName(typed);
  if (quoted == typed) quoted = "'" + quoted + "'";
  return quoted;
}

ParsedArguments UsageError(const Tool& tool, const std::string& line) {
  Print(stderr, std::string(tool.name) + ": " + line + "\nTry '" + tool.name + " --help'.\n");
  return {kExitFailed, {}};
}

ParsedArguments Ended(int code) {
  return {code, {}};
}

// One integer of a rectangle or a grid, as the console reads numbers. Its magnitude is capped at
// 2^62, far beyond any picture, so that no size overflows; a number beyond that sets
// `out_of_range`.
bool ParseInteger(std::string_view text, int64_t& value, bool* out_of_range = nullptr) {
  constexpr int64_t kCap = int64_t{1} << 62;
  const platform::NumberParse parse = platform::ParseInteger(text, -kCap, kCap, value);
  if (parse == platform::NumberParse::OutOfRange && out_of_range != nullptr) *out_of_range = true;
  return parse != platform::NumberParse::NotANumber;
}

bool ParseRectangle(std::string_view text, int64_t (&rect)[4], bool& out_of_range) {
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',');
    if ((i < 3) != (comma != std::string_view::npos)) return false;
    if (!ParseInteger(text.substr(0, comma), rect[i], &out_of_range)) return false;
    text = i < 3 ? text.substr(comma + 1) : std::string_view{};
  }
  return true;
}

// "X1,Y1,X2,Y2" or "X1,Y1,X2,Y2=NAME".
bool ParseRectangleOption(std::string_view text, PieceOption& piece, bool& out_of_range) {
  const size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    piece.name = std::string(text.substr(equals + 1));
    if (piece.name.empty()) return false;
    text = text.substr(0, equals);
  }
  return ParseRectangle(text, piece.rect, out_of_range);
}

// "WxH" or "WxH+X+Y": the cells' width and height, then where the first cell's corner stands.
bool ParseGrid(std::string_view text, PieceOption& piece) {
  piece.grid = true;
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const std::string_view size = text.substr(0, x);
  std::string_view rest = text.substr(x + 1);
  const size_t plus = rest.find('+');
  const std::string_view height = rest.substr(0, plus);
  if (!ParseInteger(size, piece.rect[0]) || !ParseInteger(height, piece.rect[1])) return false;
  if (size.front() == '+' || size.front() == '-' || height.front() == '+' ||
      height.front() == '-') {
    return false;
  }
  if (plus == std::string_view::npos) return true;
  rest = rest.substr(plus + 1);
  const size_t second = rest.find('+');
  if (second == std::string_view::npos) return false;
  const std::string_view left = rest.substr(0, second);
  const std::string_view top = rest.substr(second + 1);
  if (left.empty() || top.empty() || left.front() == '-' || top.front() == '-' ||
      left.front() == '+' || top.front() == '+') {
    return false;
  }
  return ParseInteger(left, piece.rect[2]) && ParseInteger(top, piece.rect[3]);
}

constexpr size_t kWidth = 80;
constexpr size_t kUsageIndent = 9;  // the usage line's continuation
constexpr size_t kHelpColumn = 24;  // where an option's help begins

// `words` added to `text`, whose last line is `column` wide: each behind a space where it still
// fits in kWidth columns, else at the start of a line indented by `indent`.
void AppendWords(std::string& text, size_t& column, const std::vector<std::string>& words,
                 size_t indent) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && column + 1 + words[i].size() > kWidth) {
      text += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (i > 0) {
      text += ' ';
      ++column;
    }
    text += words[i];
    column += words[i].size();
  }
}

std::vector<std::string> Words(std::string_view paragraph) {
  std::vector<std::string> words;
  for (size_t from = 0; from <= paragraph.size();) {
    const size_t space = std::min(paragraph.find(' ', from), paragraph.size());
    if (space > from) words.emplace_back(paragraph.substr(from, space - from));
    from = space + 1;
  }
  return words;
}

// "Usage: brakto [-o FILE] ... [PICTURE]": the options the table puts on the usage line, by their
// short name where they have one.
std::string UsageLine(const Tool& tool) {
  std::vector<std::string> words = {"Usage:", tool.name};
  for (const OptionEntry& option : OptionTable()) {
    if (!Takes(tool, option) || option.synopsis == Synopsis::kLeftOut) continue;
    std::string word =
        option.letter != '\0' ? std::string{'-', option.letter} : std::string("--") + option.name;
    if (option.argument != nullptr) word += std::string(" ") + option.argument;
    words.push_back("[" + word + "]" + (option.synopsis == Synopsis::kRepeated ? "..." : ""));
  }
  words.emplace_back("[PICTURE]");
  std::string text;
  size_t column = 0;
  AppendWords(text, column, words, kUsageIndent);
  return text + "\n";
}

// "  -o, --output=FILE     the Pascal file; ...": the option's names, and its help from the help
// column on (below them when they reach it), wrapped.
std::string OptionHelp(const OptionEntry& option) {
  std::string text =
      option.letter != '\0' ? std::string{' ', ' ', '-', option.letter, ','} : std::string(5, ' ');
  text += std::string(" --") + option.name;
  if (option.argument != nullptr) text += std::string("=") + option.argument;
  if (text.size() + 2 <= kHelpColumn) {
    text.resize(kHelpColumn, ' ');
  } else {
    text += '\n' + std::string(kHelpColumn, ' ');
  }
  size_t column = kHelpColumn;
  AppendWords(text, column, Words(option.help), kHelpColumn);
  return text + "\n";
}

std::string UsageText(const Tool& tool) {
  std::string text = UsageLine(tool);
  text += tool.rectangle
              ? "Cut a rectangle out of a PCX or PNG picture and write it as a Pascal\n"
                "procedure of Db lines.\n"
              : "Write the colours of a PCX or PNG picture as a Pascal procedure of Db lines.\n";
  text +=
      "Every answer not given here is asked on the terminal, when the standard input\n"
      "is one; with all of them given, nothing is asked and no terminal is needed.\n"
      "A PICTURE of \"-\" is read from the standard input (at most 16 MiB).\n\n";
  for (const OptionEntry& option : OptionTable()) {
    if (Takes(tool, option)) text += OptionHelp(option);
  }
  text += "\nExit status: 0 converted, ";
  // Broken before 80 columns.
  text += tool.rectangle ? "1 the rectangle refused, 2 a failure or a usage error,\n255 a break.\n"
                         : "2 a failure or a usage error, 255 a break.\n";
  return text;
}

// A usage error that getopt_long reports as '?': a value given to an option that takes none, an
// unknown short option, an ambiguous abbreviation of long options or an unknown long option, with
// getopt's own words.
ParsedArguments Misused(const Tool& tool, int optopt_given, std::string_view word) {
  if (const OptionEntry* option = OptionOfValue(tool, optopt_given)) {
    return UsageError(tool,
                      std::string("option '--") + option->name + "' doesn't allow an argument");
  }
  if (optopt_given != 0) {
    return UsageError(
        tool, "invalid option -- " + Echoed(std::string(1, static_cast<char>(optopt_given))));
  }
  // Else getopt_long has passed the word of a long option it found no one option for.
  const std::vector<const OptionEntry*> named =
      word.starts_with("--") ? LongOptionsNamed(tool, word.substr(2, word.find('=') - 2))
                             : std::vector<const OptionEntry*>{};
  if (named.size() > 1) {
    std::string line = "option " + Echoed(word) + " is ambiguous; possibilities:";
    for (const OptionEntry* option : named) line += std::string(" '--") + option->name + "'";
    return UsageError(tool, line);
  }
  return UsageError(tool, "unrecognized option " + Echoed(word));
}

}  // namespace

ParsedArguments ParseArguments(const Tool& tool, int argc, char** argv) {
  Request given;
  const GetoptArrays arrays = GetoptArraysOf(tool);
  int rectangles = 0;
  opterr = 0;
  optind = 0;  // a full rescan, also when a test parses twice
  for (;;) {
    const int c =
        getopt_long(argc, argv, arrays.short_options.c_str(), arrays.long_options.data(), nullptr);
    if (c == -1) break;
    if (c == ':') {
      return UsageError(tool, "option " + Echoed(argv[optind - 1]) + " requires an argument");
    }
    const OptionEntry* option = c == '?' ? nullptr : OptionOfValue(tool, c);
    if (option == nullptr) return Misused(tool, optopt, argv[optind - 1]);
    switch (option->id) {
      case OptionId::kOutput:
        if (*optarg == '\0') {
          return UsageError(tool, "the output file's name is empty ('-' is the standard output)");
        }
        given.PasFile = {true, std::string(optarg) == "-" ? std::string() : std::string(optarg)};
        break;
      case OptionId::kName:
        given.ProcName = {true, optarg};
        break;
      case OptionId::kFormat: {
        const auto form = srcgen::FormNamed(optarg);
        if (!form) {
          return UsageError(tool,
                            "the form " + Echoed(optarg) + " is none of asm, const, c and bin");
        }
        given.form = *form;
        break;
      }
      case OptionId::kRect: {
        PieceOption piece;
        bool out_of_range = false;
        if (!ParseRectangleOption(optarg, piece, out_of_range)) {
          return UsageError(
              tool, "the rectangle " + Echoed(optarg) + " is not four integers X1,Y1,X2,Y2");
        }
        if (out_of_range) {
          return UsageError(tool, "the rectangle " + Echoed(optarg) + " is out of range");
        }
        piece.number = ++rectangles;
        given.pieces.push_back(piece);
        break;
      }
      case OptionId::kGrid: {
        PieceOption piece;
        if (!ParseGrid(optarg, piece)) {
          return UsageError(
              tool, "the grid " + Echoed(optarg) + " is not WxH or WxH+X+Y with whole numbers");
        }
        for (const PieceOption& p : given.pieces) {
          if (p.grid) return UsageError(tool, "only one --grid can be given");
        }
        given.pieces.push_back(piece);
        break;
      }
      case OptionId::kSkipBlank:
        given.skip_blank = true;
        break;
      case OptionId::kSplit:
        given.split = true;
        break;
      case OptionId::kPalette:
        given.palette = {true, optarg};
        break;
      case OptionId::kNearest:
        given.nearest = true;
        break;
      case OptionId::kShow:
        given.show = true;
        break;
      case OptionId::kHelp:
        Print(stdout, UsageText(tool));
        return Ended(kExitConverted);
      case OptionId::kKey: {
        int64_t key = 0;
        bool out_of_range = false;
        if (!ParseInteger(optarg, key, &out_of_range) || out_of_range || key < 0 || key > 255) {
          return UsageError(tool, "the key " + Echoed(optarg) + " is not an index from 0 to 255");
        }
        given.key = static_cast<int>(key);
        break;
      }
      case OptionId::kSprite: {
        const auto kind = sprites::KindNamed(optarg);
        if (!kind) {
          return UsageError(tool,
                            "the sprite " + Echoed(optarg) + " is none of mask, rle and compiled");
        }
        given.sprite = *kind;
        break;
      }
      case OptionId::kTable:
        if (*optarg == '\0') return UsageError(tool, "the table file's name is empty");
        given.table = {true, optarg};
        break;
      case OptionId::kLayout: {
        const std::string_view layout = optarg;
        if (layout != "linear" && layout != "planar") {
          return UsageError(tool, "the layout " + Echoed(optarg) + " is neither linear nor planar");
        }
        given.planar = layout == "planar";
        break;
      }
      case OptionId::kPhases: {
        const std::string_view phases = optarg;
        if (phases != "1" && phases != "4") {
          return UsageError(tool, "the phases " + Echoed(optarg) + " are neither 1 nor 4");
        }
        given.phases = phases == "4" ? 4 : 1;
        break;
      }
      case OptionId::kVersion:
        Print(stdout, std::string(tool.name) + " 1.0\n");
        return Ended(kExitConverted);
    }
  }
  if (given.nearest && !given.palette.set) {
    return UsageError(tool, "option '--nearest' needs '--palette'");
  }
  if (given.phases != 1 && !given.planar) {
    return UsageError(tool, "option '--phases' needs '--layout planar'");
  }
  if (given.table.set && given.form != srcgen::Form::kBin) {
    return UsageError(tool,
                      "option '--table' needs '--format bin' (the const and c forms hold their "
                      "table)");
  }
  if (optind < argc) {
    given.PcxFile = {true, argv[optind++]};
  }
  if (optind < argc) return UsageError(tool, "extra argument " + Echoed(argv[optind]));
  return {std::nullopt, given};
}

}  // namespace converters
