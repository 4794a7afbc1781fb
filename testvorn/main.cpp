// TestVorn: shows the sample picture in its own colours until Enter is pressed.
#include "platform/run.h"
#include "testvorn/vorn.h"
#ifdef VGAPAS_HAVE_DISPLAY
#include "platform/display.h"
#endif

namespace {

void Body() {
#ifdef VGAPAS_HAVE_DISPLAY
  platform::AttachDisplay();
#endif
  testvorn::StartRun();
  testvorn::MainProgram();
}

}  // namespace

int main() {
  return platform::RunProgram("TestVorn", Body);
}
