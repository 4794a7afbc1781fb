// The build step's reader of generated procedures: it takes a Pascal file as the converters write
// it (the header comment, one procedure, an inline-assembler block of Db lines with decimal byte
// values) and gives the procedure's compiled code image, as a 16-bit Pascal compiler lays it out
// for a near procedure without parameters or locals:
//
//   55        push bp      \ the entry sequence: set up the stack frame
//   8B EC     mov bp,sp    /
//   ..        the Db bytes, in the order of the file
//   5D        pop bp       \ the exit sequence: release the frame and return
//   C3        ret          /
//
// Anything it does not understand is a fault with the line it stands on, so the build fails with
// "FILE:LINE: message".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pasimage {

constexpr std::array<uint8_t, 3> kEntrySequence = {0x55, 0x8B, 0xEC};
constexpr std::array<uint8_t, 2> kExitSequence = {0x5D, 0xC3};
// The code of one procedure lies within one 64 KiB code segment.
constexpr size_t kMaxDataBytes = 0x10000 - kEntrySequence.size() - kExitSequence.size();

// Which converter wrote the file, as its header comment says.
enum class Variant { Picture, Palette };

struct Procedure {
  std::string name;  // as the file spells it
  Variant variant = Variant::Picture;
  int width = 0;  // picture variant: the header's X size and Y size
  int height = 0;
  std::vector<uint8_t> data;  // the Db bytes in file order
};

struct Fault {
  int line = 0;  // 1-based
  std::string message;
};

struct ReadResult {
  std::optional<Procedure> procedure;  // set when the file was understood
  Fault fault;                         // otherwise the first thing that was not
};

// Reads a generated file. `expected_name` is the procedure the program refers to; the file's
// procedure must carry that name (letters in either case, as Pascal compares names). Checks what
// the header comment promises: a picture block holds X size x Y size values, a palette block 768
// values of 0 to 63.
ReadResult ReadGenerated(std::string_view text, std::string_view expected_name);

// Entry sequence, data, exit sequence.
std::vector<uint8_t> CodeImage(const Procedure& procedure);

// A C++ header defining testvorn::code::<symbol>, a constant CodeImage (testvorn/codeimage.h)
// holding the procedure's code and, for a picture, its width and height, so that the program's
// build can check them; `source_name` names the file it came from in a comment.
std::string CodeImageSource(const Procedure& procedure, std::string_view symbol,
                            std::string_view source_name);

}  // namespace pasimage
