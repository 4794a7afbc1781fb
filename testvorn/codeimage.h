// The compiled code of a generated procedure that the demo includes: the entry sequence, the
// procedure's Db bytes in file order and the exit sequence (testvorn/pasimage.h). The build step
// pas2image makes one header for each from LOGO.PAS and LOGOPAL.PAS: testvorn/logo_code.h
// defines Logo, testvorn/logopalette_code.h LogoPalette.
#pragma once

#include <cstdint>

namespace testvorn::code {

struct CodeImage {
  const char* name;     // the procedure's name as its file spells it
  const uint8_t* code;  // entry sequence, data, exit sequence
  uint32_t size;        // bytes of code
  int width;            // a picture's X size and Y size, as its header comment gives them; 0 for
  int height;           // a palette
};

// The entry sequence ahead of a procedure's data and the exit sequence behind it.
constexpr uint32_t kEntryBytes = 3;
constexpr uint32_t kExitBytes = 2;

}  // namespace testvorn::code
