// The video BIOS services the system calls through INT 10h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/colour.h"

namespace platform {

struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t es = 0;
};

// INT 10h. AH = 00h sets the mode in AL; AX = 1012h loads CX colour table entries from BX on out
// of the table at ES:DX (three 6-bit values an entry). Other services do nothing.
void Int10(Registers& regs);

// The colour table a mode set loads: the standard 256-colour table of mode 13h, and the text
// mode's table (the 64 EGA-compatible colours, the rest black).
const std::array<Rgb6, 256>& DefaultPalette256();
const std::array<Rgb6, 256>& DefaultTextPalette();

}  // namespace platform
