// A file's format from its first bytes.
#include <algorithm>
#include <string_view>

#include "pictures/pictures.h"

namespace pictures {

namespace {

bool StartsWith(std::span<const uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), head.begin(),
                    [](char p, uint8_t b) { return static_cast<uint8_t>(p) == b; });
}

}  // namespace

Format FormatOf(std::span<const uint8_t> head) {
  if (StartsWith(head, "\x89PNG\r\n\x1a\n")) return Format::kPng;
  if (StartsWith(head, "GIMP Palette")) return Format::kGimpPalette;
  if (StartsWith(head, "JASC-PAL")) return Format::kJascPalette;
  if (StartsWith(head, "RIFF") &&
      StartsWith(head.subspan(std::min<size_t>(head.size(), 8)), "PAL ")) {
    return Format::kRiffPalette;
  }
  // The picture library's own header test: manufacturer 10, run-length encoding 1.
  if (head.size() >= 3 && head[0] == 10 && head[2] == 1) return Format::kPcx;
  return Format::kUnknown;
}

}  // namespace pictures
