// A fresh run for every test of the library: a fresh platform with a frame clock stuck in vertical
// retrace (so palette loads never wait), the library's state fresh, and a temporary folder for
// picture files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fresh_run.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "tests/support/pcx_writer.h"
#include "tests/support/pty_session.h"
#include "vgaunit/vgaunit.h"

namespace vgaunit_test {

class FreshRun : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::StartFreshRun();
    vgaunit::StartRun();
    platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace
  }
  void TearDown() override {
    vgaunit::StartRun();
    platform::StartFreshRun();
  }

  // Writes the picture to a file of the temporary folder and returns its path.
  std::string Save(const testsupport::PcxWriter& pcx, const std::string& name = "pic.pcx",
                   long truncate_to = -1) {
    std::string path = dir_ / name;
    pcx.Write(path, truncate_to);
    return path;
  }

  static uint8_t* Surface(uint16_t segment) {
    return platform::TheMachine().memory.Segment(segment);
  }
  static void FillSurface(uint16_t segment, uint8_t value) {
    std::memset(Surface(segment), value, platform::kSurfaceBytes);
  }

  testsupport::TempDir dir_;
};

// A header for a picture of `width` x `height` with one plane of `bytes_per_line` bytes.
inline testsupport::PcxHeaderFields HeaderFor(int width, int height, int bytes_per_line) {
  testsupport::PcxHeaderFields h;
  h.Xmax = static_cast<int16_t>(width - 1);
  h.Ymax = static_cast<int16_t>(height - 1);
  h.Bytes_per_line_per_plane = static_cast<int16_t>(bytes_per_line);
  return h;
}

// A pixel pattern with runs of varying length, values above 191 and single pixels.
inline uint8_t Pattern(int x, int y) {
  return static_cast<uint8_t>(((x / (1 + (y % 7))) * 37 + y * 11) & 0xFF);
}

}  // namespace vgaunit_test
