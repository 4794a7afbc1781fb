#include "converters/checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "converters/diagnostics.h"
#include "platform/dosfile.h"
#include "platform/iolatch.h"
#include "platform/memory.h"
#include "vgaunit/vgaunit.h"

namespace converters {

namespace {

constexpr int64_t kTrailerSize = 769;
constexpr uint8_t kPaletteMarker = 12;

// "1 plane", "3 planes".
std::string Counted(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
// What of a picture the screen shows.
constexpr int32_t kScreenWidth = platform::kSurfaceWidth;
constexpr int32_t kScreenHeight = platform::kSurfaceHeight;

Refusal RefusePascal(const std::string& PasFile, const std::string& reason) {
  return {true, "The Pascal file \"" + PasFile + "\" " + reason + ".", PasFile, reason, 2, false};
}

std::string Reason(int error) {
  return platform::IoReasonText(error);
}

bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsReservedWord(std::string_view word) {
  static constexpr std::array<std::string_view, 51> kReserved = {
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
  std::string lower(word);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(kReserved.begin(), kReserved.end(), lower) != kReserved.end();
}

// The keywords of C (C89 to C23) and of C++, since the header is compiled as either; compared with
// case, as C compares names.
bool IsCKeyword(std::string_view word) {
  static constexpr std::array<std::string_view, 123> kKeywords = {"_Alignas",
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
  return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}

}  // namespace

Refusal CheckPictureFile(const std::string& PcxFile) {
  front.picture_known = false;
  if (PcxFile.empty()) {
    return {true, "No picture file name was given.", "", "no picture file name was given", 2,
            false};
  }
  // The file layer's own open: only a regular file, and nothing can block on it. Its failures are
  // this answer's refusal, not the run's: the latch is left clear.
  platform::BinaryFile file;
  file.Open(PcxFile);
  if (!file.IsOpen()) {
    const int error = platform::IoLatchFailure().error;
    platform::ClearIoLatch();
    return RefusePicture(PcxFile, error == platform::kErrNotAFile
                                      ? "is not a regular file"
                                      : "cannot be opened: " + Reason(error));
  }
  const int64_t size = file.Size();
  std::array<uint8_t, 128> bytes{};
  const bool whole_header = file.ReadExact(bytes.data(), bytes.size()) == bytes.size();
  uint8_t marker = 0;
  file.Seek(size - kTrailerSize);
  const bool has_trailer = file.ReadExact(&marker, 1) == 1 && marker == kPaletteMarker;
  dev_t device = 0;
  ino_t inode = 0;
  file.Identity(device, inode);
  platform::ClearIoLatch();  // a file too short for a header or a trailer
  if (!whole_header) {
    return RefusePicture(PcxFile, "is too short to hold a header (" + std::to_string(size) +
                                      " bytes, a PCX header has 128)");
  }
  const vgaunit::pcx_header header = vgaunit::DecodeHeader(bytes);
  if (!vgaunit::HeaderAccepted(header)) return RefusePicture(PcxFile, "is not a PCX picture");
  if (header.Bits_per_pixel != 8 || header.Nplanes != 1) {
    return RefusePicture(PcxFile, "is not a 256-colour picture (" +
                                      Counted(header.Bits_per_pixel, "bit", "bits") +
                                      " per pixel, " + Counted(header.Nplanes, "plane", "planes") +
                                      "; 8 bits with 1 plane are needed)");
  }
  if (front.tool != nullptr && front.tool->needs_palette && !has_trailer) {
    return RefusePicture(PcxFile, "holds no 256-colour palette");
  }
  const int32_t width = int32_t{header.Xmax} - header.Xmin + 1;
  const int32_t height = int32_t{header.Ymax} - header.Ymin + 1;
  if (front.tool != nullptr && front.tool->rectangle) {
    if (width < 1 || height < 1) {
      return RefusePicture(PcxFile, "holds no pixels (its header gives " + std::to_string(width) +
                                        " x " + std::to_string(height) + ")");
    }
    const int32_t needed = std::min(width, kScreenWidth);
    if (header.Bytes_per_line_per_plane < needed) {
      return RefusePicture(PcxFile, "is damaged: its lines hold " +
                                        std::to_string(header.Bytes_per_line_per_plane) +
                                        " bytes, fewer than its width of " + std::to_string(width));
    }
  }
  front.W = static_cast<int16_t>(std::clamp(width, 0, kScreenWidth));
  front.H = static_cast<int16_t>(std::clamp(height, 0, kScreenHeight));
  front.picture_known = true;
  front.picture_dev = device;
  front.picture_ino = inode;
  return {};
}

Refusal CheckPascalFile(const std::string& PasFile) {
  if (PasFile.empty()) return {};  // the standard output
  struct stat st = {};
  if (front.picture_known && stat(PasFile.c_str(), &st) == 0 && st.st_dev == front.picture_dev &&
      st.st_ino == front.picture_ino) {
    return RefusePascal(PasFile, "is the picture file itself");
  }
  // What the file layer itself would refuse when it creates the file at the end of the run.
  const int error = platform::TextFile::CreateRefusal(PasFile);
  if (error != 0) return RefusePascal(PasFile, "cannot be created: " + Reason(error));
  return {};
}

Refusal CheckProcName(const std::string& ProcName) {
  bool identifier = !ProcName.empty() && IsIdentifierStart(ProcName[0]);
  for (const char c : ProcName) {
    if (!IsIdentifierStart(c) && !(c >= '0' && c <= '9')) identifier = false;
  }
  const bool c = front.form == srcgen::Form::kC;
  const char* why = nullptr;
  if (!identifier) {
    why = c ? "it must be a C identifier: a letter or \"_\", then letters, digits and \"_\""
            : "it must be a Pascal identifier: a letter or \"_\", then letters, digits and \"_\"";
  } else if (c && IsCKeyword(ProcName)) {
    why = "it is a keyword of C or C++ (or of a DOS C compiler)";
  } else if (!c && IsReservedWord(ProcName)) {
    why = "it is a reserved word of Pascal";
  }
  if (why == nullptr) return {};
  return {true,     "\"" + ProcName + "\" is no procedure name: " + why + ".",
          ProcName, std::string("the procedure's name is refused: ") + why,
          2,        true};
}

Refusal CheckNumber(const char* what, int64_t value, int64_t lo, int64_t hi) {
  if (value >= lo && value <= hi) return {};
  const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
  const std::string reason = lo > hi ? std::string(what) + " has no place left in the picture"
                                     : std::string(what) + " must lie in " + range;
  return {true, std::to_string(value) + " is refused: " + reason + ".", "", reason, 1, false};
}

Refusal CheckRectangle(const std::string& PcxFile, const int64_t (&r)[4]) {
  const std::string corners = std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                              std::to_string(r[2]) + "," + std::to_string(r[3]);
  const int64_t w = front.W;
  const int64_t h = front.H;
  std::string why;
  if (r[2] < r[0] || r[3] < r[1]) {
    why = "is empty: X2 must not be less than X1, nor Y2 less than Y1";
  } else if (r[0] < 0 || r[0] > w - 1 || r[2] > w - 1) {
    why = "is not inside the picture: columns run from 0 to " + std::to_string(w - 1);
  } else if (r[1] < 0 || r[1] > h - 1 || r[3] > h - 1) {
    why = "is not inside the picture: rows run from 0 to " + std::to_string(h - 1);
  } else {
    return {};
  }
  const std::string reason = "the rectangle " + corners + " " + why;
  return {true, "The rectangle " + corners + " " + why + ".", PcxFile, reason, 1, false};
}

}  // namespace converters
