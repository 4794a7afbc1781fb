// The computations a game makes over its palette, as values: a colour table of 256 6-bit entries
// faded step by step to a colour, shade tables (for each light level the index of the entry
// nearest to each colour darkened), a table mapping one palette onto another, the entries that are
// equal at 6 bits, and the ranges of indices a game keeps for itself.
//
// Nothing here keeps state; nothing reads a file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/colour.h"

namespace palettes {

// A colour table as the VGA holds it.
using Table = std::array<platform::Rgb6, 256>;

// How an 8-bit component becomes a 6-bit one: `kFloor` drops the two low bits (v >> 2, as the
// picture library loads a palette); `kNearest` takes the 6-bit value whose brightness on the VGA
// (v << 2 | v >> 4) lies nearest, (v * 63 + 127) / 255.
enum class Rounding : uint8_t { kFloor, kNearest };

uint8_t To6(uint8_t v, Rounding rounding);
platform::Rgb6 To6(platform::Rgb8 c, Rounding rounding);

// The indices a game keeps for itself (its interface, colour cycling): never chosen as the
// nearest colour.
struct Reserved {
  std::array<bool, 256> index{};
  bool Any() const;
};

// "A-B[,C-D...]", each range inclusive, a single index "A" standing for "A-A"; values 0..255,
// decimal. A text refused gives the reason ("is not a list of ranges ...") and no index.
struct RangesRead {
  Reserved reserved;
  std::string refusal;  // empty: read
};
RangesRead ParseRanges(std::string_view text);

// The index of the entry of `palette` nearest to `colour` by squared distance at 6 bits, entries
// marked in `reserved` left out; the lowest index among equals. With every entry reserved, -1.
int Nearest(std::span<const platform::Rgb6> palette, platform::Rgb6 colour,
            const Reserved& reserved);

// The pairs (lower, higher) of entries among the first `count` that are equal at 6 bits; each
// higher index once, beside the lowest entry it equals.
std::vector<std::pair<int, int>> Collisions(std::span<const platform::Rgb6> palette);

// N + 1 tables from `palette` (step 0) to `target` (step N): each component of step s is
// (c * (N - s) + t * s) / N rounded to the nearest, halves up.
std::vector<Table> Fade(const Table& palette, int steps, platform::Rgb6 target);

// N tables of 256 indices: for level k (0 .. N - 1) the index nearest to each entry scaled by
// (N - k) / N (each component rounded to the nearest, halves up), reserved entries left out.
std::vector<std::array<uint8_t, 256>> Shade(const Table& palette, int levels,
                                            const Reserved& reserved);

// One table of 256 indices: for each entry of `from`, the index of the nearest entry of `onto`,
// reserved entries of `onto` left out.
std::array<uint8_t, 256> Remap(const Table& from, std::span<const platform::Rgb6> onto,
                               const Reserved& reserved);

}  // namespace palettes
