#include "platform/fresh_run.h"

#include "platform/console.h"
#include "platform/display.h"
#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/text_file.h"

namespace platform {

// In this order: the display and the console give the terminal back while the machine they
// look at is still the run's, and the restore work is forgotten only once they no longer need it.
void StartFreshRun() {
  ResetDisplay();
  console::Close();
  console::TakeOutput();
  ResetFileLayer();
  ResetRunRecord();
  ClearIoLatch();
  ResetMachine();
}

}  // namespace platform
