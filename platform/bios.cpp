#include "platform/bios.h"

#include <algorithm>

#include "platform/display_device.h"
#include "platform/machine.h"

namespace platform {

namespace {

// The 16 standard colours of the CGA/EGA set.
constexpr std::array<Rgb6, 16> kStandard16 = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

constexpr std::array<uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                            28, 32, 36, 40, 45, 50, 56, 63};

// One hue ramp of 24 colours goes round the colour wheel from blue through magenta, red, yellow,
// green and cyan back towards blue, in four steps between neighbours. `lo` is the value of the
// components that are "off", the five `steps` the values as a component rises from off to on.
void AddRamp(std::array<Rgb6, 256>& table, int& at, const std::array<uint8_t, 5>& steps) {
  const uint8_t lo = steps[0];
  const uint8_t hi = steps[4];
  auto put = [&](uint8_t r, uint8_t g, uint8_t b) { table[at++] = {r, g, b}; };
  for (int i = 0; i < 4; ++i) put(steps[i], lo, hi);  // blue -> magenta: red rises
  for (int i = 4; i > 0; --i) put(hi, lo, steps[i]);  // magenta -> red: blue falls
  for (int i = 0; i < 4; ++i) put(hi, steps[i], lo);  // red -> yellow: green rises
  for (int i = 4; i > 0; --i) put(steps[i], hi, lo);  // yellow -> green: red falls
  for (int i = 0; i < 4; ++i) put(lo, hi, steps[i]);  // green -> cyan: blue rises
  for (int i = 4; i > 0; --i) put(lo, steps[i], hi);  // cyan -> blue: green falls
}

std::array<Rgb6, 256> MakeDefault256() {
  std::array<Rgb6, 256> table{};
  std::copy(kStandard16.begin(), kStandard16.end(), table.begin());
  for (int i = 0; i < 16; ++i) table[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // Three brightnesses, each at high, medium and low saturation; entries 248..255 stay black.
  constexpr std::array<std::array<uint8_t, 5>, 9> kRamps = {{
      {0, 16, 31, 47, 63},
      {31, 39, 47, 55, 63},
      {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},
      {14, 17, 21, 24, 28},
      {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},
      {8, 10, 12, 14, 16},
      {11, 12, 13, 15, 16},
  }};
  int at = 32;
  for (const auto& ramp : kRamps) AddRamp(table, at, ramp);
  return table;
}

std::array<Rgb6, 256> MakeDefaultText() {
  // The 64 colours of the EGA set: bits 0..2 are blue, green, red at 2/3 intensity, bits 3..5
  // the same at 1/3.
  std::array<Rgb6, 256> table{};
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int hi_bit, int lo_bit) {
      return static_cast<uint8_t>(((i >> hi_bit) & 1) * 42 + ((i >> lo_bit) & 1) * 21);
    };
    table[i] = {level(2, 5), level(1, 4), level(0, 3)};
  }
  return table;
}

void SetMode(uint8_t mode) {
  Machine& m = TheMachine();
  if (mode != kMode13h && mode != kModeText) return;      // modes this adapter does not offer
  if (m.write_held_text != nullptr) m.write_held_text();  // the text before the screen changes
  // The picture drawn last reaches the display before the mode set replaces it.
  if (m.display != nullptr && m.mode == kMode13h) m.display->BeforeModeSet(mode);
  if (mode == kMode13h) {
    // A frame buffer that nothing has written since it was last cleared holds zeros already.
    if (m.memory.frame_buffer_written) {
      std::fill_n(m.memory.Segment(kFrameBufferSegment), kSurfaceBytes, uint8_t{0});
      m.memory.frame_buffer_written = false;
    }
    m.dac.table = DefaultPalette256();
  } else {
    m.dac.table = DefaultTextPalette();
  }
  m.mode = mode;
  if (m.display != nullptr) m.display->OnModeSet(mode);
  if (mode == kModeText && m.text_screen_back != nullptr) m.text_screen_back();
}

void LoadDacBlock(uint16_t first, uint16_t count, uint16_t segment, uint16_t offset) {
  Machine& m = TheMachine();
  for (uint32_t i = 0; i < count; ++i) {
    const auto at = static_cast<uint16_t>(offset + 3 * i);
    Rgb6& entry = m.dac.table[(first + i) & 0xFF];
    entry.r = m.memory.Read(segment, at) & 0x3F;
    entry.g = m.memory.Read(segment, static_cast<uint16_t>(at + 1)) & 0x3F;
    entry.b = m.memory.Read(segment, static_cast<uint16_t>(at + 2)) & 0x3F;
  }
}

}  // namespace

const std::array<Rgb6, 256>& DefaultPalette256() {
  static const std::array<Rgb6, 256> table = MakeDefault256();
  return table;
}

const std::array<Rgb6, 256>& DefaultTextPalette() {
  static const std::array<Rgb6, 256> table = MakeDefaultText();
  return table;
}

void Int10(Registers& regs) {
  const auto ah = static_cast<uint8_t>(regs.ax >> 8);
  if (ah == 0x00) {
    SetMode(static_cast<uint8_t>(regs.ax & 0xFF));
  } else if (regs.ax == 0x1012) {
    LoadDacBlock(regs.bx, regs.cx, regs.es, regs.dx);
  }
  KeepDisplayCurrent();
}

}  // namespace platform
