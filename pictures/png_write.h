// A truecolour PNG made in memory through libspng, loaded at run time as the reader loads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {

// The PNG file of `rgb` (width * height pixels, 3 bytes each, row after row from the top), 8 bits
// a channel. Empty with `error` set when libspng cannot be loaded or refuses.
std::string EncodeRgbPng(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                         std::string& error);

}  // namespace pictures
