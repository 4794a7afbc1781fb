#include "converters/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "converters/quoting.h"
#include "converters/refusal.h"
#include "platform/number.h"

namespace converters {

namespace {

enum : int {
  kShowOption = 1000,
  kGridOption,
  kSkipBlankOption,
  kSplitOption,
  kPaletteOption,
  kNearestOption
};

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

// For "--NAME=VALUE" where NAME is a long option that takes no argument (or the one such option
// it abbreviates): the option's full name. Null otherwise.
const char* LongOptionWithArgument(const struct option* options, std::string_view word) {
  if (!word.starts_with("--")) return nullptr;
  const size_t equals = word.find('=');
  if (equals == std::string_view::npos) return nullptr;
  const std::string_view name = word.substr(2, equals - 2);
  const struct option* found = nullptr;
  for (const struct option* o = options; o->name != nullptr; ++o) {
    const std::string_view full = o->name;
    if (full == name) return o->has_arg == no_argument ? o->name : nullptr;
    if (!name.empty() && full.starts_with(name)) {
      if (found != nullptr) return nullptr;  // ambiguous: getopt's own message
      found = o;
    }
  }
  return found != nullptr && found->has_arg == no_argument ? found->name : nullptr;
}

std::string UsageText(const Tool& tool) {
  const std::string name = tool.name;
  std::string text = "Usage: " + name + " [-o FILE] [-n NAME] [-f FORM]" +
                     (tool.rectangle ? " [-r X1,Y1,X2,Y2[=NAME]]...\n"
                                       "         [--grid WxH[+X+Y]] [--skip-blank] [--split]"
                                     : "") +
                     " [--show] [PICTURE]\n";
  text += tool.rectangle
              ? "Cut a rectangle out of a PCX or PNG picture and write it as a Pascal\n"
                "procedure of Db lines.\n"
              : "Write the colours of a PCX or PNG picture as a Pascal procedure of Db lines.\n";
  text +=
      "Every answer not given here is asked on the terminal, when the standard input\n"
      "is one; with all of them given, nothing is asked and no terminal is needed.\n"
      "A PICTURE of \"-\" is read from the standard input (at most 16 MiB).\n\n"
      "  -o, --output=FILE     the Pascal file; \"-\" is the standard output\n"
      "  -n, --name=NAME       the procedure's name\n"
      "  -f, --format=FORM     asm (the default: a procedure of Db lines), const\n"
      "                        (Pascal typed constants), c (a C header) or bin (raw\n"
      "                        bytes)\n";
  if (tool.rectangle) {
    text +=
        "  -r, --rect=X1,Y1,X2,Y2[=NAME]\n"
        "                        a rectangle's corners, inclusive (asm: at most 24000\n"
        "                        bytes); given again, one piece each, in the order given,\n"
        "                        NAME or the -n name and its number\n"
        "      --grid=WxH[+X+Y]  every whole W x H cell from X,Y on, row by row, named\n"
        "                        the -n name and the cell's number from 1\n"
        "      --skip-blank      leave out grid cells of one colour\n"
        "      --split           cut a piece over 24000 bytes into strips of whole rows,\n"
        "                        named its name and 1, 2, ...\n";
  }
  text +=
      "      --palette=FILE    map the picture onto FILE's palette (a PCX or PNG\n"
      "                        picture with one, a GIMP or JASC palette)\n"
      "      --nearest         a colour FILE's palette lacks takes its closest entry\n"
      "      --show            show the picture although nothing is asked\n"
      "  -h, --help            this text, then exit\n"
      "  -V, --version         the version, then exit\n\n"
      "Exit status: 0 converted, ";
  // Broken before 80 columns.
  text += tool.rectangle ? "1 the rectangle refused, 2 a failure or a usage error,\n255 a break.\n"
                         : "2 a failure or a usage error, 255 a break.\n";
  return text;
}

}  // namespace

ParsedArguments ParseArguments(const Tool& tool, int argc, char** argv) {
  Request given;
  static const struct option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                        {"name", required_argument, nullptr, 'n'},
                                        {"rect", required_argument, nullptr, 'r'},
                                        {"format", required_argument, nullptr, 'f'},
                                        {"grid", required_argument, nullptr, kGridOption},
                                        {"skip-blank", no_argument, nullptr, kSkipBlankOption},
                                        {"split", no_argument, nullptr, kSplitOption},
                                        {"show", no_argument, nullptr, kShowOption},
                                        {"palette", required_argument, nullptr, kPaletteOption},
                                        {"nearest", no_argument, nullptr, kNearestOption},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  const char* const short_options = tool.rectangle ? ":o:n:f:r:hV" : ":o:n:f:hV";
  int rectangles = 0;
  opterr = 0;
  optind = 0;  // a full rescan, also when a test parses twice
  for (;;) {
    int long_index = -1;
    const int c = getopt_long(argc, argv, short_options, kLong, &long_index);
    if (c == -1) break;
    switch (c) {
      case 'o':
        if (*optarg == '\0') {
          return UsageError(tool, "the output file's name is empty ('-' is the standard output)");
        }
        given.PasFile = {true, std::string(optarg) == "-" ? std::string() : std::string(optarg)};
        break;
      case 'n':
        given.ProcName = {true, optarg};
        break;
      case 'f': {
        const auto form = srcgen::FormNamed(optarg);
        if (!form) {
          return UsageError(tool,
                            "the form " + Echoed(optarg) + " is none of asm, const, c and bin");
        }
        given.form = *form;
        break;
      }
      case 'r': {
        if (!tool.rectangle) return UsageError(tool, "unrecognized option '--rect'");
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
      case kGridOption: {
        if (!tool.rectangle) return UsageError(tool, "unrecognized option '--grid'");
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
      case kSkipBlankOption:
      case kSplitOption:
        if (!tool.rectangle) {
          return UsageError(tool, "unrecognized option " + Echoed(argv[optind - 1]));
        }
        (c == kSplitOption ? given.split : given.skip_blank) = true;
        break;
      case kShowOption:
        given.show = true;
        break;
      case kPaletteOption:
        given.palette = {true, optarg};
        break;
      case kNearestOption:
        given.nearest = true;
        break;
      case 'h':
        Print(stdout, UsageText(tool));
        return Ended(kExitConverted);
      case 'V':
        Print(stdout, std::string(tool.name) + " 1.0\n");
        return Ended(kExitConverted);
      case ':':
        return UsageError(tool, "option " + Echoed(argv[optind - 1]) + " requires an argument");
      default:
        if (const char* name = LongOptionWithArgument(kLong, argv[optind - 1])) {
          return UsageError(tool, std::string("option '--") + name + "' doesn't allow an argument");
        }
        if (optopt != 0 && optopt < kShowOption) {
          return UsageError(
              tool, "invalid option -- " + Echoed(std::string(1, static_cast<char>(optopt))));
        }
        return UsageError(tool, "unrecognized option " + Echoed(argv[optind - 1]));
    }
  }
  if (given.nearest && !given.palette.set) {
    return UsageError(tool, "option '--nearest' needs '--palette'");
  }
  if (optind < argc) {
    given.PcxFile = {true, argv[optind++]};
  }
  if (optind < argc) return UsageError(tool, "extra argument " + Echoed(argv[optind]));
  return {std::nullopt, given};
}

}  // namespace converters
