/*
 * Turns a command line into a Request, or into the exit code that ends the run before anything is
 * converted. ParseArguments first replaces the flag files by their words, then hands one flat
 * argument array to ParseWords, which lets getopt_long walk it. Checks of a single value are made
 * as its option is met; those that involve several options wait until all are read, so that the
 * order on the command line does not matter to them. Last come the environment's switch and the
 * name made from the output file, which depend on the finished request. The first error prints its
 * message and ends the parse. The usage text comes from the same option table as getopt's arrays.
 */
#include "converters/options.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "converters/checks.h"
#include "converters/frontend.h"
#include "converters/option_table.h"
#include "converters/quoting.h"
#include "converters/refusal.h"
#include "platform/number.h"

namespace converters {

namespace {

// Flushed at once, so that the text is out before the caller goes on to end the run.
void Print(FILE* to, const std::string& text) {
  std::fputs(text.c_str(), to);
  std::fflush(to);
}

// What was typed, echoed in a usage error: in single quotes, or as QuotedName writes it where it
// holds a byte that the terminal would act on ('-r'$'\033''[2J').
std::string Echoed(std::string_view typed) {
  // Where QuotedName changed the text, the result already carries its own quoting; plain quotes
  // are added only to a text that came back unchanged, so none is quoted twice.
  std::string quoted = QuotedName(typed);
  if (quoted == typed) quoted = "'" + quoted + "'";
  return quoted;
}

// Prints the error and the pointer to --help on the standard error and gives back the failure code
// with an empty request, so that a caller can report and leave in a single return statement.
ParsedArguments UsageError(const Tool& tool, const std::string& line) {
  Print(stderr, std::string(tool.name) + ": " + line + "\nTry '" + tool.name + " --help'.\n");
  return {kExitFailed, {}};
}

// Ends the run without a word of its own: for --help and --version, which have printed their text,
// and for a flag file whose failure has already been reported.
ParsedArguments Ended(int code) {
  return {code, {}};
}

// One integer of a rectangle or a grid, as the console reads numbers. Its magnitude is capped at
// 2^62, far beyond any picture, so that no size overflows; a number beyond that sets
// `out_of_range`.
bool ParseInteger(std::string_view text, int64_t& value, bool* out_of_range = nullptr) {
  constexpr int64_t kCap = int64_t{1} << 62;
  const platform::NumberParse parse = platform::ParseInteger(text, -kCap, kCap, value);
  // A number beyond the cap still counts as a number: the result is true, and only the flag tells
  // it apart. A caller that has to refuse it must therefore pass the flag and look at it, or check
  // the value's range itself.
  if (parse == platform::NumberParse::OutOfRange && out_of_range != nullptr) *out_of_range = true;
  return parse != platform::NumberParse::NotANumber;
}

// The flag is only ever set here, never cleared, so the caller starts it at false; one number out
// of range then marks the whole rectangle.
bool ParseRectangle(std::string_view text, int64_t (&rect)[4], bool& out_of_range) {
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',');
    // A comma has to follow each of the first three numbers and none the fourth. "1,2,3" fails at
    // the third number, which has no comma behind it, and "1,2,3,4,5" at the fourth, which has
    // one.
    if ((i < 3) != (comma != std::string_view::npos)) return false;
    // For the last number `comma` is npos, and substr then takes all that is left.
    if (!ParseInteger(text.substr(0, comma), rect[i], &out_of_range)) return false;
    text = i < 3 ? text.substr(comma + 1) : std::string_view{};
  }
  return true;
}

// "X1,Y1,X2,Y2" or "X1,Y1,X2,Y2=NAME".
bool ParseRectangleOption(std::string_view text, PieceOption& piece, bool& out_of_range) {
  // The first "=" separates, so a name may hold further ones: "0,0,15,15=A=B" names the piece
  // "A=B" here.
  const size_t equals = text.find('=');
  if (equals != std::string_view::npos) {
    piece.name = std::string(text.substr(equals + 1));
    // An empty name is refused because an empty `name` means elsewhere that none was given:
    // NameNeeded would then ask for the -n name although "=" had been typed.
    if (piece.name.empty()) return false;
    text = text.substr(0, equals);
  }
  return ParseRectangle(text, piece.rect, out_of_range);
}

// "WxH" or "WxH+X+Y": the cells' width and height, then where the first cell's corner stands.
bool ParseGrid(std::string_view text, PieceOption& piece) {
  // A grid keeps its numbers in the same four places as a rectangle, with another meaning:
  // "16x8+4+2" becomes {16, 8, 4, 2}, width, height, X and Y. Code that reads `rect` has to look
  // at `grid` first.
  piece.grid = true;
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  const std::string_view size = text.substr(0, x);
  std::string_view rest = text.substr(x + 1);
  const size_t plus = rest.find('+');
  const std::string_view height = rest.substr(0, plus);
  // The numbers are parsed before their first characters are looked at below.
  if (!ParseInteger(size, piece.rect[0]) || !ParseInteger(height, piece.rect[1])) return false;
  // The sizes are plain digits: "-16x8" is refused for its sign, whatever number it would make.
  if (size.front() == '+' || size.front() == '-' || height.front() == '+' ||
      height.front() == '-') {
    return false;
  }
  // Without "+X+Y" the last two numbers keep the values that PieceOption starts with.
  if (plus == std::string_view::npos) return true;
  rest = rest.substr(plus + 1);
  const size_t second = rest.find('+');
  // X and Y come together or not at all, so "16x8+4" is refused.
  if (second == std::string_view::npos) return false;
  const std::string_view left = rest.substr(0, second);
  const std::string_view top = rest.substr(second + 1);
  // The tests for an empty text come first, since front() may not be called on one.
  if (left.empty() || top.empty() || left.front() == '-' || top.front() == '-' ||
      left.front() == '+' || top.front() == '+') {
    return false;
  }
  return ParseInteger(left, piece.rect[2]) && ParseInteger(top, piece.rect[3]);
}

// A whole number lo..hi, nothing else.
bool ParseBounded(std::string_view text, int64_t lo, int64_t hi, int& value) {
  int64_t v = 0;
  // The sign is refused before the number is read, so "+5" fails even where 5 lies in the range.
  // `value` is written only on success; a failed parse leaves it as it was.
  if (text.empty() || text.front() == '+' || text.front() == '-' || !ParseInteger(text, v) ||
      v < lo || v > hi) {
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// "N" or "N:R,G,B": the steps, and the 6-bit colour faded to.
bool ParseFade(std::string_view text, int& steps, platform::Rgb6& target) {
  // "16:63,0,0" gives 16 steps towards full red. Without a colon substr takes the whole text as
  // the number of steps.
  const size_t colon = text.find(':');
  // The lower bound of 1 is relied on further down, where `fade_steps` above 0 is what tells that
  // --fade was given.
  if (!ParseBounded(text.substr(0, colon), 1, 256, steps)) return false;
  // Black is the target unless a colour follows. It is set anew each time, so that a later "--fade
  // 8" does not keep the colour of an earlier one.
  target = {};
  if (colon == std::string_view::npos) return true;
  std::string_view rest = text.substr(colon + 1);
  uint8_t* components[] = {&target.r, &target.g, &target.b};
  for (int i = 0; i < 3; ++i) {
    const size_t comma = rest.find(',');
    // Exactly three numbers, by the same rule as in ParseRectangle: a comma behind the first two
    // and none behind the third.
    if ((i < 2) != (comma != std::string_view::npos)) return false;
    int v = 0;
    // 63 is the largest value of a 6-bit component, so the number also fits the byte it is stored
    // in.
    if (!ParseBounded(rest.substr(0, comma), 0, 63, v)) return false;
    *components[i] = static_cast<uint8_t>(v);
    rest = i < 2 ? rest.substr(comma + 1) : std::string_view{};
  }
  return true;
}

constexpr size_t kWidth = 80;
constexpr size_t kUsageIndent = 9;  // the usage line's continuation
constexpr size_t kHelpColumn = 24;  // where an option's help begins

// `words` added to `text`, whose last line is `column` wide: each behind a space where it still
// fits in kWidth columns, else at the start of a line indented by `indent`.
void AppendWords(std::string& text, size_t& column, const std::vector<std::string>& words,
                 size_t indent) {
  // The first word is put where the text stands, with neither a space nor a break before it, as
  // the caller has already placed the column. A later word may end exactly in column 80: at column
  // 75 one of four characters still fits, and one of five begins a new line. Words are never
  // divided, so one longer than a line runs over it. `column` is handed back up to date.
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
    // Where no space is left, min turns npos into the text's length, so the last word ends like
    // the others and the next `from` lies past the end and stops the loop.
    const size_t space = std::min(paragraph.find(' ', from), paragraph.size());
    // Two spaces in a row give an empty stretch, which is skipped, so no empty word reaches the
    // wrapping.
    if (space > from) words.emplace_back(paragraph.substr(from, space - from));
    from = space + 1;
  }
  return words;
}

// "Usage: brakto [-o FILE] ... [PICTURE]": the options the table puts on the usage line, by their
// short name where they have one.
std::string UsageLine(const Tool& tool) {
  // Each option with its value is one word of this list, spaces included, so that a line is never
  // broken between "-o" and "FILE".
  std::vector<std::string> words = {"Usage:", tool.name};
  for (const OptionEntry& option : OptionTable()) {
    if (!Takes(tool, option) || option.synopsis == Synopsis::kLeftOut) continue;
    // gcc's spellings of the dependency options, as a build writes them.
    std::string word = option.id == OptionId::kDependencies     ? std::string("-MD")
                       : option.id == OptionId::kDependencyFile ? std::string("-MF")
                       : option.letter != '\0'                  ? std::string{'-', option.letter}
                                                                : std::string("--") + option.name;
    if (option.argument != nullptr) word += std::string(" ") + option.argument;
    // --nearest only beside --palette.
    if (option.id == OptionId::kPalette) word += " [--nearest]";
    // The brackets close around the whole of it, giving "[--palette FILE [--nearest]]"; the dots
    // of a repeated option stand outside them.
    words.push_back("[" + word + "]" + (option.synopsis == Synopsis::kRepeated ? "..." : ""));
  }
  words.emplace_back("[@FILE]...");
  words.emplace_back("[PICTURE]");
  std::string text;
  size_t column = 0;
  AppendWords(text, column, words, kUsageIndent);
  return text + "\n";
}

// "  -o, --output=FILE     the Pascal file; ...": the option's names, and its help from the help
// column on (below them when they reach it), wrapped.
std::string OptionHelp(const OptionEntry& option) {
  // Without a letter, five spaces take the place of "  -o,", so that all long names begin in the
  // same column.
  std::string text =
      option.letter != '\0' ? std::string{' ', ' ', '-', option.letter, ','} : std::string(5, ' ');
  text += std::string(" --") + option.name;
  if (option.argument != nullptr) text += std::string("=") + option.argument;
  // At least two spaces have to remain between the names and the help. "--allow-reserved" ends at
  // column 22 and just fits; "--dependency-file=FILE" ends at 28, so its help starts on the next
  // line.
  if (text.size() + 2 <= kHelpColumn) {
    text.resize(kHelpColumn, ' ');
  } else {
    text += '\n' + std::string(kHelpColumn, ' ');
  }
  // Both branches leave the last line exactly kHelpColumn wide, which is the state AppendWords has
  // to be told.
  size_t column = kHelpColumn;
  AppendWords(text, column, Words(option.help), kHelpColumn);
  return text + "\n";
}

// The options come from the table, while the sentences around them are fixed text broken by hand.
// A change to these, or to the limits and exit codes they mention, has to be made here.
std::string UsageText(const Tool& tool) {
  std::string text = UsageLine(tool);
  text += tool.rectangle
              ? "Cut a rectangle out of a PCX or PNG picture and write it as a Pascal\n"
                "procedure of Db lines.\n"
              : "Write the colours of a PCX or PNG picture as a Pascal procedure of Db lines.\n";
  text +=
      "Every answer not given here is asked on the terminal, when the standard input\n"
      "is one; with all of them given, nothing is asked and no terminal is needed.\n"
      "A PICTURE of \"-\" is read from the standard input (at most 16 MiB).\n"
      "Without -n, the name is made of -o FILE's stem (sprites.bin: Sprites).\n"
      "An argument @FILE stands for the options written in FILE, one or more a line\n"
      "(\"#\" begins a comment).\n\n";
  for (const OptionEntry& option : OptionTable()) {
    if (Takes(tool, option)) text += OptionHelp(option);
  }
  text += "\nExit status: 0 converted, ";
  // Broken before 80 columns.
  text += tool.rectangle ? "1 the rectangle refused (or with --check a file\nthat differs), "
                           "2 a failure or a usage error, 255 a break.\n"
                         : "1 with --check a file that differs, 2 a failure or\na usage error, "
                           "255 a break.\n";
  return text;
}

// A usage error that getopt_long reports as '?': a value given to an option that takes none, an
// unknown short option, an ambiguous abbreviation of long options or an unknown long option, with
// getopt's own words.
ParsedArguments Misused(const Tool& tool, int optopt_given, std::string_view word) {
  // The order of the tests follows what getopt_long leaves in optopt. For "--split=3" it is the
  // value of that option, which the table knows. For an unknown short option it is the character
  // typed, which the table does not know. For a long option that is unknown or ambiguous it is 0,
  // and only the word itself tells more.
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

// The words of a flag file: split at white space, a word in single or double quotes taken whole,
// a backslash taking the next byte as it stands, a "#" at a word's start beginning a comment to
// the line's end. False when a quote is not closed.
bool SplitFlagFile(const std::string& text, std::vector<std::string>& words) {
  std::string word;
  // Kept apart from `word` being empty, so that a pair of quotes with nothing between them still
  // yields an empty word, as an option's value may be one.
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // The exchange hands the word over and leaves an empty one for the next. White space after
      // white space finds no word begun and adds none.
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else if (c == '#' && !in_word) {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '\\') {
      // The byte taken may be a quote, a space, a "#" or a newline; a backslash before a newline
      // thus puts the newline into the word and does not join two lines. At the very end of the
      // text there is nothing to take, and only the word is begun.
      if (++i < text.size()) word += text[i];
      in_word = true;
    } else if (c == '\'' || c == '"') {
      // Between quotes everything up to the next quote of the same kind is copied as it stands,
      // backslashes and the other kind of quote included.
      const size_t end = text.find(c, i + 1);
      if (end == std::string::npos) return false;
      word.append(text, i + 1, end - i - 1);
      // Set on the closing quote, which the loop then steps over. The word stays open, so
      // --name='a b'c is one word.
      i = end;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  // A last word with no white space behind it has not been stored yet.
  if (in_word) words.push_back(word);
  return true;
}

// Bounds the recursion of Expanded. A flag file that names itself is read ten times, and the next
// attempt ends the run with an error instead of going on without end.
constexpr int kFlagFileDepth = 10;

// The whole of a flag file into `text`; 0, or the error of its open or of a read (a folder is
// refused by its read, EISDIR). Read with the system's calls: the C++ library's streams would
// bring their locales into every program, and their start-up into every run.
int ReadFlagFile(const std::string& name, std::string& text) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    // Stored before close, which may change errno. After an error `text` may hold the part read so
    // far, so the result has to be looked at before it is used.
    if (got < 0) error = errno;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return error;
}

// The arguments with every "@FILE" replaced by the words of FILE (whose own "@FILE" words are read
// in turn) and gcc's "-MD", "-MF FILE" and "-MFFILE" spelled as the long options; nothing after
// "--" is touched. Empty, after the one line of its failure, when a flag file cannot be read.
std::optional<std::vector<std::string>> Expanded(const Tool& tool,
                                                 const std::vector<std::string>& args,
                                                 std::vector<std::string>& flag_files, int depth) {
  std::vector<std::string> words;
  bool ended = false;
  for (const std::string& arg : args) {
    // Behind "--" words are operands and no longer options, so "@x" or "-MD" there can be the name
    // of a picture.
    if (ended) {
      words.push_back(arg);
      continue;
    }
    // The mark itself is not dropped: it falls through to the last branch, because getopt_long has
    // to see it as well.
    if (arg == "--") ended = true;
    // A lone "@" names no file and is passed on as an ordinary word. Options and their values are
    // not told apart yet at this stage, so a value that begins with "@" is replaced like any other
    // word.
    if (arg.size() > 1 && arg[0] == '@') {
      const std::string name = arg.substr(1);
      const auto fail = [&](const std::string& reason) -> std::optional<std::vector<std::string>> {
        Print(stderr, std::string(tool.name) + ": " + QuotedName(name) + ": " + reason + "\n");
        return std::nullopt;
      };
      // Tested before the file is opened. The command line is at depth 0, so files at depths 0 to
      // 9 are read.
      if (depth >= kFlagFileDepth) return fail("flag files nested more than 10 deep");
      std::string text;
      if (const int error = ReadFlagFile(name, text)) return fail(std::strerror(error));
      std::vector<std::string> inner;
      if (!SplitFlagFile(text, inner)) return fail("a quote is not closed");
      // Listed only once it is read and split, and before the files it names itself, so the list
      // runs from the outside in. ParseWords later refuses a dependency file that is among them.
      flag_files.push_back(name);
      auto expanded = Expanded(tool, inner, flag_files, depth + 1);
      // The inner call has already printed its line; a second one here would report the failure
      // twice.
      if (!expanded) return std::nullopt;
      words.insert(words.end(), expanded->begin(), expanded->end());
    } else if (arg == "-MD") {
      // These spellings have to be replaced before getopt_long sees them, as it would take "-MD"
      // for the two short options M and D.
      words.emplace_back("--dependencies");
    } else if (arg == "-MF") {
      // The file's name is the next word; it is left alone here, and getopt_long joins the two.
      words.emplace_back("--dependency-file");
    } else if (arg.starts_with("-MF")) {
      // "-MFout.d" becomes "--dependency-file=out.d". The exact "-MF" has to be tested before this
      // branch, which would otherwise take it with an empty name.
      words.push_back("--dependency-file=" + arg.substr(3));
    } else {
      words.push_back(arg);
    }
  }
  return words;
}

// The procedure's name made of the output file's name: its stem (up to the first ".") with every
// byte that is no letter, digit or "_" made a "_", its first letter upper case ("sprites.bin" ->
// "Sprites"). Empty with `why` set when it makes no name the form takes.
std::string NameOfOutput(const std::string& PasFile, srcgen::Form form, std::string& why) {
  // Without a "/" rfind gives npos, which plus 1 is 0, so the whole name is taken.
  // "out/my-sprite.v2.pas" leads over "my-sprite" and "my_sprite" to "My_sprite".
  std::string stem = PasFile.substr(PasFile.rfind('/') + 1);
  stem = stem.substr(0, stem.find('.'));
  for (char& c : stem) {
    // Letters are compared as plain ASCII, without the locale, so each byte of an accented UTF-8
    // letter becomes a "_" of its own.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) c = '_';
  }
  if (!stem.empty() && stem[0] >= 'a' && stem[0] <= 'z') stem[0] = static_cast<char>(stem[0] - 32);
  // The case of a name such as ".pas", whose first "." is its first character, or of one that ends
  // in "/".
  if (stem.empty()) {
    why = "it has no stem";
    return {};
  }
  // A name made here has to pass the same check as one that is given, for the form chosen. So the
  // form must be settled before this is called.
  if (const std::optional<Refusal> r = CheckProcName(stem, form)) {
    // The reason is taken from behind its first ": ", as the line built here already names the
    // stem.
    why = "\"" + stem + "\": " + r->reason.substr(r->reason.find(": ") + 2);
    return {};
  }
  return stem;
}

ParsedArguments ParseWords(const Tool& tool, int argc, char** argv, Request given) {
  const GetoptArrays arrays = GetoptArraysOf(tool);
  int rectangles = 0;
  bool rect_auto = false;  // -r auto: the whole picture's drawing, or with --grid each cell's
  // getopt_long prints nothing itself; the messages are made here, where Echoed can quote what was
  // typed.
  opterr = 0;
  optind = 0;  // a full rescan, also when a test parses twice
  for (;;) {
    const int c =
        getopt_long(argc, argv, arrays.short_options.c_str(), arrays.long_options.data(), nullptr);
    if (c == -1) break;
    // Comes back for a missing value because the short options begin with ":"; otherwise it would
    // be '?' like the other errors.
    if (c == ':') {
      return UsageError(tool, "option " + Echoed(argv[optind - 1]) + " requires an argument");
    }
    const OptionEntry* option = c == '?' ? nullptr : OptionOfValue(tool, c);
    // A null entry covers both '?' and a value the table does not know, so the switch below always
    // has an entry to read.
    if (option == nullptr) return Misused(tool, optopt, argv[optind - 1]);
    switch (option->id) {
      case OptionId::kOutput:
        // An empty name has to be refused, since the empty text is what "-" is turned into just
        // below: from there on, set and empty means the standard output.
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
        // The palette files' forms are Trimbel's alone.
        if (tool.rectangle && (!form || srcgen::IsPaletteFile(*form))) {
          // A converter that cuts gets the same message for an unknown form and for a palette
          // file's form, so the forms it lists are just those it takes.
          return UsageError(tool,
                            "the form " + Echoed(optarg) + " is none of asm, const, c and bin");
        }
        if (!form) {
          return UsageError(
              tool, "the form " + Echoed(optarg) + " is none of asm, const, c, bin, gpl and jasc");
        }
        given.form = *form;
        break;
      }
      case OptionId::kRect: {
        const std::string_view text = optarg;
        if (text == "auto") {
          // No piece is added here. Beside a --grid, `trim` applies to its cells; with no piece at
          // all, the step after the loop adds the whole picture.
          rect_auto = given.trim = true;
          break;
        }
        // Caught before the general parse, which would call it "not four integers" and hide that
        // only the name is wrong.
        if (text.starts_with("auto=")) {
          return UsageError(
              tool, "the rectangle " + Echoed(optarg) + " takes no name: '-r auto' is named by -n");
        }
        PieceOption piece;
        bool out_of_range = false;
        if (!ParseRectangleOption(optarg, piece, out_of_range)) {
          return UsageError(
              tool, "the rectangle " + Echoed(optarg) + " is not four integers X1,Y1,X2,Y2");
        }
        // Told apart from a malformed text, so that four proper integers of which one is too large
        // get a message that fits.
        if (out_of_range) {
          return UsageError(tool, "the rectangle " + Echoed(optarg) + " is out of range");
        }
        // Only rectangles are counted, from 1 and named ones too; a grid takes no number. Of "-r A
        // --grid G -r B" the rectangles are 1 and 2, while `pieces` keeps all three in the order
        // given.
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
      case OptionId::kFade:
        if (!ParseFade(optarg, given.fade_steps, given.fade_target)) {
          return UsageError(tool, "the fade " + Echoed(optarg) +
                                      " is not N or N:R,G,B with 1 <= N <= 256 and R, G, B "
                                      "0..63");
        }
        break;
      case OptionId::kShade:
        // The lower bound of 1 leaves 0 to mean that --shade was not given, as the checks after
        // the loop read it.
        if (!ParseBounded(optarg, 1, 256, given.shade_levels)) {
          return UsageError(tool,
                            "the shade " + Echoed(optarg) + " is not a number of levels 1..256");
        }
        break;
      case OptionId::kRemap:
        if (*optarg == '\0') return UsageError(tool, "the file of '--remap' is empty");
        given.remap = {true, optarg};
        break;
      case OptionId::kReserve: {
        const palettes::RangesRead read = palettes::ParseRanges(optarg);
        // The refusal is worded to follow the echoed text and complete the sentence.
        if (!read.refusal.empty()) {
          return UsageError(tool, "the reserved indices " + Echoed(optarg) + " " + read.refusal);
        }
        given.reserved = read.reserved;
        break;
      }
      case OptionId::kPad:
        given.pad = true;
        break;
      case OptionId::kAllowReserved:
        given.allow_reserved = true;
        break;
      case OptionId::kStrict:
        given.strict = true;
        break;
      case OptionId::kRounding:
        if (std::string_view(optarg) == "floor") {
          given.rounding = palettes::Rounding::kFloor;
        } else if (std::string_view(optarg) == "nearest") {
          given.rounding = palettes::Rounding::kNearest;
        } else {
          return UsageError(tool,
                            "the rounding " + Echoed(optarg) + " is neither floor nor nearest");
        }
        break;
      case OptionId::kHelp:
        // Acts as soon as it is met: an error in an option before it is reported instead, and what
        // stands behind it is not read.
        Print(stdout, UsageText(tool));
        return Ended(kExitConverted);
      case OptionId::kKey: {
        int64_t key = 0;
        bool out_of_range = false;
        // The flag is needed beside the bounds, because ParseInteger also returns true for a
        // number beyond its cap.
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
      case OptionId::kPick:
        given.pick = true;
        break;
      case OptionId::kVersion:
        Print(stdout, std::string(tool.name) + " 1.0\n");
        return Ended(kExitConverted);
      case OptionId::kNoDialogue:
        // Holds the name of what switched the dialogue off and not just a flag, as the message
        // about missing answers quotes it.
        given.no_dialogue = "--no-dialogue";
        break;
      case OptionId::kCheck:
        given.check = true;
        break;
      case OptionId::kDependencies:
        given.dependencies = true;
        break;
      case OptionId::kDependencyFile:
        if (*optarg == '\0') return UsageError(tool, "the dependency file's name is empty");
        // Naming the file is enough to ask for the rule; "-MD" need not be given as well.
        given.dependencies = true;
        given.dependency_file = optarg;
        break;
      case OptionId::kVerbose:
        given.verbose = true;
        break;
      case OptionId::kPreview:
        if (*optarg == '\0') return UsageError(tool, "the preview file's name is empty");
        given.preview = optarg;
        break;
      case OptionId::kTrim:
        given.trim = true;
        break;
    }
  }
  // Looked for only now, so that "-r auto" is refused beside a rectangle given before or behind
  // it. A grid does not count, since "-r auto" may be combined with one.
  const bool rectangle_given = std::any_of(given.pieces.begin(), given.pieces.end(),
                                           [](const PieceOption& p) { return !p.grid; });
  if (rect_auto && rectangle_given) {
    return UsageError(tool,
                      "'-r auto' is the whole picture trimmed, beside no other -r; '--trim' trims "
                      "each rectangle given");
  }
  // Trimming with no rectangle or grid given: the whole picture, trimmed to its drawing.
  if (given.trim && given.pieces.empty()) {
    PieceOption whole;
    whole.whole = true;
    given.pieces.push_back(whole);
  }
  // The three are counted by what their options leave behind: a number above 0, or an answer that
  // is set. Two of them already make the sum exceed 1.
  const int tables = static_cast<int>(given.fade_steps > 0) +
                     static_cast<int>(given.shade_levels > 0) + static_cast<int>(given.remap.set);
  if (tables > 1) {
    return UsageError(tool, "only one of '--fade', '--shade' and '--remap' can be given");
  }
  if (srcgen::IsPaletteFile(given.form) && (given.shade_levels > 0 || given.remap.set)) {
    return UsageError(tool, std::string("the ") + std::string(srcgen::FormName(given.form)) +
                                " form holds colours, not the indices of '--shade' and '--remap'");
  }
  if (srcgen::IsPaletteFile(given.form) && given.fade_steps > 0) {
    return UsageError(tool, std::string("the ") + std::string(srcgen::FormName(given.form)) +
                                " form holds one palette, not the tables of '--fade'");
  }
  if (given.allow_reserved && !given.reserved.Any()) {
    return UsageError(tool, "option '--allow-reserved' needs '--reserve'");
  }
  // For the converter that writes the palette, only these two tables search for a nearest colour,
  // so the reserved indices would have no effect without them.
  if (!tool.rectangle && given.reserved.Any() && given.shade_levels == 0 && !given.remap.set) {
    return UsageError(tool, "option '--reserve' needs '--shade' or '--remap'");
  }
  if (given.strict && !given.palette.set) {
    return UsageError(tool, "option '--strict' needs '--palette'");
  }
  if (given.nearest && !given.palette.set) {
    return UsageError(tool, "option '--nearest' needs '--palette'");
  }
  // "--phases 1" is what holds without the option, so it passes with either layout.
  if (given.phases != 1 && !given.planar) {
    return UsageError(tool, "option '--phases' needs '--layout planar'");
  }
  if (given.table.set && given.form != srcgen::Form::kBin) {
    return UsageError(tool,
                      "option '--table' needs '--format bin' (the const and c forms hold their "
                      "table)");
  }
  // getopt_long has by now moved the words that are no options behind the others, so the picture
  // may have stood anywhere among them. One is taken, and a second is an error.
  if (optind < argc) {
    given.PcxFile = {true, argv[optind++]};
  }
  if (optind < argc) return UsageError(tool, "extra argument " + Echoed(argv[optind]));
  // The command line goes first: where --no-dialogue was given, its name stays in place and the
  // environment is not read.
  if (given.no_dialogue.empty()) {
    const char* off = std::getenv(kNoDialogueVariable);
    if (off != nullptr && *off != '\0' && std::string_view(off) != "0") {
      given.no_dialogue = kNoDialogueVariable;
    }
  }
  // Three states are told apart from here on: a file with a name, the standard output (set but
  // empty), and no answer yet, which is no error at this point.
  const bool named_output = given.PasFile.set && !given.PasFile.value.empty();
  if (given.check && given.PasFile.set && !named_output) {
    return UsageError(tool, "option '--check' needs a file to compare, not the standard output");
  }
  // Writing the rule there would overwrite the result or one of the inputs. The flag files count
  // as inputs too, which is why Expanded collects them.
  if (!given.dependency_file.empty() &&
      ((named_output && given.dependency_file == given.PasFile.value) ||
       (given.PcxFile.set && given.dependency_file == given.PcxFile.value) ||
       std::find(given.flag_files.begin(), given.flag_files.end(), given.dependency_file) !=
           given.flag_files.end())) {
    return UsageError(tool, "the dependency file " + Echoed(given.dependency_file) +
                                " is a file the run reads or writes");
  }
  // Without "-MF" the rule's file gets its name from the output's, and the standard output has
  // none to give.
  if (given.dependencies && given.dependency_file.empty() && given.PasFile.set && !named_output) {
    return UsageError(tool, "option '-MD' on the standard output needs '-MF FILE'");
  }
  // Comes last because it needs the final form, which decides what a valid name is, and the
  // finished list of pieces, which decides whether a name is needed. With no output named, the
  // name stays unset and counts as a missing answer.
  if (!given.ProcName.set && named_output && NameNeeded(given)) {
    std::string why;
    const std::string name = NameOfOutput(given.PasFile.value, given.form, why);
    // An empty name is the sign of failure, and `why` then holds the reason.
    if (name.empty()) {
      return UsageError(tool, "no name can be made of the output " + Echoed(given.PasFile.value) +
                                  " (" + why + "); give -n NAME");
    }
    given.ProcName = {true, name};
    given.name_from_output = true;
  }
  // No exit code means that the run goes on with this request.
  return {std::nullopt, given};
}

}  // namespace

// The expansion writes the flag files' names straight into the request that ParseWords then
// completes, so it has to run first.
ParsedArguments ParseArguments(const Tool& tool, int argc, char** argv) {
  Request given;
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto expanded = Expanded(tool, args, given.flag_files, 0);
  if (!expanded) return Ended(kExitFailed);
  std::vector<std::string> words = *expanded;
  // getopt_long begins at the second word and takes the first for the program's name, so one has
  // to stand in front.
  words.insert(words.begin(), argc > 0 ? argv[0] : tool.name);
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  // The pointers lead into the strings of `words`, which therefore may not be changed or grown
  // from here until ParseWords returns. getopt_long reorders only the pointers.
  for (std::string& word : words) pointers.push_back(word.data());
  // Closes the array as the system closes argv; the count passed on does not include it.
  pointers.push_back(nullptr);
  return ParseWords(tool, static_cast<int>(words.size()), pointers.data(), std::move(given));
}

}  // namespace converters
