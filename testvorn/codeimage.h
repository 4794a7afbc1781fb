// The compiled code of the two generated procedures that the demo includes, made at build time
// from LOGO.PAS and LOGOPAL.PAS by pas2image: each is the entry sequence, the procedure's Db bytes
// in file order and the exit sequence (testvorn/pasimage.h).
#pragma once

#include <cstdint>

namespace testvorn::code {

struct CodeImage {
  const char* name;     // the procedure's name as its file spells it
  const uint8_t* code;  // entry sequence, data, exit sequence
  uint32_t size;        // bytes of code
};

// The entry sequence ahead of a procedure's data and the exit sequence behind it.
constexpr uint32_t kEntryBytes = 3;
constexpr uint32_t kExitBytes = 2;

extern const CodeImage Logo;         // the picture, LOGO.PAS
extern const CodeImage LogoPalette;  // the palette, LOGOPAL.PAS

}  // namespace testvorn::code
