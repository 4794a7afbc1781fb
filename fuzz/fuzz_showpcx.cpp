// Any bytes as a picture file: written to a file, then loaded into the visible screen and into
// the off-screen surface, each input in a fresh run. The decoder must never read or write outside
// its buffers, whatever the header and the codes say.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/iolatch.h"
#include "platform/machine.h"
#include "vgaunit/vgaunit.h"

namespace {

const std::string& PicturePath() {
  static const std::string path = [] {
    char folder[] = "/tmp/fuzz_showpcx-XXXXXX";
    if (mkdtemp(folder) == nullptr) abort();
    return std::string(folder) + "/picture.pcx";
  }();
  return path;
}

bool WritePicture(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(PicturePath().c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WritePicture(data, size)) abort();
  platform::ResetMachine();
  platform::ClearIoLatch();
  vgaunit::StartRun();
  platform::TheMachine().clock.now = [] { return platform::kFrameNanos - 1; };  // in retrace

  vgaunit::ShowPcx(PicturePath(), true);  // the visible screen
  vgaunit::unit.ScreenAddr = platform::kOffscreenSegment;
  vgaunit::ShowPcx(PicturePath(), false);  // a second load keeps the first one's state
  return 0;
}
