// A file's format from its first bytes.
#include <algorithm>
#include <string_view>

#include "pictures/internal.h"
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
  // A palette file's text may start with a UTF-8 byte-order mark.
  const std::span<const uint8_t> text = StartsWith(head, internal::kByteOrderMark)
                                            ? head.subspan(internal::kByteOrderMark.size())
                                            : head;
  if (StartsWith(text, "GIMP Palette")) return Format::kGimpPalette;
  if (StartsWith(text, "JASC-PAL")) return Format::kJascPalette;
  if (StartsWith(head, "RIFF") &&
      StartsWith(head.subspan(std::min<size_t>(head.size(), 8)), "PAL ")) {
    return Format::kRiffPalette;
  }
  // The picture library's own header test: manufacturer 10, run-length encoding 1.
  if (head.size() >= 3 && head[0] == 10 && head[2] == 1) return Format::kPcx;
  return Format::kUnknown;
}

}  // namespace pictures
