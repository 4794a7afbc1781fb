// Any bytes as a picture file: written to a file in memory, then loaded once, in a fresh run, into
// the visible screen or the off-screen surface, with its palette or without, as two bits of the
// input's length choose. The decoder must never read or write outside its buffers, whatever the
// header and the codes say. Each line is decoded once: the surface, the reader's state and its
// place in the file after the load are then compared with the plain step-by-step model of the
// tests, run over the same bytes; any difference is a finding.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/model.h"
#include "platform/fresh_run.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "vgaunit/vgaunit.h"

namespace {

// The picture file: a file in memory, written anew for each input and opened by the loader through
// its name in /proc, so that no disk is written to and nothing is left behind.
int picture_fd = -1;
char picture[32] = {};

bool WritePicture(const uint8_t* data, size_t size) {
  if (picture_fd < 0) {
    picture_fd = memfd_create("fuzz_showpcx-picture.pcx", MFD_CLOEXEC);
    if (picture_fd < 0) return false;
    std::snprintf(picture, sizeof picture, "/proc/self/fd/%d", picture_fd);
  }
  if (ftruncate(picture_fd, 0) != 0) return false;
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(picture_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void FreshRun() {
  platform::StartFreshRun();
  vgaunit::StartRun();
  platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vgaunit::unit;
  if (!WritePicture(data, size)) abort();
  FreshRun();
  const bool offscreen = (size & 1) != 0;
  const bool palette = (size & 2) != 0;
  if (offscreen) unit.ScreenAddr = platform::kOffscreenSegment;
  const vgaunit::LoadReport load = vgaunit::LoadPicture(picture, palette);
  if (!load.probe.opened) abort();  // the file is there: a fault of the harness

  const int bytes_per_line = vgaunit::BytesPerLine(unit.Header);
  const int width = static_cast<int>(unit.Header.Xmax) - unit.Header.Xmin + 1;
  static fuzz_model::ModelLoad model;  // 64 KB, not on the stack
  model = fuzz_model::ModelLoad{};
  fuzz_model::Load(data, size, load.probe.opened && vgaunit::HeaderAccepted(unit.Header),
                   bytes_per_line, width, static_cast<int>(platform::kSurfaceHeight), model);
  const uint8_t* surface = platform::TheMachine().memory.Segment(
      offscreen ? platform::kOffscreenSegment : platform::kFrameBufferSegment);
  if (!std::equal(model.screen.begin(), model.screen.end(), surface) || unit.Index != model.index ||
      unit.Data != model.data || unit.NextByte != model.next ||
      vgaunit::ReaderOffset() != model.offset) {
    const auto first = std::mismatch(model.screen.begin(), model.screen.end(), surface);
    std::fprintf(stderr, "the load differs from the model (bytes per line %d, first at %ld)\n",
                 bytes_per_line, static_cast<long>(first.first - model.screen.begin()));
    abort();
  }
  return 0;
}
