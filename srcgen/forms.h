// The forms a generated file can take, beside the seed's inline-assembler procedure: a Pascal typed
// constant, a C header and the raw bytes. A file holds one piece or several, each a named block of
// values (a rectangle's pixels row after row, or the palette's 768 values), written in the order
// given. One loop over the values serves every text form; only the words around the values differ.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "srcgen/srcgen.h"

namespace srcgen {

enum class Form : uint8_t {
  kAsm,    // a Pascal procedure of Db lines, the data behind its entry code
  kConst,  // Pascal typed constants: NameWidth, NameHeight, Name: array[0..N-1] of Byte
  kC,      // a C header: NameWidth, NameHeight, NameSize, static const unsigned char Name[N]
  kBin,    // the values as raw bytes, nothing else
  kGpl,    // a palette's colours as a GIMP palette (8 bits a component)
  kJasc,   // a palette's colours as a JASC palette (8 bits a component)
};

// The forms that hold a palette's colours only, as paint programs load them: the values are taken
// three at a time as 6-bit red, green and blue, and written at 8 bits as the VGA shows them
// (v << 2 | v >> 4).
constexpr bool IsPaletteFile(Form form) {
  return form == Form::kGpl || form == Form::kJasc;
}

// "asm", "const", "c", "bin", "gpl" or "jasc"; nothing for any other word.
std::optional<Form> FormNamed(std::string_view word);
std::string_view FormName(Form form);

// Whether the file comes from a picture (with sizes) or from the palette.
enum class Variant : uint8_t { kPicture, kPalette };

// The largest block of the asm form: Pascal compiles no statement larger. The other forms take a
// whole 320 x 200 screen.
constexpr size_t kAsmMaxValues = 24000;
constexpr size_t kScreenValues = 64000;

struct Piece {
  std::string name;
  int16_t width = 0;  // picture pieces: the rectangle's width and height
  int16_t height = 0;
  std::vector<uint8_t> values;
  // A palette of fewer colours than the colour table's 256, as they stand: their count, written
  // as NameCount in the const and c forms. 0: none written (the whole colour table).
  int count = 0;
};

// The pieces of a file as the writers take them: their number, and piece i made only when a
// writer asks for it, into a Piece the writer keeps from one piece to the next (its buffers
// reused). A writer holds one piece at a time, so the memory a file takes does not grow with the
// number of its pieces. A source over pieces already made keeps them.
class PieceSource {
 public:
  using Maker = std::function<void(size_t index, Piece& into)>;
  PieceSource() = default;
  PieceSource(size_t count, Maker make) : count_(count), make_(std::move(make)) {}
  explicit PieceSource(std::vector<Piece> pieces);
  // Over pieces the caller keeps for as long as the source is used.
  static PieceSource Over(const std::vector<Piece>& pieces);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void Make(size_t index, Piece& into) const { make_(index, into); }
  // Each piece in turn, made into one Piece.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    Piece piece;
    for (size_t i = 0; i < count_; ++i) {
      make_(i, piece);
      fn(static_cast<const Piece&>(piece));
    }
  }

 private:
  size_t count_ = 0;
  Maker make_;
};

// Writes the whole text of a file into e.T (created by the caller, closed by the caller): the
// maker's comment, then each piece in turn. In the asm form a file of one piece is the seed's
// layout byte for byte. `PcxFile` is the picture's name as given, written into comments so that
// it cannot end them.
void WriteSource(Emitter& e, Form form, Variant variant, std::string_view PcxFile,
                 const std::vector<Piece>& pieces);

// The same with `name` for what names the file as a whole: the c form's include guard and its
// macros (WriteSource takes the first piece's name); the pieces made one at a time.
void WriteSourceNamed(Emitter& e, Form form, Variant variant, std::string_view PcxFile,
                      std::string_view name, const PieceSource& pieces);

// The c form's file around its pieces: the maker's comment, the include guard named after `name`
// (upper case, "_H" behind), and the macro that says how the data are stored. Without NAME_EXTERN
// each translation unit that includes the header holds its own static copy; with NAME_EXTERN the
// header declares the data (extern), and the one translation unit that also defines NAME_DEFINE
// holds their definitions.
std::string CGuardName(std::string_view name);
void WriteCHead(Emitter& e, Variant variant, std::string_view name);
// Each piece's comment, sizes' macros, declaration and definition.
void WriteCPieces(Emitter& e, Variant variant, std::string_view PcxFile, std::string_view name,
                  const PieceSource& pieces);
// One piece's comment and its sizes' macros.
void WriteCPieceHead(Emitter& e, Variant variant, std::string_view PcxFile, std::string_view name,
                     const Piece& piece);
// "extern DECLARED;" where NAME_EXTERN is defined.
void WriteCDeclaration(Emitter& e, std::string_view name, std::string_view declared);
// What closes a definition opened with WriteCDefinitionOpen.
void WriteCDefinitionClose(Emitter& e);
// "#if !defined(NAME_EXTERN) || defined(NAME_DEFINE)": what only the definitions' unit compiles.
void WriteCDefinitionOpen(Emitter& e, std::string_view name);
void WriteCTail(Emitter& e, std::string_view name);

// The names a piece puts into the compiled program besides its own (NameWidth … in the const and
// c forms), for the check that no two pieces define one name: its name followed by each of
// DefinedSuffixes ("" the name itself), or DefinedNames whole.
std::span<const std::string_view> DefinedSuffixes(Form form, Variant variant);
std::vector<std::string> DefinedNames(Form form, Variant variant, std::string_view name);

}  // namespace srcgen
