// Six-bit colours as the VGA colour table holds them, eight-bit colours as a PCX file and a
// modern display hold them, and the one place where the first become the second.
#pragma once

#include <cstdint>

namespace platform {

// A colour table entry: red, green and blue, each 0..63.
struct Rgb6 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A colour as a window or a terminal shows it, each component 0..255.
struct Rgb8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// 6-bit to 8-bit: the top bits repeated into the low ones, so 0 stays 0 and 63 becomes 255.
constexpr uint8_t Expand6To8(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

constexpr Rgb8 ToRgb8(Rgb6 c) {
  return {Expand6To8(c.r), Expand6To8(c.g), Expand6To8(c.b)};
}

}  // namespace platform
