#include "testvorn/vorn.h"

#include "platform/bios.h"
#include "platform/machine.h"
#include "testvorn/codeimage.h"
#include "testvorn/logo_code.h"
#include "testvorn/logopalette_code.h"
#include "testvorn/wait.h"

namespace testvorn {

VornState vorn;

namespace {

using platform::Linear;
constexpr int kRowBytes = static_cast<int>(platform::kSurfaceWidth);  // a screen row

// The main program draws 53 rows of 206 columns from LOGO.PAS (Picture(57, 50, 205, 53, ...)):
// a file made from another rectangle would build and then draw the wrong picture.
static_assert(code::Logo.width == 205 + 1 && code::Logo.height >= 53,
              "LOGO.PAS does not fit the demo, which draws 53 rows of 206 columns from it: make it "
              "with the rectangle 57,50,262,103 (brakto -n Logo -r 57,50,262,103 logo.pcx)");

// Puts one procedure's code at seg:ofs, the segment's next free byte, or at the start of the next
// free segment when it does not fit in what is left of this one.
LoadedCode Place(const code::CodeImage& image, uint16_t& seg, uint32_t& ofs) {
  if (ofs + image.size > 0x10000u) {
    seg = static_cast<uint16_t>(seg + ((ofs + 15) >> 4));
    ofs = 0;
  }
  platform::Memory& memory = platform::TheMachine().memory;
  for (uint32_t i = 0; i < image.size; ++i) {
    memory.Write(seg, static_cast<uint16_t>(ofs + i), image.code[i]);
  }
  const LoadedCode placed{seg, static_cast<uint16_t>(ofs), image.size};
  ofs += image.size;
  return placed;
}

// The Db data of a loaded procedure as linear addresses [first, end).
struct DataBlock {
  uint32_t first = 0;
  uint32_t end = 0;
};

DataBlock DataOf(const LoadedCode& code) {
  if (code.size < code::kEntryBytes + code::kExitBytes) return {};
  const uint32_t first = Linear(code.segment, code.entry) + code::kEntryBytes;
  return {first, first + code.size - code::kEntryBytes - code::kExitBytes};
}

// The data block that holds the byte at `linear`; an empty block when none does.
DataBlock BlockHolding(uint32_t linear) {
  for (const LoadedCode* code : {&vorn.logo, &vorn.logo_palette}) {
    const DataBlock block = DataOf(*code);
    if (linear >= block.first && linear < block.end) return block;
  }
  return {};
}

}  // namespace

void StartRun() {
  vorn = VornState{};
  StartWait();
  uint16_t seg = kCodeSegment;
  uint32_t ofs = 0;
  // In the order in which the program's source includes them: LOGO, then LOGOPAL.
  vorn.logo = Place(code::Logo, seg, ofs);
  vorn.logo_palette = Place(code::LogoPalette, seg, ofs);
}

void VideoMode(uint8_t Mode) {
  platform::Registers regs;
  regs.ax = Mode;  // AH = 00h: set mode
  platform::Int10(regs);
}

void InitVorn() {
  vorn.SegLogo = vorn.logo.segment;
  vorn.OfsLogo = static_cast<uint16_t>(vorn.logo.entry + code::kEntryBytes);
  vorn.SegPal = vorn.logo_palette.segment;
  vorn.OfsPal = static_cast<uint16_t>(vorn.logo_palette.entry + code::kEntryBytes);
}

void Palette(uint16_t PalSeg, uint16_t PalOfs) {
  platform::Registers regs;
  regs.ax = 0x1012;  // load a block of colour table entries
  regs.bx = 0;       // from entry 0
  regs.cx = 256;     // all of them
  regs.es = PalSeg;
  regs.dx = PalOfs;
  platform::Int10(regs);
}

void Picture(int16_t XPos, int16_t YPos, int16_t XSize, int16_t YSize, uint16_t Segment,
             uint16_t Offset) {
  const auto X = static_cast<int16_t>(XSize + 1);
  if (YSize <= 0 || X <= 0) return;  // no row, or rows of no bytes

  // Refused: a rectangle that leaves the visible screen ...
  if (XPos < 0 || YPos < 0 || XPos + X > static_cast<int>(platform::kSurfaceWidth) ||
      YPos + YSize > static_cast<int>(platform::kSurfaceHeight)) {
    return;
  }
  // ... or rows that reach outside the data the address points into.
  const DataBlock block = BlockHolding(Linear(Segment, Offset));
  if (block.first == block.end) return;
  for (int16_t Y = 0; Y < YSize; ++Y) {
    const auto from = static_cast<uint16_t>(Offset + Y * X);
    if (from + static_cast<uint32_t>(X) > 0x10000u) return;  // the row would wrap in its segment
    const uint32_t linear = Linear(Segment, from);
    if (linear < block.first || linear + static_cast<uint32_t>(X) > block.end) return;
  }

  platform::Memory& memory = platform::TheMachine().memory;
  for (int16_t Y = 0; Y < YSize; ++Y) {
    memory.Copy(platform::kFrameBufferSegment, static_cast<uint16_t>((Y + YPos) * kRowBytes + XPos),
                Segment, static_cast<uint16_t>(Offset + Y * X), static_cast<uint32_t>(X));
  }
}

void MainProgram() {
  VideoMode(platform::kMode13h);
  InitVorn();
  Palette(vorn.SegPal, vorn.OfsPal);
  Picture(57, 50, 205, 53, vorn.SegLogo, vorn.OfsLogo);
  WaitForEnter(vorn.input);
  VideoMode(platform::kModeText);
}

}  // namespace testvorn
