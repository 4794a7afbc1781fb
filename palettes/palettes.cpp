/*
 * Palette arithmetic on 6-bit colours, worked out from the arguments alone with no shared state.
 * Text such as "0-15,32" becomes a set of reserved indices, which the nearest-colour search then
 * skips. Mapping one palette onto another runs that search once per entry, and shading darkens the
 * whole palette for each level and maps the result back onto the original. Fading only blends
 * components and needs no search.
 */
#include "palettes/palettes.h"

#include <algorithm>
#include <charconv>

namespace palettes {

namespace {

// (a * (n - s) + b * s) / n, rounded to the nearest, halves up; every value is non-negative.
uint8_t Between(int a, int b, int s, int n) {
  // With n at least 1 and s in 0..n the result lies between a and b, so the cast loses nothing.
  // Halfway from 63 to 0 (s = 1, n = 2) is (63 + 0 + 1) / 2 = 32.
  return static_cast<uint8_t>((a * (n - s) + b * s + n / 2) / n);
}

int Distance(platform::Rgb6 a, platform::Rgb6 b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// A decimal index 0..255 at the start of `text`, moved past it.
std::optional<int> TakeIndex(std::string_view& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars reads a minus sign, so negative values need their own test. On failure `text` is
  // left unmoved.
  if (error != std::errc() || stop == text.data() || value < 0 || value > 255) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(stop - text.data()));
  return value;
}

}  // namespace

uint8_t To6(uint8_t v, Rounding rounding) {
  if (rounding == Rounding::kFloor) return static_cast<uint8_t>(v >> 2);
  // For v = 3 this gives (189 + 127) / 255 = 1, where the floor gives 0.
  return static_cast<uint8_t>((v * 63 + 127) / 255);
}

platform::Rgb6 To6(platform::Rgb8 c, Rounding rounding) {
  return {To6(c.r, rounding), To6(c.g, rounding), To6(c.b, rounding)};
}

bool Reserved::Any() const {
  return std::ranges::any_of(index, [](bool r) { return r; });
}

RangesRead ParseRanges(std::string_view text) {
  RangesRead read;
  auto refuse = [&](const std::string& why) {
    read.refusal = why;
    // Ranges before the faulty one are already marked: "1-3,9-4" must not leave 1 to 3 reserved.
    read.reserved = {};
    return read;
  };
  if (text.empty()) return refuse("names no range: A-B[,C-D...] with indices 0..255");
  while (true) {
    const std::optional<int> first = TakeIndex(text);
    if (!first) return refuse("is not a list of ranges A-B[,C-D...] with indices 0..255");
    int last = *first;
    if (text.starts_with('-')) {
      text.remove_prefix(1);
      const std::optional<int> end = TakeIndex(text);
      if (!end) return refuse("is not a list of ranges A-B[,C-D...] with indices 0..255");
      last = *end;
    }
    if (last < *first) {
      return refuse("holds the range " + std::to_string(*first) + "-" + std::to_string(last) +
                    ", whose end lies before its start");
    }
    for (int i = *first; i <= last; ++i) read.reserved.index[static_cast<size_t>(i)] = true;
    // Success is possible only right after a complete range, so a trailing comma, as in "3,", is
    // refused by the next TakeIndex.
    if (text.empty()) return read;
    if (!text.starts_with(',')) {
      return refuse("is not a list of ranges A-B[,C-D...] with indices 0..255");
    }
    text.remove_prefix(1);
  }
}

int Nearest(std::span<const platform::Rgb6> palette, platform::Rgb6 colour,
            const Reserved& reserved) {
  int best = -1;
  int best_distance = 0;
  // The bound of 256 keeps `i` inside `reserved.index` when the span is longer.
  for (size_t i = 0; i < palette.size() && i < 256; ++i) {
    if (reserved.index[i]) continue;
    const int d = Distance(palette[i], colour);
    // The strict comparison leaves a tie with the lower index.
    if (best < 0 || d < best_distance) {
      best = static_cast<int>(i);
      best_distance = d;
      if (d == 0) break;
    }
  }
  return best;
}

std::vector<std::pair<int, int>> Collisions(std::span<const platform::Rgb6> palette) {
  std::vector<std::pair<int, int>> pairs;
  const int count = static_cast<int>(std::min<size_t>(palette.size(), 256));
  for (int high = 1; high < count; ++high) {
    for (int low = 0; low < high; ++low) {
      if (palette[static_cast<size_t>(low)] == palette[static_cast<size_t>(high)]) {
        pairs.emplace_back(low, high);
        // Stopping at the first match gives (2,5) and (2,9) for equal entries 2, 5 and 9, without
        // (5,9).
        break;
      }
    }
  }
  return pairs;
}

std::vector<Table> Fade(const Table& palette, int steps, platform::Rgb6 target) {
  std::vector<Table> tables;
  // Between divides by `steps`, so zero must not reach it.
  if (steps < 1) return tables;
  tables.reserve(static_cast<size_t>(steps) + 1);
  for (int s = 0; s <= steps; ++s) {
    Table t;
    for (size_t i = 0; i < t.size(); ++i) {
      const platform::Rgb6 c = palette[i];
      t[i] = {Between(c.r, target.r, s, steps), Between(c.g, target.g, s, steps),
              Between(c.b, target.b, s, steps)};
    }
    tables.push_back(t);
  }
  return tables;
}

std::vector<std::array<uint8_t, 256>> Shade(const Table& palette, int levels,
                                            const Reserved& reserved) {
  std::vector<std::array<uint8_t, 256>> tables;
  if (levels < 1) return tables;
  tables.reserve(static_cast<size_t>(levels));
  // `k` stops short of `levels`, so the last table is not black: with 4 levels a component of 63
  // becomes 63, 47, 32, 16.
  for (int k = 0; k < levels; ++k) {
    Table darkened;
    for (size_t i = 0; i < darkened.size(); ++i) {
      const platform::Rgb6 c = palette[i];
      // Toward black: (c * (N - k) + 0 * k) / N.
      darkened[i] = {Between(c.r, 0, k, levels), Between(c.g, 0, k, levels),
                     Between(c.b, 0, k, levels)};
    }
    // Even level 0 need not map each index to itself: a reserved entry goes to another index, and
    // a duplicate to its lowest free equal.
    tables.push_back(Remap(darkened, palette, reserved));
  }
  return tables;
}

std::array<uint8_t, 256> Remap(const Table& from, std::span<const platform::Rgb6> onto,
                               const Reserved& reserved) {
  std::array<uint8_t, 256> table{};
  for (size_t i = 0; i < from.size(); ++i) {
    const int n = Nearest(onto, from[i], reserved);
    // Nearest gives -1 when no entry is free; cast directly, that would become index 255.
    table[i] = static_cast<uint8_t>(n < 0 ? 0 : n);
  }
  return table;
}

}  // namespace palettes
