/*
 * Turns named blocks of byte values into the contents of a generated file, as Pascal, C, palette
 * text or raw bytes. WriteSourceNamed picks a writer by form, and that writer pulls the pieces one
 * at a time through PieceSource::ForEach and sends everything to the emitter's output e.T. The C
 * form is split into public steps that must run in order: WriteCHead opens the include guard and
 * defines the storage macro, the pieces use that macro, and WriteCTail closes the guard. One file
 * name, upper-cased the same way in each step, ties these macros together.
 */
#include "srcgen/forms.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "platform/colour.h"

namespace srcgen {

namespace {

// Indexed by the value of Form: FormNamed turns a position into a Form and FormName goes back, so
// the order here must match the enum's. A form added in the middle of one list only would shift
// the names after it.
constexpr std::array<std::string_view, 6> kFormNames = {"asm", "const", "c", "bin", "gpl", "jasc"};

// A typed constant's values: indented under its declaration, closed with its parenthesis.
constexpr Layout kConstLayout = {"    ", ",", ",\r\n    ", ");\r\n"};
// A C array's values: indented under its declaration, closed with its brace.
constexpr Layout kCLayout = {"  ", ",", ",\r\n  ", "\r\n};\r\n"};

std::string_view ProgramOf(Variant variant) {
  return variant == Variant::kPicture ? "Brakto" : "Trimbel";
}

std::string Count(const Piece& piece) {
  return std::to_string(piece.values.size());
}

// The sizes are handed over as a pointer to a local, null for a palette, which has no width and
// height to show.
void WriteAsm(Emitter& e, Variant variant, std::string_view PcxFile, const PieceSource& pieces) {
  WriteMakerComment(e, ProgramOf(variant));
  pieces.ForEach([&](const Piece& piece) {
    const PictureSize size = {piece.width, piece.height};
    WriteProcedureHead(e, piece.name, PcxFile, variant == Variant::kPicture ? &size : nullptr);
    WriteBlock(e, kDbLayout, piece.values);
    WriteTrailer(e, piece.name);
  });
}

void WriteConst(Emitter& e, Variant variant, std::string_view PcxFile, const PieceSource& pieces) {
  auto& T = e.T;
  WriteMakerComment(e, ProgramOf(variant));
  pieces.ForEach([&](const Piece& piece) {
    const PictureSize size = {piece.width, piece.height};
    T.WriteLn();
    WriteSourceComment(e, PcxFile, variant == Variant::kPicture ? &size : nullptr);
    T.WriteLn();
    T.WriteLn("Const");
    if (variant == Variant::kPicture) {
      T.WriteLn("  " + piece.name + "Width = " + std::to_string(piece.width) + ";");
      T.WriteLn("  " + piece.name + "Height = " + std::to_string(piece.height) + ";");
    }
    if (piece.count > 0) {
      T.WriteLn("  " + piece.name + "Count = " + std::to_string(piece.count) + ";");
    }
    // Pascal array bounds are inclusive, so the upper bound is one less than the count: 768 values
    // give array[0..767].
    T.WriteLn("  " + piece.name + ": array[0.." + std::to_string(piece.values.size() - 1) +
              "] of Byte = (");
    WriteBlock(e, kConstLayout, piece.values);
  });
}

// The picture file's name inside a C comment, where "*/" would end it, "/*" draws a warning and
// "??" may begin a trigraph: a backslash goes between the two characters of each such pair. A
// control character is written as "?", as in the Pascal comment. Every other character stands as
// given.
std::string InCComment(std::string_view PcxFile) {
  std::string text;
  char before = 0;
  for (const char c : ControlsShownAsQuestionMarks(PcxFile)) {
    if ((before == '*' && c == '/') || (before == '/' && c == '*') || (before == '?' && c == '?')) {
      text += '\\';
    }
    text += c;
    before = c;
  }
  return text;
}

std::string Upper(std::string_view name) {
  std::string text;
  for (const char c : name) {
    // The cast to unsigned char is needed because isalnum and toupper are undefined for negative
    // values, which a plain char above 127 may have. Whatever is not a letter or digit becomes an
    // underscore, so "my-pic" and "my_pic" yield the same macro names.
    const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
    text += alnum ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '_';
  }
  return text;
}

}  // namespace

// Relies on the _DATA macro that WriteCHead defines, so the head must be written first and with
// the same `name`. The macros come from the file's name, the arrays from each piece's own.
void WriteCPieces(Emitter& e, Variant variant, std::string_view PcxFile, std::string_view name,
                  const PieceSource& pieces) {
  pieces.ForEach([&](const Piece& piece) {
    WriteCPieceHead(e, variant, PcxFile, name, piece);
    // The extern declaration goes ahead of the definition on purpose: in C++ a const array at
    // namespace scope is private to its unit unless an earlier declaration made it extern, and
    // other units could not link to it.
    WriteCDeclaration(e, name, "const unsigned char " + piece.name + "[" + Count(piece) + "]");
    WriteCDefinitionOpen(e, name);
    e.T.WriteLn(Upper(name) + "_DATA unsigned char " + piece.name + "[" + Count(piece) + "] = {");
    WriteBlock(e, kCLayout, piece.values);
    WriteCDefinitionClose(e);
  });
}

namespace {

void WriteC(Emitter& e, Variant variant, std::string_view PcxFile, std::string_view name,
            const PieceSource& pieces) {
  WriteCHead(e, variant, name);
  WriteCPieces(e, variant, PcxFile, name, pieces);
  WriteCTail(e, name);
}

// A palette's colours at 8 bits, one "R G B" a line; each value right-aligned in `width` columns.
std::string ColourLine(const std::vector<uint8_t>& values, size_t entry, size_t width) {
  std::string line;
  for (size_t k = 0; k < 3; ++k) {
    const std::string v = std::to_string(platform::Expand6To8(values[entry * 3 + k]));
    if (k > 0) line += ' ';
    // The comparison comes before the subtraction because both sizes are unsigned: with width 0
    // the difference would wrap to a huge count.
    line += std::string(width > v.size() ? width - v.size() : 0, ' ') + v;
  }
  return line;
}

// The picture file's name on a comment line of its own: a control character written as "?".
std::string OnOneLine(std::string_view PcxFile) {
  // A line break in the name would end the "#" comment and leave the rest to be read as palette
  // data. The test is made on an unsigned byte, since characters above 127 could otherwise count
  // as negative and be replaced too.
  std::string text(PcxFile);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

// GIMP's palette: its name, sixteen columns in the palette dialog, each entry named by its index.
void WriteGpl(Emitter& e, std::string_view PcxFile, const PieceSource& pieces) {
  auto& T = e.T;
  pieces.ForEach([&](const Piece& piece) {
    T.WriteLn("GIMP Palette");
    T.WriteLn("Name: " + piece.name);
    T.WriteLn("Columns: 16");
    T.WriteLn("# This palette was generated by Trimbel v1.0 from " + OnOneLine(PcxFile));
    // Whole triples only: 768 values make 256 entries, and one or two values left over are not
    // written.
    const size_t entries = piece.values.size() / 3;
    for (size_t i = 0; i < entries; ++i) {
      T.WriteLn(ColourLine(piece.values, i, 3) + "\tIndex " + std::to_string(i));
    }
  });
}

// JASC's (Paint Shop Pro's) palette: its marker, version 0100, the count, one entry a line.
void WriteJasc(Emitter& e, const PieceSource& pieces) {
  auto& T = e.T;
  pieces.ForEach([&](const Piece& piece) {
    T.WriteLn("JASC-PAL");
    T.WriteLn("0100");
    const size_t entries = piece.values.size() / 3;
    // The count stands ahead of the colours, so it is computed from the number of values before
    // the loop and must equal the lines that follow.
    T.WriteLn(std::to_string(entries));
    for (size_t i = 0; i < entries; ++i) {
      T.WriteLn(ColourLine(piece.values, i, 0));
    }
  });
}

}  // namespace

std::optional<Form> FormNamed(std::string_view word) {
  // The match is exact and case-sensitive: "gpl" is found at index 4 and becomes kGpl, while "GPL"
  // runs through the list and yields nothing.
  for (size_t i = 0; i < kFormNames.size(); ++i) {
    if (word == kFormNames[i]) return static_cast<Form>(i);
  }
  return std::nullopt;
}

std::string_view FormName(Form form) {
  return kFormNames[static_cast<size_t>(form)];
}

// The count is taken in the initialiser, before the body moves the vector away. The vector sits
// behind a shared pointer captured by the maker, so copies of the source share one set of pieces,
// which lives until the last copy is gone.
PieceSource::PieceSource(std::vector<Piece> pieces) : count_(pieces.size()) {
  auto kept = std::make_shared<const std::vector<Piece>>(std::move(pieces));
  make_ = [kept](size_t index, Piece& into) { into = (*kept)[index]; };
}

PieceSource PieceSource::Over(const std::vector<Piece>& pieces) {
  // Captures a reference and copies a piece only when asked, so changing the vector's length
  // afterwards would leave the stored count wrong.
  return {pieces.size(), [&pieces](size_t index, Piece& into) { into = pieces[index]; }};
}

void WriteSource(Emitter& e, Form form, Variant variant, std::string_view PcxFile,
                 const std::vector<Piece>& pieces) {
  // With no pieces there is no first name to take, so "Data" stands in. The name is a view into
  // the first piece, which the caller keeps alive through the call.
  WriteSourceNamed(e, form, variant, PcxFile,
                   pieces.empty() ? std::string_view("Data") : pieces.front().name,
                   PieceSource::Over(pieces));
}

std::string CGuardName(std::string_view name) {
  return Upper(name) + "_H";
}

void WriteCHead(Emitter& e, Variant variant, std::string_view name) {
  auto& T = e.T;
  T.WriteLn("/*");
  T.WriteLn(
      std::string("    This code was generated by ").append(ProgramOf(variant)).append(" v1.0"));
  T.WriteLn(std::string("    ").append(kMakersNotice));
  T.WriteLn("*/");
  // The guard opened here stays open until WriteCTail. For the name "ship" the macros are SHIP_H,
  // SHIP_EXTERN, SHIP_DEFINE and SHIP_DATA; the last becomes "static const" by default and plain
  // "const" under SHIP_EXTERN, because a static array could not be shared between units.
  const std::string upper = Upper(name);
  T.WriteLn();
  T.WriteLn("#ifndef " + upper + "_H");
  T.WriteLn("#define " + upper + "_H");
  T.WriteLn();
  T.WriteLn("/* Each unit its own copy; with " + upper + "_EXTERN the data declared, and defined");
  T.WriteLn("   in the one unit that also defines " + upper + "_DEFINE. */");
  T.WriteLn("#ifdef " + upper + "_EXTERN");
  T.WriteLn("#define " + upper + "_DATA const");
  T.WriteLn("#else");
  T.WriteLn("#define " + upper + "_DATA static const");
  T.WriteLn("#endif");
}

void WriteCPieceHead(Emitter& e, Variant variant, std::string_view PcxFile,
                     std::string_view /*name*/, const Piece& piece) {
  auto& T = e.T;
  T.WriteLn();
  T.WriteLn("/*");
  T.WriteLn("    Original PCX filename...: " + InCComment(PcxFile));
  if (variant == Variant::kPicture) {
    T.WriteLn("    X size..................: " + std::to_string(piece.width));
    T.WriteLn("    Y size..................: " + std::to_string(piece.height));
  }
  T.WriteLn("*/");
  T.WriteLn();
  if (variant == Variant::kPicture) {
    T.WriteLn("#define " + piece.name + "Width " + std::to_string(piece.width));
    T.WriteLn("#define " + piece.name + "Height " + std::to_string(piece.height));
  }
  // The size is the number of values held, not width times height, so it also fits a palette,
  // which gets no Width or Height.
  T.WriteLn("#define " + piece.name + "Size " + Count(piece));
  if (piece.count > 0) {
    T.WriteLn("#define " + piece.name + "Count " + std::to_string(piece.count));
  }
}

void WriteCDeclaration(Emitter& e, std::string_view name, std::string_view declared) {
  e.T.WriteLn("#ifdef " + Upper(name) + "_EXTERN");
  e.T.WriteLn("extern " + std::string(declared) + ";");
  e.T.WriteLn("#endif");
}

void WriteCDefinitionOpen(Emitter& e, std::string_view name) {
  const std::string upper = Upper(name);
  // Neither macro defined: the definition is compiled as a static copy. NAME_EXTERN alone: it is
  // left out and only the declaration remains. Both: it is compiled with external linkage. Each
  // call needs a matching WriteCDefinitionClose.
  e.T.WriteLn("#if !defined(" + upper + "_EXTERN) || defined(" + upper + "_DEFINE)");
}

void WriteCDefinitionClose(Emitter& e) {
  e.T.WriteLn("#endif");
}

void WriteCTail(Emitter& e, std::string_view name) {
  e.T.WriteLn();
  // Closes the #ifndef of WriteCHead, so `name` should be the one given there for the comment to
  // show the right guard.
  e.T.WriteLn("#endif /* " + CGuardName(name) + " */");
}

void WriteSourceNamed(Emitter& e, Form form, Variant variant, std::string_view PcxFile,
                      std::string_view name, const PieceSource& pieces) {
  // Only the c form uses `name`, and the palette forms and bin ignore the variant. There is no
  // default case, so a new Form value needs its own branch or nothing is written for it.
  switch (form) {
    case Form::kAsm:
      WriteAsm(e, variant, PcxFile, pieces);
      return;
    case Form::kConst:
      WriteConst(e, variant, PcxFile, pieces);
      return;
    case Form::kC:
      WriteC(e, variant, PcxFile, name, pieces);
      return;
    case Form::kBin:
      pieces.ForEach([&](const Piece& piece) {
        // The view carries its length explicitly, because the values may contain zero bytes that
        // would end a C string.
        e.T.Write(std::string_view(reinterpret_cast<const char*>(piece.values.data()),
                                   piece.values.size()));
      });
      return;
    case Form::kGpl:
      WriteGpl(e, PcxFile, pieces);
      return;
    case Form::kJasc:
      WriteJasc(e, pieces);
      return;
  }
}

std::span<const std::string_view> DefinedSuffixes(Form form, Variant variant) {
  // The arrays are static because the function returns a span over them, which would dangle if
  // they were locals.
  static constexpr std::string_view kOwn[] = {""};
  static constexpr std::string_view kConstSizes[] = {"", "Width", "Height"};
  static constexpr std::string_view kCSizes[] = {"", "Width", "Height", "Size"};
  static constexpr std::string_view kCPalette[] = {"", "Size"};
  const bool sizes = variant == Variant::kPicture;
  switch (form) {
    case Form::kConst:
      if (sizes) return kConstSizes;
      break;
    case Form::kC:
      if (sizes) return kCSizes;
      return kCPalette;
    case Form::kAsm:
    case Form::kBin:
    case Form::kGpl:
    case Form::kJasc:
      break;
  }
  return kOwn;
}

std::vector<std::string> DefinedNames(Form form, Variant variant, std::string_view name) {
  std::vector<std::string> names;
  // For a picture piece "Ship" in the const form this gives Ship, ShipWidth and ShipHeight; the c
  // form adds ShipSize.
  for (const std::string_view suffix : DefinedSuffixes(form, variant)) {
    names.push_back(std::string(name).append(suffix));
  }
  return names;
}

}  // namespace srcgen
