/*
 * Turns cut picture pieces into sprite data and writes them as Pascal or C source: pixels with a
 * mask, skip-and-draw runs, or procedures that store each drawn pixel. Piece sources are wrapped
 * lazily: Phases and Encoded return a new source that makes a block only when asked, holding one
 * source piece at a time, so a big sheet is not kept in memory. WriteFile chooses the writer by
 * form and kind and sets the pieces before the table that points at them. WriteBinTable runs the
 * same encoding just to count bytes, so its offsets hold only for blocks encoded with the same
 * kind, key and layout.
 */
#include "sprites/sprites.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

namespace sprites {

namespace {

// The order matters: KindNamed turns place i into the Kind of value i + 1, so a word added or
// moved here must keep step with the enumerators.
constexpr std::array<std::string_view, 3> kKindNames = {"mask", "rle", "compiled"};

std::string Str(int64_t v) {
  return std::to_string(v);
}

std::string ProcedureName(std::string_view name) {
  return "Draw" + std::string(name);
}

// The forms for which WriteFile writes compiled sprites as Pascal procedures; the table is
// narrower and goes with kConst alone.
bool Pascal(srcgen::Form form) {
  return form == srcgen::Form::kConst || form == srcgen::Form::kAsm;
}

// A piece as the forms write plain values: the mask kind's two pieces, the runs' one.
// Plane p of a piece, as a piece of its own: (width - p + 3) / 4 columns, every row.
std::vector<uint8_t> PlaneOf(const srcgen::Piece& p, int plane, int32_t& plane_width) {
  // Rounds up for the planes that still get a column of the last group: a width of 5 gives 2, 1, 1
  // and 1 columns, a width of 2 gives 1, 1, 0 and 0.
  plane_width = std::max<int32_t>(0, (p.width - plane + 3) / 4);
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(plane_width) *
              static_cast<size_t>(std::max<int16_t>(p.height, 0)));
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* row = p.values.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width);
    // Starts at the plane's own number, so a row narrower than that adds nothing, in agreement
    // with a plane_width of 0.
    for (int32_t x = plane; x < p.width; x += 4) out.push_back(row[x]);
  }
  return out;
}

// The runs of the four planes one after another, each plane's rows ended as a piece's are (a
// plane no column wide has its rows' ends alone).
std::vector<uint8_t> PlanarRuns(const srcgen::Piece& p, uint8_t key) {
  std::vector<uint8_t> out;
  for (int plane = 0; plane < 4; ++plane) {
    int32_t width = 0;
    const std::vector<uint8_t> values = PlaneOf(p, plane, width);
    // Runs returns nothing for a width of 0, which would lose the row ends. They are added here,
    // so that a reader finds as many rows in this plane as in the others: a piece 2 wide and 10
    // high has 10 bare ends each for planes 2 and 3.
    if (width == 0) {
      out.insert(out.end(), static_cast<size_t>(std::max<int16_t>(p.height, 0)), kEndOfRow);
      continue;
    }
    const std::vector<uint8_t> runs = Runs(values, width, key);
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

// The piece of a source that a layer above it made last, kept so that the layer's next block of
// the same piece does not make it again.
struct Held {
  srcgen::Piece piece;
  // SIZE_MAX stands for nothing held.
  size_t index = SIZE_MAX;

  // The reference leads to the held piece itself and shows other values once another index is
  // asked for.
  const srcgen::Piece& Of(const srcgen::PieceSource& pieces, size_t i) {
    if (index != i) {
      // Forgotten before Make overwrites the piece: if Make throws, a half-made piece is not taken
      // for the old one at the next call.
      index = SIZE_MAX;
      pieces.Make(i, piece);
      index = i;
    }
    return piece;
  }
};

// The blocks of `pieces` as the forms write plain values, one block at a time: the mask kind's
// two a piece (its pixels, then its mask), the runs' one, every other kind's the pixels; each in
// the planar layout when asked.
srcgen::PieceSource Encoded(const srcgen::PieceSource& pieces, Kind kind, uint8_t key,
                            bool planar = false) {
  // The mask kind doubles the number of blocks: blocks 6 and 7 are the pixels and the mask of
  // piece 3.
  const size_t per_piece = kind == Kind::kMask ? 2 : 1;
  // Shared by the copies of the lambda, so copying the source does not copy the piece. Two copies
  // read in turn merely make pieces again, but they must not run on two threads at once.
  auto held = std::make_shared<Held>();
  return {pieces.size() * per_piece,
          [pieces, held, kind, key, planar, per_piece](size_t i, srcgen::Piece& into) {
            const srcgen::Piece& p = held->Of(pieces, i / per_piece);
            // `into` may still hold the block before, so the name is assigned afresh; otherwise
            // the "Mask" added below would pile up.
            into.name = p.name;
            into.width = p.width;
            into.height = p.height;
            into.count = 0;
            if (kind == Kind::kMask) {
              const bool mask = i % 2 == 1;
              if (mask) into.name += "Mask";
              into.values.resize(p.values.size());
              for (size_t k = 0; k < p.values.size(); ++k) {
                // A pixel of the key colour becomes 0 with mask 0xFF, a drawn pixel 7 stays 7 with
                // mask 0x00. ANDing the screen with the mask and then ORing the pixels in keeps
                // the background where the sprite is clear.
                const bool clear = p.values[k] == key;
                into.values[k] = mask ? (clear ? 0xFF : 0x00) : (clear ? 0 : p.values[k]);
              }
              // Pixels and mask are reordered in the same way, so byte k of one still belongs to
              // byte k of the other. Planar builds a new vector, so reading from the one being
              // assigned is no conflict.
              if (planar) into.values = Planar(into.values, p.width);
            } else if (kind == Kind::kRle) {
              // The planar runs are made from the piece's plain rows. Reordering finished runs
              // instead would tear counts from their pixels.
              into.values = planar ? PlanarRuns(p, key) : Runs(p.values, p.width, key);
            } else if (planar) {
              into.values = Planar(p.values, p.width);
            } else {
              into.values = p.values;
            }
          }};
}

// Line 1 of the Pascal screen type, written once whichever files a program includes.
void WritePascalScreenType(srcgen::Emitter& e) {
  auto& T = e.T;
  T.WriteLn();
  T.WriteLn("{$IFNDEF TSCREEN_DEFINED}");
  T.WriteLn("{$DEFINE TSCREEN_DEFINED}");
  T.WriteLn("Type");
  // 64000 bytes, 320 times 200: the unchained stores count 320 to a row, the planar ones 80.
  T.WriteLn("  TScreen = array[0..63999] of Byte;");
  T.WriteLn("{$ENDIF}");
}

// The digits of a number in decimal, two at a time from a table: what a compiled sprite's stores
// are made of, tens of thousands a sheet.
constexpr std::array<char, 200> kTwoDigits = [] {
  std::array<char, 200> table{};
  // The digits of i stand at 2 * i and 2 * i + 1: 42 has its '4' at 84 and its '2' at 85.
  for (size_t i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

// The number of digits of `v` in decimal.
inline size_t DigitsOf(uint64_t v) {
  // Starts at 1 so that 0 counts as one digit, which PutDecimal then writes as '0'.
  size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// `v` in decimal at `out`, its `n` digits (DigitsOf), without leading zeros.
inline void PutDecimal(char* out, uint64_t v, size_t n) {
  // Fills from the end backwards: 12345 puts down 45, then 23, then the single 1. `n` must be
  // exactly the number of digits, or the text would begin before or after `out`.
  char* at = out + n;
  while (v >= 100) {
    const size_t two = static_cast<size_t>(v % 100) * 2;
    v /= 100;
    *--at = kTwoDigits[two + 1];
    *--at = kTwoDigits[two];
  }
  if (v >= 10) {
    *--at = kTwoDigits[static_cast<size_t>(v) * 2 + 1];
    *--at = kTwoDigits[static_cast<size_t>(v) * 2];
  } else {
    *--at = static_cast<char>('0' + v);
  }
}

// The statements of a compiled sprite, several to a line of at most kLineWidth characters (Turbo
// Pascal reads lines of up to 127), each line indented by two blanks. Each statement is formatted
// once, straight into the line, and a whole line goes into the file's buffer at once; nothing
// allocates.
class StoreLines {
 public:
  // Counted without the CR LF that Flush adds.
  static constexpr size_t kLineWidth = 100;
  explicit StoreLines(srcgen::Emitter& e) : e_(e) {}
  // "HEAD<at>MIDDLE<value>;", `head` and `middle` string literals of a few characters, `at` not
  // negative.
  template <size_t kHead, size_t kMiddle>
  void Store(const char (&head)[kHead], int64_t at, const char (&middle)[kMiddle], uint8_t value) {
    const size_t digits = DigitsOf(static_cast<uint64_t>(at));
    const size_t value_digits = value >= 100 ? 3 : value >= 10 ? 2 : 1;
    // The array sizes count the closing NUL, hence the - 1. "Screen[Ofs+3210]:=15;" comes to 11 +
    // 4 + 3 + 2 + 1 = 21 characters.
    const size_t n = (kHead - 1) + digits + (kMiddle - 1) + value_digits + 1;
    // Open may write out the line so far, and it counts only the blanks it puts down; the
    // statement's own length is added to used_ once it is complete.
    char* out = Open(n);
    std::memcpy(out, head, kHead - 1);
    out += kHead - 1;
    PutDecimal(out, static_cast<uint64_t>(at), digits);
    out += digits;
    std::memcpy(out, middle, kMiddle - 1);
    out += kMiddle - 1;
    PutDecimal(out, value, value_digits);
    out[value_digits] = ';';
    used_ += n;
  }
  void Add(std::string_view statement) {
    // A longer statement would be cut: the bound keeps the copy within line_, whatever the caller
    // passes.
    const size_t n = std::min(statement.size(), kLineWidth);
    std::memcpy(Open(n), statement.data(), n);
    used_ += n;
  }
  // Must be called after the last statement and before anything else is written to the file: there
  // is no destructor to do it, and text written earlier would land ahead of the pending line.
  void Flush() {
    // A plane or sprite with nothing drawn leaves no blank line behind.
    if (used_ == 0) return;
    line_[used_++] = '\r';
    line_[used_++] = '\n';
    // Formats into the file's own buffer where it has room. Room refuses when that buffer is
    // nearly full or the file cannot take text, and Write then handles the line in the ordinary
    // way.
    if (char* room = e_.T.Room(used_); room != nullptr) {
      std::memcpy(room, line_, used_);
      e_.T.Commit(used_);
    } else {
      e_.T.Write(std::string_view(line_, used_));
    }
    used_ = 0;
  }

 private:
  // Where a statement of `n` characters goes: on this line behind a blank, or on a new one behind
  // the indent.
  char* Open(size_t n) {
    // The 1 is the blank between statements. With statements of 21 characters the line grows to
    // 23, 45, 67 and 89; a fifth would make 111, so it starts a new line.
    if (used_ != 0 && used_ + 1 + n > kLineWidth) Flush();
    line_[used_++] = ' ';
    // On a fresh line the blank just written is the first half of the indent and this is the
    // second; on a begun line that blank alone separates the statements.
    if (used_ == 1) line_[used_++] = ' ';
    return line_ + used_;
  }
  srcgen::Emitter& e_;
  // A fresh line with the longest statement Add lets through takes 2 + 100 characters and the CR
  // LF, 104 bytes, well within this size.
  char line_[kLineWidth * 2 + 8];
  size_t used_ = 0;
};

// The stores of a compiled sprite: each drawn pixel's offset from the sprite's top-left corner
// with rows `stride` apart, and its value.
template <typename Store>
void ForEachDrawn(const srcgen::Piece& p, uint8_t key, Store store) {
  // Goes row by row from the top: WriteCCompiled counts on y never falling, since the code it
  // writes can only move dst downwards.
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t v =
          p.values[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
      // A pixel of the key colour gives no store at all, so the screen keeps what it shows there.
      if (v != key) store(y, x, v);
    }
  }
}

// The stores of plane `plane` of a planar compiled sprite: each drawn pixel of the columns
// plane, plane + 4 ... at its row and its place in the plane's row.
template <typename Store>
void ForEachDrawnOfPlane(const srcgen::Piece& p, uint8_t key, int32_t plane, Store store) {
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = plane; x < p.width; x += 4) {
      const uint8_t v =
          p.values[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
      // Column 9 belongs to plane 1 (columns 1, 5, 9) and stands at place 9 / 4 = 2 of that
      // plane's row.
      if (v != key) store(y, x / 4, v);
    }
  }
}

void WritePascalCompiled(srcgen::Emitter& e, srcgen::Variant variant, std::string_view PcxFile,
                         const srcgen::PieceSource& pieces, uint8_t key, bool planar) {
  auto& T = e.T;
  srcgen::WriteMakerComment(e, "Brakto");
  // Comes before the first procedure, whose Screen parameter needs the type.
  WritePascalScreenType(e);
  pieces.ForEach([&](const srcgen::Piece& p) {
    const srcgen::PictureSize size = {p.width, p.height};
    T.WriteLn();
    srcgen::WriteSourceComment(e, PcxFile, variant == srcgen::Variant::kPicture ? &size : nullptr);
    T.WriteLn();
    T.WriteLn("Const");
    T.WriteLn("  " + p.name + "Width = " + Str(p.width) + ";");
    T.WriteLn("  " + p.name + "Height = " + Str(p.height) + ";");
    T.WriteLn();
    if (planar) {
      // Each plane's stores on rows of 80 bytes, the plane chosen by the caller.
      T.WriteLn("Procedure " + ProcedureName(p.name) +
                "(var Screen: TScreen; Ofs: Word; Plane: Integer);");
      T.WriteLn("Begin");
      T.WriteLn("  case Plane of");
      for (int32_t plane = 0; plane < 4; ++plane) {
        T.WriteLn("  " + Str(plane) + ": begin");
        StoreLines lines(e);
        ForEachDrawnOfPlane(p, key, plane, [&](int32_t y, int32_t i, uint8_t v) {
          // A pixel at row 2, column 9 is stored in plane 1 at Ofs + 2 * 80 + 2 = Ofs + 162.
          lines.Store("Screen[Ofs+", int64_t{y} * 80 + i, "]:=", v);
        });
        // Has to come before the "end;" below, or the plane's last stores would land outside its
        // case branch.
        lines.Flush();
        T.WriteLn("  end;");
      }
      T.WriteLn("  end;");
      T.WriteLn("End;");
      // Leaves the lambda for this piece only; the next piece follows.
      return;
    }
    T.WriteLn("Procedure " + ProcedureName(p.name) + "(var Screen: TScreen; Ofs: Word);");
    T.WriteLn("Begin");
    StoreLines lines(e);
    ForEachDrawn(p, key, [&](int32_t y, int32_t x, uint8_t v) {
      // The offset is fixed when the source is written: row 2, column 9 is Ofs + 2 * 320 + 9 = Ofs
      // + 649. The C form takes the stride at run time instead.
      lines.Store("Screen[Ofs+", int64_t{y} * 320 + x, "]:=", v);
    });
    // A piece with nothing drawn leaves an empty Begin and End, which Pascal accepts.
    lines.Flush();
    T.WriteLn("End;");
  });
}

void WriteCCompiled(srcgen::Emitter& e, srcgen::Variant variant, std::string_view PcxFile,
                    std::string_view name, const srcgen::PieceSource& pieces, uint8_t key,
                    bool planar) {
  auto& T = e.T;
  // The guard name less its last two characters is the stem of the _EXTERN macro here and of _DATA
  // in the tables; the three places that cut it must agree.
  const std::string upper = srcgen::CGuardName(name).substr(0, srcgen::CGuardName(name).size() - 2);
  pieces.ForEach([&](const srcgen::Piece& p) {
    srcgen::WriteCPieceHead(e, variant, PcxFile, name, p);
    // One string serves both the declaration and the definition, so the two cannot drift apart.
    // The `draw` pointer in WriteCTable must have the same parameters.
    const std::string signature = "void " + ProcedureName(p.name) +
                                  "(unsigned char *dst, unsigned int stride" +
                                  (planar ? ", int plane)" : ")");
    srcgen::WriteCDeclaration(e, name, signature);
    srcgen::WriteCDefinitionOpen(e, name);
    // Unless the including program defines the _EXTERN macro, the function is static and stays
    // private to the file that includes it.
    T.WriteLn("#ifndef " + upper + "_EXTERN");
    T.WriteLn("static");
    T.WriteLn("#endif");
    T.WriteLn(signature);
    T.WriteLn("{");
    if (planar) {
      // Each plane's stores, the plane chosen by the caller; dst moves down its own rows.
      T.WriteLn("  switch (plane) {");
      for (int32_t plane = 0; plane < 4; ++plane) {
        T.WriteLn("  case " + Str(plane) + ":");
        // The row dst has reached in the written code. It starts again for each plane, because one
        // call runs one case, with dst as the caller passed it.
        int32_t at = 0;
        StoreLines lines(e);
        ForEachDrawnOfPlane(p, key, plane, [&](int32_t y, int32_t i, uint8_t v) {
          // Rows without a pixel in this plane are still stepped over: with pixels in rows 0 and
          // 3, three steps stand between their stores. No steps follow the last drawn row.
          for (; at < y; ++at) lines.Add("dst += stride;");
          lines.Store("dst[", i, "]=", v);
        });
        // Goes through `lines` to stay behind the stores still waiting there, and gives a plane
        // with nothing drawn a statement after its case label.
        lines.Add("break;");
        lines.Flush();
      }
      T.WriteLn("  }");
      T.WriteLn("}");
      srcgen::WriteCDefinitionClose(e);
      return;
    }
    int32_t row = 0;
    bool drawn = false;
    StoreLines lines(e);
    ForEachDrawn(p, key, [&](int32_t y, int32_t x, uint8_t v) {
      // Catches up with the row of this pixel, so a wholly clear row costs one addition and no
      // store.
      for (; row < y; ++row) lines.Add("dst += stride;");
      lines.Store("dst[", x, "]=", v);
      drawn = true;
    });
    lines.Flush();
    // A body without stores uses neither parameter; the casts keep a compiler from warning about
    // that.
    if (!drawn) {
      T.WriteLn("  (void)dst;");
      T.WriteLn("  (void)stride;");
    }
    T.WriteLn("}");
    srcgen::WriteCDefinitionClose(e);
  });
}

// A trimmed piece's place within its rectangle or cell, behind its width and height: "; X: 3; Y: 0"
// (Pascal) or ", 3, 0" (C); nothing when the pieces were not trimmed.
std::string Offset(const Entry& t, bool trimmed, bool c) {
  // Must agree with the X and Y fields, which the tables declare last and only when trimmed.
  if (!trimmed) return {};
  const std::string x = Str(t.present ? t.x : 0);
  const std::string y = Str(t.present ? t.y : 0);
  return c ? ", " + x + ", " + y : "; X: " + x + "; Y: " + y;
}

// WriteFile calls this only for a table with entries, which the upper bound of size - 1 relies on.
// The procedures or constants named here are already written above it, as Pascal requires of a
// name whose address is taken.
void WritePascalTable(srcgen::Emitter& e, std::string_view name, const std::vector<Entry>& table,
                      Kind kind, bool trimmed) {
  auto& T = e.T;
  const std::string n(name);
  T.WriteLn();
  T.WriteLn("{ The pieces in the order cut; a cell left out is nil, 0 x 0 }");
  if (trimmed) T.WriteLn("{ X, Y: where each piece, trimmed to its drawing, stands in its cell }");
  T.WriteLn("Const");
  T.WriteLn("  " + n + "Count = " + Str(static_cast<int64_t>(table.size())) + ";");
  T.WriteLn("  " + n + "Table: array[0.." + Str(static_cast<int64_t>(table.size()) - 1) +
            "] of record Data" + std::string(kind == Kind::kMask ? ", Mask" : "") +
            ": Pointer; Width, Height" + (trimmed ? ", X, Y" : "") + ": Integer end = (");
  for (size_t i = 0; i < table.size(); ++i) {
    const Entry& t = table[i];
    const std::string data =
        !t.present ? "nil" : "@" + (kind == Kind::kCompiled ? ProcedureName(t.name) : t.name);
    const std::string mask =
        kind != Kind::kMask ? "" : "; Mask: " + (t.present ? "@" + t.name + "Mask" : "nil");
    std::string line = "    (Data: ";
    line += data;
    line += mask;
    line += "; Width: ";
    line += Str(t.present ? t.width : 0);
    line += "; Height: ";
    line += Str(t.present ? t.height : 0);
    line += Offset(t, trimmed, false);
    // The last row closes the array as well as its record; Pascal allows no comma there.
    line += i + 1 == table.size() ? "));" : "),";
    T.WriteLn(line);
  }
}

void WriteCTable(srcgen::Emitter& e, std::string_view name, const std::vector<Entry>& table,
                 Kind kind, bool planar, bool trimmed) {
  auto& T = e.T;
  const std::string n(name);
  const std::string count = Str(static_cast<int64_t>(table.size()));
  T.WriteLn();
  T.WriteLn("/* The pieces in the order cut; a cell left out is NULL, 0 x 0 */");
  if (trimmed)
    T.WriteLn("/* x, y: where each piece, trimmed to its drawing, stands in its cell */");
  T.WriteLn("#define " + n + "Count " + count);
  // The members stand in the order in which the rows below give their values: data or draw, mask,
  // width, height, x, y. A member moved here must move there too.
  T.WriteLn("struct " + n + "Entry {");
  if (kind == Kind::kCompiled) {
    T.WriteLn(planar ? "  void (*draw)(unsigned char *dst, unsigned int stride, int plane);"
                     : "  void (*draw)(unsigned char *dst, unsigned int stride);");
  } else {
    T.WriteLn("  const unsigned char *data;");
  }
  if (kind == Kind::kMask) T.WriteLn("  const unsigned char *mask;");
  T.WriteLn("  int width;");
  T.WriteLn("  int height;");
  if (trimmed) {
    T.WriteLn("  int x;");
    T.WriteLn("  int y;");
  }
  T.WriteLn("};");
  // Used for the declaration and the definition alike, so the type and length match.
  const std::string declared = "struct " + n + "Entry " + n + "Table[" + count + "]";
  srcgen::WriteCDeclaration(e, name, "const " + declared);
  srcgen::WriteCDefinitionOpen(e, name);
  const std::string upper = srcgen::CGuardName(name).substr(0, srcgen::CGuardName(name).size() - 2);
  T.WriteLn(upper + "_DATA " + declared + " = {");
  for (const Entry& t : table) {
    // A bare 0 is a null pointer for both the data and the function member, so the table needs no
    // header for NULL.
    const std::string data =
        !t.present ? "0" : (kind == Kind::kCompiled ? ProcedureName(t.name) : t.name);
    const std::string mask =
        kind != Kind::kMask ? "" : (t.present ? t.name + "Mask" : std::string("0")) + ", ";
    std::string line = "  {";
    line += data;
    line += ", ";
    line += mask;
    line += Str(t.present ? t.width : 0);
    line += ", ";
    line += Str(t.present ? t.height : 0);
    line += Offset(t, trimmed, true);
    // C accepts a comma after the last initialiser, so the last row needs no case of its own as in
    // Pascal.
    line += "},";
    T.WriteLn(line);
  }
  T.WriteLn("};");
  srcgen::WriteCDefinitionClose(e);
}

}  // namespace

// Matches the whole word, case included. Any other word gives nullopt, and no word stands for
// Kind::kNone.
std::optional<Kind> KindNamed(std::string_view word) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (word == kKindNames[i]) return static_cast<Kind>(i + 1);
  }
  return std::nullopt;
}

// Both results are as long as the input, byte for byte; Encoded applies the same rule to the
// pieces of a source.
Masked Mask(std::span<const uint8_t> values, uint8_t key) {
  Masked m;
  m.pixels.resize(values.size());
  m.mask.resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const bool clear = values[i] == key;
    m.pixels[i] = clear ? 0 : values[i];
    m.mask[i] = clear ? 0xFF : 0x00;
  }
  return m;
}

// A run is a skip count, a draw count and the drawn values. With key 0 the row 0 0 5 6 0 7 0
// becomes 2 2 5 6, then 1 1 7, then the row's end; the last 0 is not stored.
std::vector<uint8_t> Runs(std::span<const uint8_t> values, int32_t width, uint8_t key) {
  std::vector<uint8_t> out;
  if (width <= 0) return out;
  const size_t w = static_cast<size_t>(width);
  // Room for the values and one end per row; the counts may need more, and the vector then grows.
  out.reserve(values.size() + values.size() / w);
  // Stops before a last row that is not complete, so the reads below stay within `values`.
  for (size_t top = 0; top + w <= values.size(); top += w) {
    const uint8_t* row = values.data() + top;
    size_t x = 0;
    for (;;) {
      size_t skip = 0;
      while (x + skip < w && row[x + skip] == key) ++skip;
      // A row that is clear throughout therefore consists of its end alone.
      if (x + skip == w) break;  // the rest of the row is skipped: its end says so
      x += skip;
      // A gap too long for one count is spread over runs that draw nothing. A gap of exactly
      // kLongestSkip is left for the run below, which can still hold it.
      while (skip > kLongestSkip) {
        out.push_back(kLongestSkip);
        out.push_back(0);
        skip -= kLongestSkip;
      }
      size_t draw = 0;
      while (x + draw < w && row[x + draw] != key) ++draw;
      // The pixel at x is not the key, so `draw` is at least 1 here and one run is always written,
      // with the rest of the skip in it.
      for (;;) {
        const size_t now = std::min<size_t>(draw, kLongestDraw);
        out.push_back(static_cast<uint8_t>(skip));
        out.push_back(static_cast<uint8_t>(now));
        out.insert(out.end(), row + x, row + x + now);
        x += now;
        draw -= now;
        // The skip belongs to the first part of a long draw; the parts after it follow on
        // directly.
        skip = 0;
        if (draw == 0) break;
      }
    }
    out.push_back(kEndOfRow);
  }
  return out;
}

// The result is lazy, like the source it wraps. The compiled kind has no encoding as data and
// comes out as plain pixels, reordered when planar.
srcgen::PieceSource Blocks(const srcgen::PieceSource& pieces, Kind kind, uint8_t key, bool planar) {
  return Encoded(pieces, kind, key, planar);
}

// Groups by plane first, then by row: two rows of five, 0 to 4 and 5 to 9, become 0 4 5 9, 1 6, 2
// 7, 3 8. Whole rows keep their total size; only the order changes.
std::vector<uint8_t> Planar(std::span<const uint8_t> values, int32_t width) {
  std::vector<uint8_t> out;
  if (width <= 0) return out;
  out.reserve(values.size());
  const size_t w = static_cast<size_t>(width);
  for (size_t plane = 0; plane < 4; ++plane) {
    for (size_t top = 0; top + w <= values.size(); top += w) {
      for (size_t x = plane; x < w; x += 4) out.push_back(values[top + x]);
    }
  }
  return out;
}

// Block i is piece i / 4 moved right by i % 4 pixels: block 6 is piece 1 in phase 2. A piece 16
// wide gives widths 16, 17, 18 and 19.
srcgen::PieceSource Phases(const srcgen::PieceSource& pieces, uint8_t pad) {
  auto held = std::make_shared<Held>();
  return {pieces.size() * 4, [pieces, held, pad](size_t i, srcgen::Piece& into) {
            const srcgen::Piece& p = held->Of(pieces, i / 4);
            const auto s = static_cast<int16_t>(i % 4);
            into.name = p.name + "Phase" + std::to_string(s);
            into.width = static_cast<int16_t>(p.width + s);
            into.height = p.height;
            into.count = 0;
            // `into` may carry the block before, and the rows are appended.
            into.values.clear();
            into.values.reserve(static_cast<size_t>(into.width) * static_cast<size_t>(p.height));
            for (int32_t y = 0; y < p.height; ++y) {
              // Fills the columns gained at the left. They stay undrawn in a later encoding only
              // if `pad` is the key given there.
              into.values.insert(into.values.end(), static_cast<size_t>(s), pad);
              const auto row = p.values.begin() + static_cast<ptrdiff_t>(y) * p.width;
              into.values.insert(into.values.end(), row, row + p.width);
            }
          }};
}

std::vector<srcgen::Piece> Phases(const std::vector<srcgen::Piece>& pieces, uint8_t pad) {
  std::vector<srcgen::Piece> out;
  // Built on the lazy form, so both give the same names, widths and order.
  Phases(srcgen::PieceSource::Over(pieces), pad).ForEach([&](const srcgen::Piece& p) {
    out.push_back(p);
  });
  return out;
}

// Mirrors Phases and must stay in step with it: the same suffix, the same four in order, the same
// added width. A cell left out also becomes four entries, so that entry 4 * i + s is always phase
// s of cell i.
std::vector<Entry> PhaseEntries(const std::vector<Entry>& table) {
  std::vector<Entry> out;
  for (const Entry& t : table) {
    for (int16_t s = 0; s < 4; ++s) {
      out.push_back({t.name + "Phase" + std::to_string(s),
                     static_cast<int16_t>(t.present ? t.width + s : 0), t.height, t.present, t.x,
                     t.y});
    }
  }
  return out;
}

// The names a kind brings into the source beside those of the piece itself, spelt as Encoded and
// ProcedureName spell them. Runs take the piece's own name and add none.
std::vector<std::string> SpriteNames(srcgen::Form form, Kind kind, std::string_view name) {
  const std::string n(name);
  switch (kind) {
    case Kind::kMask:
      return srcgen::DefinedNames(form, srcgen::Variant::kPicture, n + "Mask");
    case Kind::kCompiled:
      return {ProcedureName(n)};
    case Kind::kNone:
    case Kind::kRle:
      break;
  }
  return {};
}

bool FormTakes(srcgen::Form form, Kind kind) {
  // Compiled sprites are source text, which a binary file of pixels cannot carry.
  return kind != Kind::kCompiled || form != srcgen::Form::kBin;
}

// Must list what WritePascalTable and WriteCTable define; C has the struct's name in addition. The
// other forms get no table inside their own file.
std::vector<std::string> TableNames(srcgen::Form form, std::string_view name) {
  const std::string n(name);
  switch (form) {
    case srcgen::Form::kConst:
      return {n + "Count", n + "Table"};
    case srcgen::Form::kC:
      return {n + "Count", n + "Table", n + "Entry"};
    case srcgen::Form::kAsm:
    case srcgen::Form::kBin:
    case srcgen::Form::kGpl:
    case srcgen::Form::kJasc:
      break;
  }
  return {};
}

void WriteFile(srcgen::Emitter& e, srcgen::Form form, srcgen::Variant variant,
               std::string_view PcxFile, std::string_view name, const srcgen::PieceSource& pieces,
               const Extras& extras) {
  const bool table = !extras.table.empty();
  // Plain pieces are written from the piece their source makes: no layer of encoding between
  // them, which would copy every piece's values twice (its own held piece, then the block).
  const bool plain = extras.kind == Kind::kNone && !extras.planar;
  // A lambda, so that the compiled branches, which read the pieces directly, never set up an
  // encoding.
  const auto blocks = [&] {
    return plain ? pieces : Encoded(pieces, extras.kind, extras.key, extras.planar);
  };
  if (form == srcgen::Form::kC) {
    srcgen::WriteCHead(e, variant, name);
    if (extras.kind == Kind::kCompiled) {
      WriteCCompiled(e, variant, PcxFile, name, pieces, extras.key, extras.planar);
    } else {
      srcgen::WriteCPieces(e, variant, PcxFile, name, blocks());
    }
    // After the pieces, whose names the rows refer to, and before the tail that ends the file.
    if (table) WriteCTable(e, name, extras.table, extras.kind, extras.planar, extras.trimmed);
    srcgen::WriteCTail(e, name);
    return;
  }
  if (extras.kind == Kind::kCompiled && Pascal(form)) {
    WritePascalCompiled(e, variant, PcxFile, pieces, extras.key, extras.planar);
  } else {
    srcgen::WriteSourceNamed(e, form, variant, PcxFile, name, blocks());
  }
  if (table && form == srcgen::Form::kConst) {
    WritePascalTable(e, name, extras.table, extras.kind, extras.trimmed);
  }
}

// Offsets are right only if the bin file holds the blocks of the same pieces with the same extras,
// one behind another without gaps.
void WriteBinTable(srcgen::Emitter& e, bool c, std::string_view name,
                   const srcgen::PieceSource& pieces, const Extras& extras) {
  auto& T = e.T;
  const std::string n(name);
  const std::string count = Str(static_cast<int64_t>(extras.table.size()));
  // Each entry's row as the pieces come: its blocks made one at a time and only counted.
  const srcgen::PieceSource blocks = Encoded(pieces, extras.kind, extras.key, extras.planar);
  const size_t per_piece = extras.kind == Kind::kMask ? 2 : 1;
  auto write_rows = [&](std::string_view last_end) {
    srcgen::Piece block;
    uint64_t offset = 0;
    // Counts blocks, not entries, because a cell left out has no piece in the source. With masks,
    // the entries present, absent, present take blocks 0 and 1, none, then 2 and 3.
    size_t next = 0;
    for (size_t i = 0; i < extras.table.size(); ++i) {
      const Entry& t = extras.table[i];
      uint64_t size = 0;
      for (size_t k = 0; t.present && k < per_piece; ++k) {
        blocks.Make(next++, block);
        // The mask kind's two blocks count as one size: 16 x 16 pixels give 256 + 256 = 512, and
        // the mask begins at offset + 256.
        size += block.values.size();
      }
      std::string row = c ? "  {" : "    (Offset: ";
      row += std::to_string(offset);
      row += c ? "L, " : "; Size: ";
      row += std::to_string(size);
      row += c ? "L, " : "; Width: ";
      row += Str(t.present ? t.width : 0);
      row += c ? ", " : "; Height: ";
      row += Str(t.present ? t.height : 0);
      row += Offset(t, extras.trimmed, c);
      row += c ? "}," : ")";
      // Only Pascal needs its last row told apart: `last_end` closes the array there, while the C
      // rows carry their comma already.
      if (!c) row += i + 1 == extras.table.size() ? last_end : ",";
      T.WriteLn(row);
      offset += size;
    }
  };
  if (c) {
    // The added "Table" gives this file a guard and macros of its own, apart from those of a
    // source file written under the plain name.
    srcgen::WriteCHead(e, srcgen::Variant::kPicture, n + "Table");
    T.WriteLn();
    T.WriteLn("/*");
    T.WriteLn("    The pieces of the bin file in the order cut: each one's");
    T.WriteLn("    offset and size in bytes, width and height; a cell left out has size 0.");
    if (extras.trimmed) {
      T.WriteLn("    x, y: where each piece, trimmed to its drawing, stands in its cell.");
    }
    T.WriteLn("*/");
    T.WriteLn("#define " + n + "Count " + count);
    T.WriteLn("struct " + n + "Entry {");
    T.WriteLn("  unsigned long offset;");
    T.WriteLn("  unsigned long size;");
    T.WriteLn("  int width;");
    T.WriteLn("  int height;");
    if (extras.trimmed) {
      T.WriteLn("  int x;");
      T.WriteLn("  int y;");
    }
    T.WriteLn("};");
    const std::string declared = "struct " + n + "Entry " + n + "Table[" + count + "]";
    srcgen::WriteCDeclaration(e, n + "Table", "const " + declared);
    srcgen::WriteCDefinitionOpen(e, n + "Table");
    const std::string guard = srcgen::CGuardName(n + "Table");
    T.WriteLn(guard.substr(0, guard.size() - 2) + "_DATA " + declared + " = {");
    write_rows("");
    T.WriteLn("};");
    srcgen::WriteCDefinitionClose(e);
    srcgen::WriteCTail(e, n + "Table");
    return;
  }
  srcgen::WriteMakerComment(e, "Brakto");
  T.WriteLn();
  T.WriteLn("{ The pieces of the bin file in the order cut: each one's offset and size in bytes,");
  T.WriteLn("  width and height; a cell left out has size 0 }");
  if (extras.trimmed) {
    T.WriteLn("{ X, Y: where each piece, trimmed to its drawing, stands in its cell }");
  }
  T.WriteLn("Const");
  T.WriteLn("  " + n + "Count = " + count + ";");
  // Offset and Size are Longint because a bin file can pass 32767 bytes, the most Turbo Pascal's
  // Integer holds.
  T.WriteLn("  " + n + "Table: array[0.." + Str(static_cast<int64_t>(extras.table.size()) - 1) +
            "] of record Offset, Size: Longint; Width, Height" + (extras.trimmed ? ", X, Y" : "") +
            ": Integer end = (");
  write_rows(");");
}

}  // namespace sprites
