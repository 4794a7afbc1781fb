// Any bytes as a picture file: written to a file, then loaded into the visible screen and into
// the off-screen surface, each input in a fresh run. The decoder must never read or write outside
// its buffers, whatever the header and the codes say. Then the same file is decoded line by line
// beside the plain step-by-step model of the tests: any difference in a line, the carry-over or
// the reader's state is a finding.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/fresh_run.h"
#include "platform/machine.h"
#include "tests/vgaunit/reference_decoder.h"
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

void CompareWithModel(const uint8_t* data, size_t size) {
  using vgaunit::unit;
  FreshRun();
  unit.BlockFile.Open(PicturePath());
  vgaunit::ReadHeader();
  vgaunit::Read256palette();
  vgaunit_test::ReferenceDecoder model;
  model.file.assign(data, data + size);
  model.open = unit.BlockFile.IsOpen();
  const int bytes_per_line = vgaunit::BytesPerLine(unit.Header);
  const size_t kept = unit.PCXline.size();
  for (int k = 0; k < 200; ++k) {
    vgaunit::Read_PCX_Line();
    model.ReadLine(bytes_per_line);
    if (!std::equal(unit.PCXline.begin(), unit.PCXline.begin() + static_cast<long>(kept),
                    model.line.begin()) ||
        unit.Index != model.index || unit.Data != model.data || unit.NextByte != model.next) {
      std::fprintf(stderr, "line %d differs from the model (bytes per line %d)\n", k,
                   bytes_per_line);
      abort();
    }
  }
  vgaunit::StartRun();  // the picture closed
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WritePicture(data, size)) abort();
  FreshRun();
  vgaunit::ShowPcx(PicturePath(), true);  // the visible screen
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  vgaunit::ShowPcx(PicturePath(), false);  // a second load keeps the first one's state
  CompareWithModel(data, size);
  return 0;
}
