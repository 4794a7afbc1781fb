// The picture loader: a whole PCX picture into the surface that ScreenAddr names, 200 rows of
// up to 320 pixels, on request with its palette loaded into the colour table first.
#include <cstring>

#include "platform/memory.h"
#include "vgaunit/vgaunit.h"

namespace vgaunit {

void ShowMCGA(int16_t Y) {
  if (Y < 0 || Y >= static_cast<int16_t>(platform::kSurfaceHeight)) return;
  int32_t l = static_cast<int32_t>(unit.Header.Xmax) - unit.Header.Xmin + 1;
  if (l > static_cast<int32_t>(platform::kSurfaceWidth)) l = platform::kSurfaceWidth;
  if (l < 1) return;
  // Behind a line shorter than the width lie the bytes PCXline still holds there. The row is
  // copied in pieces of 16 bytes and the rest; nothing behind column l - 1 is written.
  uint8_t* const row = TargetSurface() + Y * platform::kSurfaceWidth;
  const uint8_t* const line = unit.PCXline.data();
  int32_t x = 0;
  for (; x + 16 <= l; x += 16) std::memcpy(row + x, line + x, 16);
  for (; x < l; ++x) row[x] = line[x];
}

// Every step runs whatever the steps before met: a file that cannot be opened or a rejected
// header only sets the I/O error latch, and the lines come from what the buffers hold.
void ShowPcx(std::string_view Name, bool PaletteShow) {
  unit.BlockFile.Open(Name);
  ReadHeader();
  Read256palette();
  if (PaletteShow) ShowPCXPalette(0, 255);
  for (int16_t k = 0; k < static_cast<int16_t>(platform::kSurfaceHeight); ++k) {
    Read_PCX_Line();
    ShowMCGA(k);
  }
  unit.BlockFile.Close();
}

}  // namespace vgaunit
