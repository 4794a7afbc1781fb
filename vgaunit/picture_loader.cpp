// The picture loader: a whole PCX picture into the surface that ScreenAddr names, 200 rows of
// up to 320 pixels, on request with its palette loaded into the colour table first.
#include <algorithm>
#include <cstring>

#include "platform/iolatch.h"
#include "platform/memory.h"
#include "vgaunit/vgaunit.h"

namespace vgaunit {

namespace {

// ShowMCGA onto `surface`, the one ScreenAddr names: a load finds it once for its 200 rows.
void ShowRow(uint8_t* surface, int16_t Y) {
  if (Y < 0 || Y >= static_cast<int16_t>(platform::kSurfaceHeight)) return;
  int32_t l = static_cast<int32_t>(unit.Header.Xmax) - unit.Header.Xmin + 1;
  if (l > static_cast<int32_t>(platform::kSurfaceWidth)) l = platform::kSurfaceWidth;
  if (l < 1) return;
  // Behind a line shorter than the width lie the bytes PCXline still holds there. The row is
  // copied in pieces of 16 bytes and the rest; nothing behind column l - 1 is written.
  uint8_t* const row = surface + Y * platform::kSurfaceWidth;
  const uint8_t* const line = unit.PCXline.data();
  int32_t x = 0;
  for (; x + 16 <= l; x += 16) std::memcpy(row + x, line + x, 16);
  for (; x < l; ++x) row[x] = line[x];
}

// Every step runs whatever the steps before met: a file that cannot be opened or a rejected
// header only sets the I/O error latch, and the lines come from what the buffers hold.
//
// What the load found is gathered beside the steps, without changing what they do. Without
// `lines` the steps end with the palette: no line is decoded and the surface keeps what it held.
LoadReport Load(std::string_view Name, bool PaletteShow, bool lines) {
  LoadReport load;
  PictureProbe& probe = load.probe;
  // The file a look has just read for this load, if it is still the same; else a fresh open.
  if (unit.BlockFile.UnchangedSinceOpen(Name)) {
    unit.BlockFile.Rewind();
  } else {
    unit.BlockFile.Open(Name);
  }
  probe.opened = unit.BlockFile.IsOpen();
  if (probe.opened) {
    unit.BlockFile.Identity(probe.identity.device, probe.identity.inode);
    probe.size = unit.BlockFile.SizeAtOpen();
  } else {
    probe.open_error = unit.BlockFile.FirstFailure();
  }
  ReadHeader();
  // The size the open's own look found serves the trailer while the file is open (no second
  // look); a file the header test has closed fails its size as before.
  if (unit.BlockFile.IsOpen()) {
    Read256palette(probe.size);
  } else {
    Read256palette();
  }
  probe.header_read = probe.opened && unit.HeaderRead;
  probe.header_bytes = unit.HeaderBytes;
  probe.trailer = unit.PaletteFound;
  DescribeHeader(probe);
  const int64_t data_end = unit.PaletteFound ? probe.size - kTrailerSize : probe.size;
  if (PaletteShow) ShowPCXPalette(0, 255);
  uint8_t* const surface = TargetSurface();
  for (int16_t k = 0; lines && k < static_cast<int16_t>(platform::kSurfaceHeight); ++k) {
    Read_PCX_Line();
    // A file cut short under the load ends its data where its bytes stopped coming.
    const int64_t end = unit.DeliveredEnd >= 0 ? std::min(data_end, unit.DeliveredEnd) : data_end;
    if (load.first_row_past_end < 0 && ReaderOffset() > end) load.first_row_past_end = k;
    ShowRow(surface, k);
  }
  // A rejected header has closed the file: what failed on it after that is no read of the picture.
  if (probe.format == PictureFormat::Pcx) probe.read_error = unit.BlockFile.FirstFailure();
  unit.BlockFile.Close();
  return load;
}

}  // namespace

LoadReport LoadPicture(std::string_view Name, bool PaletteShow) {
  return Load(Name, PaletteShow, true);
}

LoadReport LoadPalette(std::string_view Name, bool PaletteShow) {
  return Load(Name, PaletteShow, false);
}

void ShowMCGA(int16_t Y) {
  ShowRow(TargetSurface(), Y);
}

void ShowPcx(std::string_view Name, bool PaletteShow) {
  LoadPicture(Name, PaletteShow);
}

}  // namespace vgaunit
