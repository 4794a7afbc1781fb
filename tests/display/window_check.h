// Looking at a window on the virtual desktop: does it show a 320 x 200 picture scaled by a whole
// factor and stretched to 4:3 (source column wx / factor, source row wy * 200 / height)?
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

#include "platform/colour.h"
#include "tests/display/x_desktop.h"
#include "tests/support/eventually.h"

namespace testsupport {

// The colour that source pixel (x, y) should show.
using SourceColour = std::function<platform::Rgb8(int x, int y)>;

struct WindowLook {
  int mismatches = 0;
  std::string first;  // the first mismatch, in words
};

inline WindowLook Look(const Picture& shot, const WindowPlace& place, const SourceColour& source) {
  WindowLook look;
  for (int wy = 0; wy < place.height; ++wy) {
    const int sy = wy * 200 / place.height;
    for (int wx = 0; wx < place.width; ++wx) {
      const int sx = wx * 320 / place.width;
      const platform::Rgb8 want = source(sx, sy);
      const platform::Rgb8 got = shot.At(place.x + wx, place.y + wy);
      if (got == want) continue;
      if (look.mismatches++ == 0) {
        std::ostringstream text;
        text << "window pixel " << wx << "," << wy << " (source " << sx << "," << sy << ") is "
             << int{got.r} << "," << int{got.g} << "," << int{got.b} << ", want " << int{want.r}
             << "," << int{want.g} << "," << int{want.b};
        look.first = text.str();
      }
    }
  }
  return look;
}

// Takes screenshots until the window shows the picture or `timeout` has passed; on failure saves
// the last one as <name>-ACTUAL.ppm in the test's temporary folder.
inline ::testing::AssertionResult WindowShows(
    const std::string& display, const WindowPlace& place, const SourceColour& source,
    const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  Picture shot;
  WindowLook look;
  const char* fault = nullptr;  // what ends the look at once
  const bool shown = Eventually(
      [&] {
        if (!Screenshot(display, shot)) {
          fault = "no screenshot";
        } else if (place.x < 0 || place.y < 0 || place.x + place.width > shot.width ||
                   place.y + place.height > shot.height) {
          fault = "the window is not wholly on the desktop";
        } else {
          look = Look(shot, place, source);
        }
        return fault != nullptr || look.mismatches == 0;
      },
      timeout, std::chrono::milliseconds(100));
  if (fault != nullptr) return ::testing::AssertionFailure() << fault;
  if (shown) return ::testing::AssertionSuccess();
  const std::string saved = ::testing::TempDir() + name + "-ACTUAL.ppm";
  WritePpm(saved, shot);
  return ::testing::AssertionFailure() << look.mismatches << " pixels differ; " << look.first
                                       << "; screenshot saved as " << saved;
}

}  // namespace testsupport
