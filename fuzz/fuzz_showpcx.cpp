// Any bytes as a picture file: written to a file, then loaded once, in a fresh run, into the
// visible screen or the off-screen surface, with its palette or without, as two bits of the
// input's length choose. The decoder must never read or write outside its buffers, whatever the
// header and the codes say. Each line is decoded once: the surface and the reader's state after
// the load are then compared with the plain step-by-step model of the tests, run over the same
// bytes; any difference is a finding.
#include <stdlib.h>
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

// The folder and the file, plain arrays so that they outlive every destructor for the clean-up.
char folder[] = "/tmp/fuzz_showpcx-XXXXXX";
char picture[sizeof folder + 16] = {};

void RemovePicture() {
  unlink(picture);
  rmdir(folder);
}

const char* PicturePath() {
  if (picture[0] == '\0') {
    if (mkdtemp(folder) == nullptr) abort();
    std::snprintf(picture, sizeof picture, "%s/picture.pcx", folder);
    std::atexit(RemovePicture);
  }
  return picture;
}

bool WritePicture(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(PicturePath(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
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
  const vgaunit::LoadReport load = vgaunit::LoadPicture(PicturePath(), palette);

  const int bytes_per_line = vgaunit::BytesPerLine(unit.Header);
  const int width = static_cast<int>(unit.Header.Xmax) - unit.Header.Xmin + 1;
  static fuzz_model::ModelLoad model;  // 64 KB, not on the stack
  model = fuzz_model::ModelLoad{};
  fuzz_model::Load(data, size, load.probe.opened && vgaunit::HeaderAccepted(unit.Header),
                   bytes_per_line, width, model);
  const uint8_t* surface = platform::TheMachine().memory.Segment(
      offscreen ? platform::kOffscreenSegment : platform::kFrameBufferSegment);
  if (!std::equal(model.screen.begin(), model.screen.end(), surface) || unit.Index != model.index ||
      unit.Data != model.data || unit.NextByte != model.next) {
    const auto first = std::mismatch(model.screen.begin(), model.screen.end(), surface);
    std::fprintf(stderr, "the load differs from the model (bytes per line %d, first at %ld)\n",
                 bytes_per_line, static_cast<long>(first.first - model.screen.begin()));
    abort();
  }
  return 0;
}
