// The display and picture library: video modes, the retrace wait, the colour table, the target
// surface for decoded lines, and the 256-colour PCX decoder and loader.
//
// All of the library's state is the one object `unit`, zero at the start of a run but for the
// library's initialisation (ScreenAddr := $A000); StartRun() gives a fresh run.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "platform/binary_file.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace vgaunit {

constexpr uint8_t Mcga = platform::kMode13h;  // 320 x 200 with 256 colours
constexpr int Red = 0;
constexpr int Green = 1;
constexpr int Blue = 2;
constexpr uint8_t Compress_Num = 0xC0;  // the two top bits: a run code

// A PCX file: the header, the run-length encoded lines, and for 256 colours the palette trailer at
// the end: the marker, then 256 entries of red, green, blue.
constexpr int32_t kHeaderSize = 128;
constexpr int32_t kTrailerSize = 769;
constexpr uint8_t kPaletteMarker = 12;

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

// The formats a look at a picture file tells apart.
enum class PictureFormat : uint8_t {
  Unknown,  // no header of a format this library reads
  Pcx,      // a PCX header: manufacturer 10, run-length encoding
};

using platform::FileIdentity;

// What one look at a picture file found before any line is decoded: the file, its size, its
// header and its trailer, with the header's fields a caller judges a picture by.
struct PictureProbe {
  bool opened = false;  // opened as the loader opens it: a regular file that may be read
  int open_error = 0;   // why not: the file layer's reason
  FileIdentity identity;
  int64_t size = 0;                                 // in bytes
  bool header_read = false;                         // all kHeaderSize header bytes were there
  std::array<uint8_t, kHeaderSize> header_bytes{};  // as read; zero where a short file has none
  pcx_header header;                                // decoded from header_bytes
  PictureFormat format = PictureFormat::Unknown;
  // The picture as its header gives it: width and height (Xmax - Xmin + 1, Ymax - Ymin + 1), bits
  // per pixel and planes.
  int32_t width = 0;
  int32_t height = 0;
  int bits = 0;
  int planes = 0;
  bool trailer = false;  // the palette trailer's marker stands kTrailerSize bytes before the end
  int read_error = 0;    // a read that failed for another reason than the file's end
};

// What a load found beside what it put on the surface. The data of the picture are the bytes from
// offset 128 up to the palette trailer when one was found, else up to the end of the file; a row
// decoded from bytes behind them (trailer bytes included, or bytes a block read did not deliver)
// ran past the end.
struct LoadReport {
  PictureProbe probe;               // the load's own look: its open, header and trailer steps
  int16_t first_row_past_end = -1;  // the first row whose data ran past their end; -1: none
};

// One pass of the reader over a block buffer that no longer changes, from the code at its start
// (or from the run code at its last byte, whose value is the buffer's first byte) to its end: the
// buffer's end, or the run code at its last byte. Its table tells, for each place from the pass's
// start to its end, the line bytes made by the pass's codes that begin before it, and which places
// begin a code.
struct BlockPass {
  bool counted = false;
  int32_t end = 0;
  // No initialiser: the count writes every place from the pass's start to its end before any is
  // read, and a run that never reads past the end of its data never touches these pages.
  std::array<int32_t, 4097> made_before;
  std::bitset<4096> code_starts{};

  int32_t Bytes() const { return made_before[static_cast<size_t>(end)]; }  // the whole pass's
  bool EndsAtLastCode() const { return end < 4096; }
};

struct VgaUnitState {
  // Display services
  // Segment of the target surface: $A000 or $6000. The library's initialisation makes it the
  // visible screen.
  int32_t ScreenAddr = platform::kFrameBufferSegment;
  pal_array Palette256{};
  // PCX decoder
  platform::BinaryFile BlockFile;
  std::array<uint8_t, kHeaderSize> HeaderBytes{};  // the header as read; Header is decoded from it
  bool HeaderRead = false;                         // the last ReadHeader found all of its bytes
  pcx_header Header;
  block_array BlockData{};
  int16_t NextByte = 0;
  uint8_t Data = 0;
  int16_t Index = 0;
  line_array PCXline{};
  bool PaletteFound = false;  // the last Read256palette found a trailer (for the converters)
  // Bookkeeping of the block reads, beside the decoder's buffers: the file offset where the bytes
  // of BlockData start (as if a block lay before offset 128 until the first one is read), and
  // where the first block read since the header that came short stopped: the end of the bytes the
  // file delivered (-1 while every block came whole).
  int64_t BlockOffset = 0;
  int64_t DeliveredEnd = -1;
  // Once the data have ended the block buffer never changes: what one pass over it adds to a long
  // line is counted once a load, for a pass begun at the buffer's start ([0]) and for one begun
  // with the run code at its last byte ([1]).
  std::array<BlockPass, 2> EndPasses;
  // The reader can make no more line bytes: the data have ended and two passes over the
  // unchanging buffer in a row made none (a buffer of runs of length 0), so no later pass makes
  // any. A line that still needs bytes then stops where it is, the rest of it as far as PCXline
  // holds it 0, instead of reading for ever; so does every later line, after its carry-over.
  bool Endless = false;
};

extern VgaUnitState unit;

// A fresh run: the picture file closed, every field as at the start.
void StartRun();

// Public
void VideoMode(uint8_t Mode);
void WaitVbl();
void GetColor(uint8_t Color, uint8_t& R, uint8_t& G, uint8_t& B);
void ShowPcx(std::string_view Name, bool PaletteShow);

// ShowPcx, giving back what the load found.
LoadReport LoadPicture(std::string_view Name, bool PaletteShow);
// The steps of ShowPcx up to the palette (the open, the header, the palette trailer into
// Palette256 and, with PaletteShow, into the colour table), for a caller that needs only the
// colours when nothing shows the picture: no line is decoded, the surface keeps what it holds and
// the report's first_row_past_end stays -1.
LoadReport LoadPalette(std::string_view Name, bool PaletteShow);

// One look at a picture file, the same steps the loader takes (the open, the header, the trailer's
// marker), the file closed again. The I/O latch is left as it was found.
PictureProbe ProbePicture(std::string_view name);
// The same look for a load that is to follow, the picture read once: the file is left open in the
// loader with what the look read of it. A load of the same name goes on from there if the name
// still leads to that file, unchanged since the look (device, inode, size, modification and change
// time); otherwise, or after another load, it opens the file anew as always.
PictureProbe ProbePictureToLoad(std::string_view name, platform::BinaryFile& file);

// The steps of a look that the probe and the loader share. ReadHeaderBytes reads the header from
// the file's position (bytes a short read does not reach keep their values) and tells whether all
// came; FindTrailerMarker tells whether the marker stands kTrailerSize bytes before the end of a
// file of `size` bytes, and leaves the file behind it.
bool ReadHeaderBytes(platform::BinaryFile& file, std::array<uint8_t, kHeaderSize>& bytes);
bool FindTrailerMarker(platform::BinaryFile& file, int64_t size);
// From the probe's header_bytes and header_read: its header, format, size in pixels, bits, planes.
void DescribeHeader(PictureProbe& probe);

// The library's own steps, visible for its tests.
void ShowPCXPalette(uint8_t Min, uint8_t Max);
void ReadHeader();
void Read256palette();
// The same for an open file of `size` bytes, as the caller has just found it.
void Read256palette(int64_t size);
void ReadByte();
void Read_PCX_Line();
void ShowMCGA(int16_t Y);

// The surface that ScreenAddr names (its low 16 bits), 64000 bytes in the emulated memory.
uint8_t* TargetSurface();

// The header's fields from its 128 bytes, little-endian, the two-byte fields signed.
pcx_header DecodeHeader(const std::array<uint8_t, kHeaderSize>& bytes);

// The header test: a PCX picture's header says manufacturer 10 and run-length encoding 1.
bool HeaderAccepted(const pcx_header& header);

// The file offset of the next byte the reader hands out (BlockOffset + NextByte).
int64_t ReaderOffset();

// The length of a decoded line: Nplanes x Bytes_per_line_per_plane, the low 16 bits, signed.
int16_t BytesPerLine(const pcx_header& header);

}  // namespace vgaunit
