// The display and picture library: video modes, the retrace wait, the colour table, the target
// surface for decoded lines, and the 256-colour PCX decoder and loader.
//
// All of the library's state is the one object `unit`, zero at the start of a run but for the
// library's initialisation (ScreenAddr := $A000); StartRun() gives a fresh run.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/dosfile.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace vgaunit {

constexpr uint8_t Mcga = platform::kMode13h;  // 320 x 200 with 256 colours
constexpr int Red = 0;
constexpr int Green = 1;
constexpr int Blue = 2;
constexpr uint8_t Compress_Num = 0xC0;  // the two top bits: a run code

using pal_array = std::array<std::array<uint8_t, 3>, 256>;  // 8-bit red, green, blue
using block_array = std::array<uint8_t, 4097>;
using line_array = std::array<uint8_t, 4001>;

// The 128-byte PCX header, decoded field by field from the file's bytes (little-endian; the
// two-byte fields signed).
struct pcx_header {
  uint8_t Manufacturer = 0;
  uint8_t Version = 0;
  uint8_t Encoding = 0;
  uint8_t Bits_per_pixel = 0;
  int16_t Xmin = 0;
  int16_t Ymin = 0;
  int16_t Xmax = 0;
  int16_t Ymax = 0;
  int16_t Hdpi = 0;
  int16_t Vdpi = 0;
  std::array<uint8_t, 48> ColorMap{};
  uint8_t Reserved = 0;
  uint8_t Nplanes = 0;
  int16_t Bytes_per_line_per_plane = 0;
  int16_t PaletteInfo = 0;
  int16_t HscreenSize = 0;
  int16_t VscreenSize = 0;
  std::array<uint8_t, 54> Filler{};  // offsets 74..127
};

// What the last ShowPcx found beside the decoder's own state (Header, PaletteFound), for the
// converters' checks and messages: they need not open the picture again to learn it. The data of
// the picture are the bytes from offset 128 up to the palette trailer when one was found, else up
// to the end of the file; a row decoded from bytes behind them (trailer bytes included, or bytes a
// block read did not deliver) ran past the end.
struct LoadReport {
  bool opened = false;       // the file was opened
  int open_error = 0;        // why not: the latch's reason at the open
  int64_t size = 0;          // the file's size in bytes
  bool header_read = false;  // all 128 header bytes were read
  bool header_accepted = false;
  int16_t first_row_past_end = -1;  // the first row whose data ran past their end; -1: none
};

struct VgaUnitState {
  // Display services
  // Segment of the target surface: $A000 or $6000. The library's initialisation makes it the
  // visible screen.
  int32_t ScreenAddr = platform::kFrameBufferSegment;
  pal_array Palette256{};
  // PCX decoder
  platform::BinaryFile BlockFile;
  std::array<uint8_t, 128> HeaderBytes{};  // the header as read; Header is decoded from it
  pcx_header Header;
  block_array BlockData{};
  int16_t NextByte = 0;
  uint8_t Data = 0;
  int16_t Index = 0;
  line_array PCXline{};
  bool PaletteFound = false;  // the last Read256palette found a trailer (for the converters)
  // Bookkeeping of the block reads, beside the decoder's buffers: the file offset where the bytes
  // of BlockData start (as if a block lay before offset 128 until the first one is read).
  int64_t BlockOffset = 0;
  LoadReport Load;
};

extern VgaUnitState unit;

// A fresh run: the picture file closed, every field as at the start.
void StartRun();

// Public
void VideoMode(uint8_t Mode);
void WaitVbl();
void GetColor(uint8_t Color, uint8_t& R, uint8_t& G, uint8_t& B);
void ShowPcx(std::string_view Name, bool PaletteShow);

// The library's own steps, visible for its tests.
void ShowPCXPalette(uint8_t Min, uint8_t Max);
void ReadHeader();
void Read256palette();
void ReadByte();
void Read_PCX_Line();
void ShowMCGA(int16_t Y);

// The surface that ScreenAddr names (its low 16 bits), 64000 bytes in the emulated memory.
uint8_t* TargetSurface();

// The header's fields from its 128 bytes, little-endian, the two-byte fields signed.
pcx_header DecodeHeader(const std::array<uint8_t, 128>& bytes);

// The header test: a PCX picture's header says manufacturer 10 and run-length encoding 1.
bool HeaderAccepted(const pcx_header& header);

// The file offset of the next byte the reader hands out (BlockOffset + NextByte).
int64_t ReaderOffset();

// The length of a decoded line: Nplanes x Bytes_per_line_per_plane, the low 16 bits, signed.
int16_t BytesPerLine(const pcx_header& header);

}  // namespace vgaunit
