// TestVorn, the demo viewer: it shows the picture of LOGO.PAS in the colours of LOGOPAL.PAS on the
// mode-13h screen until Enter is pressed. Its operations are its own, over the machine's memory
// and its video BIOS alone; it shares no code with the converters.
//
// The two generated procedures are part of the program as compiled code (testvorn/codeimage.h).
// Starting a run places that code in the emulated memory at the code segment, one procedure after
// the other, as DOS loads a program's code; the address words then hold real segments and offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testvorn {

// The segment at which the program's code is loaded.
constexpr uint16_t kCodeSegment = 0x1000;

// Where the loader placed one procedure's code.
struct LoadedCode {
  uint16_t segment = 0;
  uint16_t entry = 0;  // offset of the entry point
  uint32_t size = 0;   // bytes of code
};

// The program's state for one run.
struct VornState {
  // The four address words, in their declared order: where the data of Logo and of LogoPalette
  // begins. Set once by InitVorn.
  uint16_t SegLogo = 0;
  uint16_t SegPal = 0;
  uint16_t OfsLogo = 0;
  uint16_t OfsPal = 0;
  // The loader's record of the code, which Picture consults before it reads.
  LoadedCode logo;
  LoadedCode logo_palette;
  // The standard input that the wait reads.
  int input = 0;
};
static_assert(offsetof(VornState, SegLogo) < offsetof(VornState, SegPal) &&
              offsetof(VornState, SegPal) < offsetof(VornState, OfsLogo) &&
              offsetof(VornState, OfsLogo) < offsetof(VornState, OfsPal));

extern VornState vorn;

// A fresh run: the state zero, the input the standard input, the wait's terminal untouched, and
// the two procedures' code placed in the machine's memory from kCodeSegment:0000 on.
void StartRun();

// BIOS set-mode service, AH = 00h, AL = Mode.
void VideoMode(uint8_t Mode);
// The address words: each procedure's segment, and its entry point + 3, the first data byte.
void InitVorn();
// All 256 colour table entries from the 768-byte block at PalSeg:PalOfs, through the BIOS block
// load (AX = 1012h, BX = 0, CX = 256, ES:DX = the block).
void Palette(uint16_t PalSeg, uint16_t PalOfs);
// Copies YSize rows of XSize + 1 bytes each from Segment:(Offset + Y * (XSize + 1)) to the screen
// at $A000:((Y + YPos) * 320 + XPos), offsets in 16 bits. Copies nothing when the rectangle would
// write outside the visible screen or read outside the Db data of the procedure whose data the
// address points into (an address pointing into no procedure's data reads outside as well).
void Picture(int16_t XPos, int16_t YPos, int16_t XSize, int16_t YSize, uint16_t Segment,
             uint16_t Offset);

// The main program: mode 13h, InitVorn, Palette, the picture at (57, 50), the wait for Enter on
// vorn.input, text mode. Returns for exit code 0; a break during the wait ends the run with 255.
void MainProgram();

}  // namespace testvorn
