#include "converters/checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include "converters/quoting.h"
#include "converters/source.h"
#include "platform/binary_file.h"
#include "platform/iolatch.h"
#include "platform/memory.h"
#include "platform/terminal_input.h"
#include "platform/text_file.h"

namespace converters {

namespace {

// What of a picture the screen shows.
constexpr int32_t kScreenWidth = platform::kSurfaceWidth;

// Gives the text that follows "cannot be opened: " and the like, so it has to read as the end of a
// sentence.
std::string Reason(int error) {
  return platform::IoReasonText(error);
}

// "1 plane", "3 planes".
std::string Counted(int n, const char* one, const char* many) {
  // Only 1 takes the singular; 0 gives "0 planes".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Compares plain ASCII ranges instead of asking isalpha, so the locale cannot let an accented
// letter into a name. Digits are left out, since a name may not begin with one; CheckProcName
// admits them itself.
bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// For each first character of a list's words, the lengths its words come in (bit n: a word of n
// characters, bit 63: of 63 or more): a name whose first character and length no word shares is
// none of the words, found without a comparison. Nearly every piece's name is found so (S1 ...
// S4000 begin with a letter no keyword of the same length begins with).
using LengthsByFirst = std::array<uint64_t, 256>;

constexpr uint64_t LengthBit(size_t length) {
  return uint64_t{1} << std::min<size_t>(length, 63);
}

template <size_t N>
constexpr LengthsByFirst LengthsOf(const std::array<std::string_view, N>& words) {
  LengthsByFirst lengths{};
  for (const std::string_view word : words) {
    lengths[static_cast<unsigned char>(word[0])] |= LengthBit(word.size());
  }
  return lengths;
}

// Pascal's reserved words, in lower case (Pascal compares names without case).
constexpr std::array<std::string_view, 51> kReserved = {
    "and",     "asm",         "array",      "begin",     "case",
    "const",   "constructor", "destructor", "div",       "do",
    "downto",  "else",        "end",        "exports",   "file",
    "for",     "function",    "goto",       "if",        "implementation",
    "in",      "inherited",   "inline",     "interface", "label",
    "library", "mod",         "nil",        "not",       "object",
    "of",      "or",          "packed",     "procedure", "program",
    "record",  "repeat",      "set",        "shl",       "shr",
    "string",  "then",        "to",         "type",      "unit",
    "until",   "uses",        "var",        "while",     "with",
    "xor"};
constexpr LengthsByFirst kReservedLengths = LengthsOf(kReserved);

bool IsReservedWord(std::string_view word) {
  if (word.empty()) return false;
  const auto first = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(word[0])));
  if ((kReservedLengths[first] & LengthBit(word.size())) == 0) return false;
  std::string lower(word);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(kReserved.begin(), kReserved.end(), lower) != kReserved.end();
}

// The keywords of C (C89 to C23) and of C++, since the header is compiled as either; compared with
// case, as C compares names.
constexpr std::array<std::string_view, 123> kCKeywords = {"_Alignas",
                                                          "_Alignof",
                                                          "_Atomic",
                                                          "_BitInt",
                                                          "_Bool",
                                                          "_Complex",
                                                          "_Decimal128",
                                                          "_Decimal32",
                                                          "_Decimal64",
                                                          "_Generic",
                                                          "_Imaginary",
                                                          "_Noreturn",
                                                          "_Static_assert",
                                                          "_Thread_local",
                                                          "alignas",
                                                          "alignof",
                                                          "and",
                                                          "and_eq",
                                                          "asm",
                                                          "auto",
                                                          "bitand",
                                                          "bitor",
                                                          "bool",
                                                          "break",
                                                          "case",
                                                          "catch",
                                                          "char",
                                                          "char16_t",
                                                          "char32_t",
                                                          "char8_t",
                                                          "class",
                                                          "co_await",
                                                          "co_return",
                                                          "co_yield",
                                                          "compl",
                                                          "concept",
                                                          "const",
                                                          "const_cast",
                                                          "consteval",
                                                          "constexpr",
                                                          "constinit",
                                                          "continue",
                                                          "decltype",
                                                          "default",
                                                          "delete",
                                                          "do",
                                                          "double",
                                                          "dynamic_cast",
                                                          "else",
                                                          "enum",
                                                          "explicit",
                                                          "export",
                                                          "extern",
                                                          "false",
                                                          "float",
                                                          "for",
                                                          "friend",
                                                          "goto",
                                                          "if",
                                                          "inline",
                                                          "int",
                                                          "long",
                                                          "mutable",
                                                          "namespace",
                                                          "new",
                                                          "noexcept",
                                                          "not",
                                                          "not_eq",
                                                          "nullptr",
                                                          "operator",
                                                          "or",
                                                          "or_eq",
                                                          "private",
                                                          "protected",
                                                          "public",
                                                          "register",
                                                          "reinterpret_cast",
                                                          "requires",
                                                          "restrict",
                                                          "return",
                                                          "short",
                                                          "signed",
                                                          "sizeof",
                                                          "static",
                                                          "static_assert",
                                                          "static_cast",
                                                          "struct",
                                                          "switch",
                                                          "template",
                                                          "this",
                                                          "thread_local",
                                                          "throw",
                                                          "true",
                                                          "try",
                                                          "typedef",
                                                          "typeid",
                                                          "typename",
                                                          "typeof",
                                                          "typeof_unqual",
                                                          "union",
                                                          "unsigned",
                                                          "using",
                                                          "virtual",
                                                          "void",
                                                          "volatile",
                                                          "wchar_t",
                                                          "while",
                                                          "xor",
                                                          "xor_eq",
                                                          "far",
                                                          "near",
                                                          "huge",
                                                          "_asm",
                                                          "__asm",
                                                          "interrupt",
                                                          "_far",
                                                          "_near",
                                                          "_huge",
                                                          "pascal",
                                                          "cdecl",
                                                          "_cdecl",
                                                          "_pascal",
                                                          "fortran"};
constexpr LengthsByFirst kCKeywordLengths = LengthsOf(kCKeywords);

bool IsCKeyword(std::string_view word) {
  if (word.empty()) return false;
  if ((kCKeywordLengths[static_cast<unsigned char>(word[0])] & LengthBit(word.size())) == 0) {
    return false;
  }
  return std::find(kCKeywords.begin(), kCKeywords.end(), word) != kCKeywords.end();
}

// What is wrong with the picture a look found, for `tool`; empty when nothing is.
std::optional<Refusal> JudgePicture(const Tool& tool, const Request& request,
                                    const std::string& PcxFile,
                                    const vgaunit::PictureProbe& probe) {
  auto refuse = [&](const std::string& reason) { return Refusal::OfPicture(PcxFile, reason); };
  if (!probe.opened) {
    return refuse(probe.open_error == platform::kErrNotAFile
                      ? "is not a regular file"
                      : "cannot be opened: " + Reason(probe.open_error));
  }
  if (probe.read_error != 0) return refuse("cannot be read: " + Reason(probe.read_error));
  if (!probe.header_read) {
    return refuse("is too short to hold a header (" + std::to_string(probe.size) +
                  " bytes, a PCX header has " + std::to_string(vgaunit::kHeaderSize) + ")");
  }
  if (probe.format != vgaunit::PictureFormat::Pcx) return refuse("is not a PCX picture");
  // A 24-bit PCX is read onto the palette of --palette; without one that is what it lacks.
  if (probe.bits == 8 && probe.planes == 3) {
    return refuse(pictures::NeedsPalette("a 24-bit PCX picture"));
  }
  if (probe.bits != 8 || probe.planes != 1) {
    return refuse("is not a 256-colour picture (" + Counted(probe.bits, "bit", "bits") +
                  " per pixel, " + Counted(probe.planes, "plane", "planes") +
                  "; 8 bits with 1 plane are needed)");
  }
  // Onto a palette the picture's own colours are not written: no trailer is needed.
  if (tool.needs_palette && !probe.trailer && !request.palette.set) {
    return refuse("holds no 256-colour palette");
  }
  if (tool.rectangle) {
    if (probe.width < 1 || probe.height < 1) {
      return refuse("holds no pixels (its header gives " + std::to_string(probe.width) + " x " +
                    std::to_string(probe.height) + ")");
    }
    const int32_t lines = probe.header.Bytes_per_line_per_plane;
    if (lines < std::min(probe.width, kScreenWidth)) {
      return refuse("is damaged: its lines hold " + std::to_string(lines) +
                    " bytes, fewer than its width of " + std::to_string(probe.width));
    }
  }
  return std::nullopt;
}

}  // namespace

// A corner is a signed 16-bit number, as the dialogue reads it: no picture that can be read is
// larger (a 256-colour PCX larger than the pictures library reads is refused by its load, with its
// size, once a rectangle reaches beyond the screen).
constexpr int32_t kLargestCorner = INT16_MAX;

int32_t CutWidth(const Picture& picture) {
  return std::clamp(picture.width, 0, kLargestCorner);
}

int32_t CutHeight(const Picture& picture) {
  return std::clamp(picture.height, 0, kLargestCorner);
}

PictureCheck CheckPictureFile(const Tool& tool, const Request& request, const PictureSource& source,
                              const std::string& PcxFile, platform::BinaryFile& file) {
  if (PcxFile.empty()) return Refusal::OfNoPictureName();
  // The loader's own look at the file: only a regular file, and nothing can block on it. Its
  // failures are this answer's refusal, not the run's: the latch is left as it was.
  const std::string name = PictureOpenName(request, source, PcxFile);
  Picture picture;
  picture.probe = vgaunit::ProbePictureToLoad(name, file);
  if (name != PcxFile) picture.standard_input = source.input_identity;
  picture.palette_file = source.palette_identity;
  // The format comes from the first bytes: a PNG, and a PCX of another layout, are the pictures
  // library's.
  // Trimbel takes a palette file as it takes a picture: for its colours. Brakto has no pixels to
  // cut out of one.
  if (tool.rectangle && IsPaletteFile(picture.probe)) {
    return Refusal::OfPicture(PcxFile,
                              "is a palette file, not a picture: it holds colours, no pixels "
                              "(--palette takes it)");
  }
  if (!tool.rectangle && IsPaletteFile(picture.probe)) {
    // A palette file is read whole, with the whole read-ahead.
    const size_t read_ahead = file.ReadAhead();
    file.SetReadAhead(platform::BinaryFile::kReadAheadSize);
    auto refusal = CheckPaletteFile(request, source, PcxFile, file, picture);
    file.SetReadAhead(read_ahead);
    if (refusal) return *refusal;
    return picture;
  }
  if (IsOtherFormat(request, picture.probe)) {
    // Another format is decoded here, whatever the converter needs of it: with the whole
    // read-ahead.
    const size_t read_ahead = file.ReadAhead();
    file.SetReadAhead(platform::BinaryFile::kReadAheadSize);
    auto refusal = CheckOtherPicture(tool, request, source, PcxFile, file, picture);
    file.SetReadAhead(read_ahead);
    if (refusal) return *refusal;
    return picture;
  }
  if (auto refusal = JudgePicture(tool, request, PcxFile, picture.probe)) return *refusal;
  picture.kind = PictureKind::kSeed;
  picture.width = picture.probe.width;
  picture.height = picture.probe.height;
  return picture;
}

std::optional<Refusal> CheckLoad(const Tool& tool, const Request& request,
                                 const std::string& PcxFile, const Picture& checked,
                                 const vgaunit::LoadReport& load) {
  if (checked.kind == PictureKind::kSeed) {
    if (auto refusal = JudgePicture(tool, request, PcxFile, load.probe)) return refusal;
  }
  const vgaunit::PictureProbe& then = checked.probe;
  const vgaunit::PictureProbe& now = load.probe;
  std::string changed;
  if (now.identity != then.identity) {
    changed = "is another file now than when it was checked";
  } else if (now.size != then.size) {
    changed = "has changed since it was checked: " + std::to_string(then.size) + " bytes then, " +
              std::to_string(now.size) + " now";
  } else if (now.header_bytes != then.header_bytes) {
    changed = "has changed since it was checked: its header is another";
  }
  if (!changed.empty()) return Refusal::OfPicture(PcxFile, changed);
  return std::nullopt;
}

OutputCheck CheckPascalFile(const std::string& PasFile, const Picture& picture, srcgen::Form form,
                            bool try_folder, const std::vector<std::string>& flag_files) {
  // What the name stands for, looked at once: the refusals below, and the file Create writes.
  platform::OutputTarget target = platform::TextFile::LookAt(PasFile);
  // Raw bytes on a terminal would be taken as its control sequences.
  if (form == srcgen::Form::kBin && target.IsTerminal()) {
    return Refusal::OfOutput(PasFile,
                             "is a terminal: the bin form's raw bytes are not written to one");
  }
  // The file written, whatever leads there: the standard output, a descriptor's name, a link.
  if (const std::optional<platform::FileIdentity> written = target.Identity()) {
    if ((picture.probe.opened && *written == picture.probe.identity) ||
        written == picture.standard_input) {
      return Refusal::OfOutputIsInput(PasFile, "picture");
    }
    if (written == picture.palette_file) return Refusal::OfOutputIsInput(PasFile, "palette");
    for (const std::string& flags : flag_files) {
      if (written == platform::TextFile::TargetIdentity(flags)) {
        return Refusal::OfOutputIsInput(PasFile, "flag");
      }
    }
  }
  if (PasFile.empty()) return target;  // the standard output
  // What the file layer itself would refuse when it creates the file at the end of the run.
  const int error = try_folder ? platform::TextFile::TryFolder(target) : target.error;
  if (error != 0) return Refusal::OfPascalFile(PasFile, "cannot be created: " + Reason(error));
  return target;
}

// Free Pascal refuses a longer identifier where the program names the procedure (its declaration
// is cut short, the use is not). Turbo Pascal takes any length but tells names apart by their
// first 63 characters.
constexpr size_t kLongestPascalName = 127;

// Finds the first rule the name breaks, in the order form, reserved words, length; `why` stays
// null when none is broken. The two languages differ: "Begin" is refused for Pascal but passes for
// C, and "far" the other way round.
std::optional<Refusal> CheckProcName(const std::string& ProcName, srcgen::Form form) {
  // The test for an empty name must come first, as it keeps ProcName[0] from being read when there
  // is no character.
  bool identifier = !ProcName.empty() && IsIdentifierStart(ProcName[0]);
  for (const char c : ProcName) {
    // The loop sees the first character again, but cannot make good a failure found above: "1abc"
    // stays refused although its digit is allowed here, and "a-b" fails at the hyphen.
    if (!IsIdentifierStart(c) && !(c >= '0' && c <= '9')) identifier = false;
  }
  // Every form other than the C one is held to the Pascal rules.
  const bool c = form == srcgen::Form::kC;
  const char* why = nullptr;
  if (!identifier) {
    why = c ? "it must be a C identifier: a letter or \"_\", then letters, digits and \"_\""
            : "it must be a Pascal identifier: a letter or \"_\", then letters, digits and \"_\"";
  } else if (c && IsCKeyword(ProcName)) {
    why = "it is a keyword of C or C++ (or of a DOS C compiler)";
  } else if (!c && IsReservedWord(ProcName)) {
    why = "it is a reserved word of Pascal";
  } else if (!c && ProcName.size() > kLongestPascalName) {
    // The number in this text is written out and must be changed together with kLongestPascalName.
    // A name of 127 characters passes, one of 128 does not.
    why = "it is longer than the 127 characters Free Pascal takes in an identifier";
  }
  if (why == nullptr) return std::nullopt;
  return Refusal::OfProcName(ProcName, why);
}

// Both ends belong to the range. `what` becomes the subject of the reason, so it must be a name
// that fits before "must lie in 0..319".
std::optional<Refusal> CheckNumber(const char* what, int64_t value, int64_t lo, int64_t hi) {
  if (value >= lo && value <= hi) return std::nullopt;
  const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
  // With lo above hi, say 10 and 9, no value can pass, and "must lie in 10..9" would help nobody;
  // the message then says that no place is left.
  return Refusal::OfNumber(value, lo > hi ? std::string(what) + " has no place left in the picture"
                                          : std::string(what) + " must lie in " + range);
}

std::optional<Refusal> CheckRectangle(const std::string& PcxFile, const int64_t (&r)[4],
                                      const Picture& picture) {
  const std::string corners = std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                              std::to_string(r[2]) + "," + std::to_string(r[3]);
  const int64_t w = CutWidth(picture);
  const int64_t h = CutHeight(picture);
  std::string why;
  if (r[2] < r[0] || r[3] < r[1]) {
    why = "is empty: X2 must not be less than X1, nor Y2 less than Y1";
  } else if (r[0] < 0 || r[0] > w - 1 || r[2] > w - 1) {
    why = "is not inside the picture: columns run from 0 to " + std::to_string(w - 1);
  } else if (r[1] < 0 || r[1] > h - 1 || r[3] > h - 1) {
    why = "is not inside the picture: rows run from 0 to " + std::to_string(h - 1);
  } else {
    return std::nullopt;
  }
  return Refusal::OfRectangle(PcxFile, corners, why);
}

}  // namespace converters
