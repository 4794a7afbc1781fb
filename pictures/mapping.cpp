// Colours mapped onto a palette, the colour table loaded, the surface's rows.
#include <algorithm>
#include <cstdio>

#include "pictures/internal.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace pictures {

namespace internal {

namespace {

// Drops the two low bits of each component and packs the rest with red highest: {255, 128, 0}
// gives 63 << 12 | 32 << 6 | 0 = 260096. Colours that differ only in the dropped bits share a key.
constexpr uint32_t Key6(platform::Rgb8 c) {
  return (uint32_t{c.r} >> 2) << 12 | (uint32_t{c.g} >> 2) << 6 | (uint32_t{c.b} >> 2);
}

}  // namespace

// Rows lie kScreenWidth bytes apart. y is not checked here; MapSurface and LoadPcx clamp their row
// counts to kScreenHeight first.
uint8_t* SurfaceRow(uint16_t segment, int32_t y) {
  return platform::TheMachine().memory.Segment(segment) + y * kScreenWidth;
}

Mapper::Found Mapper::Find(platform::Rgb8 colour) {
  const uint32_t key = Key6(colour);
  Slot& slot = cache_[(key ^ (key >> 10)) % cache_.size()];
  if (slot.key == key + 1) return slot.found;
  const int r = colour.r >> 2;
  const int g = colour.g >> 2;
  const int b = colour.b >> 2;
  // Squared distance at 6 bits a component between the colour and entry i.
  const auto distance_to = [&](int i) {
    const platform::Rgb8 e = onto_.entries[static_cast<size_t>(i)];
    const int dr = (e.r >> 2) - r;
    const int dg = (e.g >> 2) - g;
    const int db = (e.b >> 2) - b;
    return dr * dr + dg * dg + db * db;
  };
  // The nearest entry outside the reserved ones (all of them when every one is reserved); an exact
  // match inside them only where none outside exists.
  int best = 0;
  int best_distance = -1;
  int reserved_exact = -1;
  bool any_free = false;
  for (int i = 0; i < onto_.count; ++i) {
    const int distance = distance_to(i);
    if (mapping_.reserved[static_cast<size_t>(i)]) {
      if (distance == 0 && reserved_exact < 0) reserved_exact = i;
      continue;
    }
    any_free = true;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
      if (distance == 0) break;
    }
  }
  if (best_distance != 0 && reserved_exact >= 0) {
    best = reserved_exact;
    best_distance = 0;
  } else if (!any_free) {
    for (int i = 0; i < onto_.count; ++i) {
      const int distance = distance_to(i);
      if (best_distance < 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
  }
  slot = {key + 1, {static_cast<uint8_t>(best), best_distance == 0}};
  return slot.found;
}

bool Mapper::Checked(int32_t x, int32_t y) const {
  return std::any_of(mapping_.checked.begin(), mapping_.checked.end(), [&](const Region& r) {
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
  });
}

void Mapper::MarkInto(Image& image) {
  if (!mapping_.mark_inexact || mapping_.onto == nullptr || mapping_.nearest) return;
  image.inexact.assign(image.indices.size(), 0);
  inexact_ = image.inexact.data();
  inexact_width_ = static_cast<size_t>(image.width);
}

uint8_t Mapper::Map(int32_t x, int32_t y, platform::Rgb8 colour) {
  const Found found = Find(colour);
  if (!found.exact && !mapping_.nearest) {
    if (inexact_ != nullptr) {
      inexact_[static_cast<size_t>(y) * inexact_width_ + static_cast<size_t>(x)] = 1;
    }
    const bool inside = Checked(x, y);
    // Rows of an interlaced picture come in passes: the first is the least in reading order.
    if (inside &&
        (!unmatched_.found || y < unmatched_.y || (y == unmatched_.y && x < unmatched_.x))) {
      unmatched_ = {true, x, y, colour};
    }
  }
  return found.index;
}

}  // namespace internal

std::string NeedsPalette(std::string_view kind) {
  return "is " + std::string(kind) +
         " without a palette of its own; it is converted only onto one (--palette FILE)";
}

Unmatched MapSurface(uint16_t segment, int32_t width, int32_t height, const Palette& own,
                     const Mapping& mapping) {
  if (mapping.onto == nullptr) return {};
  internal::Mapper mapper(*mapping.onto, mapping);
  // Each index of the picture's own palette once; a pixel of the regions checked whose colour is
  // missing is then found in reading order.
  std::array<uint8_t, 256> index{};
  std::array<bool, 256> held{};
  // All 256 entries, not just own.count, because a surface byte can have any value and is the
  // subscript below.
  for (size_t i = 0; i < 256; ++i) {
    const internal::Mapper::Found found = mapper.Find(own.entries[i]);
    index[i] = found.index;
    held[i] = found.exact;
  }
  Unmatched unmatched;
  const int32_t w = std::min(width, internal::kScreenWidth);
  const int32_t h = std::min(height, internal::kScreenHeight);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = internal::SurfaceRow(segment, y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t old = row[x];
      // Judged by the old index, before the write below replaces it. Checked comes last because it
      // walks the region list.
      if (!unmatched.found && !mapping.nearest && !held[old] && mapper.Checked(x, y)) {
        unmatched = {true, x, y, own.entries[old]};
      }
      row[x] = index[old];
    }
  }
  return unmatched;
}

void LoadColourTable(const Palette& palette) {
  using platform::Port;
  // Ends at once when the retrace is already running.
  while ((platform::PortIn(Port::InputStatus1) & platform::kRetraceBit) == 0) {
  }
  for (size_t i = 0; i < 256; ++i) {
    platform::PortOut(Port::DacWriteIndex, static_cast<uint8_t>(i));
    platform::PortOut(Port::DacData, static_cast<uint8_t>(palette.entries[i].r >> 2));
    platform::PortOut(Port::DacData, static_cast<uint8_t>(palette.entries[i].g >> 2));
    platform::PortOut(Port::DacData, static_cast<uint8_t>(palette.entries[i].b >> 2));
  }
}

std::string HexColour(platform::Rgb8 c) {
  // Seven characters and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

}  // namespace pictures
