#include "platform/held_output.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/iolatch.h"
#include "platform/machine.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// The text held for a terminal, written once the text screen is back.
struct HeldOutput {
  std::string text;
  std::string name;             // for a failure's message
  int fd = -1;                  // where it goes
  bool owned = false;           // fd was opened for the file and is closed once written
  void (*chained)() = nullptr;  // the hook that was installed before
  bool waiting = false;
};
HeldOutput held;

// The text screen is back after the picture: the held text goes out below the dialogue.
void WriteHeldOutput() {
  HeldOutput& h = held;
  TheMachine().text_screen_back = h.chained;
  if (h.chained != nullptr) h.chained();
  h.chained = nullptr;
  h.waiting = false;
  int error = 0;
  if (!WriteAll(h.fd, h.text.data(), h.text.size(), 0, false, error)) {
    SetIoLatch(error, h.name, IoAction::kWrite);
  }
  if (h.owned && ::close(h.fd) != 0) SetIoLatch(errno, h.name, IoAction::kWrite);
  h.fd = -1;
  h.owned = false;
  h.text.clear();
  h.text.shrink_to_fit();
}

}  // namespace

void HoldForTextScreen(std::string text, std::string name, int fd, bool owned) {
  HeldOutput& h = held;
  if (h.owned && h.fd != fd) ::close(h.fd);
  h.text = std::move(text);
  h.name = std::move(name);
  h.fd = fd;
  h.owned = owned;
  if (!h.waiting) {
    h.chained = TheMachine().text_screen_back;
    TheMachine().text_screen_back = WriteHeldOutput;
    h.waiting = true;
  }
}

void ResetHeldOutput() {
  if (held.owned) ::close(held.fd);
  held = HeldOutput{};
}

}  // namespace platform
