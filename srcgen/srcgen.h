// The generated source writer: a Pascal source text holding one procedure without parameters whose
// body is an inline-assembler block of Db statements, one byte value per operand, 28 to a line.
// Two variants: the picture variant (Brakto, with the rectangle's size in its header comment) and
// the palette variant (Trimbel).
//
// A converter carries one Emitter for its run and writes a file in this order: T.Create, the
// header, WriteBlock with every value (WriteSource in forms.h writes all but the creation and the
// close), the trailer, T.Close.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace srcgen {

// Stands on line 3 of every generated file and in both converters' banners.
constexpr std::string_view kMakersNotice = "Written for the VGA picture toolkit";

constexpr uint8_t kValuesPerLine = 28;

// The emitter's state, one per converter, alive for the run. `e = Emitter{}` puts it back to its
// start: a file not closed abandoned, the counters zero.
struct Emitter {
  platform::TextFile T;  // the output file
  uint8_t DbCount = 0;   // values on the current data line, the one just written included
  bool LastOne = false;  // set by the caller just before the block's last value
};

// A picture's width and height as the header comment gives them.
struct PictureSize {
  int16_t Width;
  int16_t Height;
};

// The picture file's name with each control character a "?": the C0 controls and DEL, the C1
// controls U+0080 to U+009F written in UTF-8, and a byte 0x80 to 0x9F that is no part of a UTF-8
// character (which a terminal of 8-bit controls would take as one, 0x9B as a CSI). Every other
// byte, a UTF-8 character or a byte of another code page, stands as given.
std::string ControlsShownAsQuestionMarks(std::string_view PcxFile);

// Header lines 1 to 4: the comment naming the program that wrote the file.
void WriteMakerComment(Emitter& e, std::string_view program);
// The comment naming the picture file, with a picture's X and Y size (none for the palette):
// lines 8 to 12 of the picture variant, 8 to 10 of the palette variant.
void WriteSourceComment(Emitter& e, std::string_view PcxFile, const PictureSize* size);
// Header lines 5 to 18 of the picture variant (with `size`) or 5 to 16 of the palette variant:
// from the empty line ahead of "Procedure" to the empty line behind the data comment.
void WriteProcedureHead(Emitter& e, std::string_view ProcName, std::string_view PcxFile,
                        const PictureSize* size);
// Header lines 1 to 18 of the picture variant. The picture file's name stands in a comment; a "}"
// in it is written so that it does not end the comment early ("a}b" as "a}(*}*){ b"). Width and
// height are written in signed decimal.
void WritePictureHeader(Emitter& e, std::string_view ProcName, std::string_view PcxFile,
                        int16_t Width, int16_t Height);
// Header lines 1 to 16 of the palette variant.
void WritePaletteHeader(Emitter& e, std::string_view ProcName, std::string_view PcxFile);
// "Db " without a line end: opens the first data line.
void OpenBlock(Emitter& e);
// Writes one value, then what separates it from the next one or closes the block.
void WriteDb(Emitter& e, uint8_t Value);
// How a text form lays a block of values out, 28 to a line: what opens the block, what stands
// between two values of a line, what ends a full line and opens the next one, and what follows
// the block's last value wherever it stands.
struct Layout {
  std::string_view open;
  std::string_view between;
  std::string_view line_break;
  std::string_view close;
};
// The Db lines: the block WriteDb writes value by value, with OpenBlock ahead of it.
constexpr Layout kDbLayout = {"Db ", ",", ";\r\nDb ", ";\r\n"};
// A whole block of values in one call; the last value is known, nothing is marked. An empty
// block is its opening alone.
void WriteBlock(Emitter& e, const Layout& layout, std::span<const uint8_t> values);
// The two trailer lines: "End;" and "End; { " + ProcName + " }".
void WriteTrailer(Emitter& e, std::string_view ProcName);

}  // namespace srcgen
