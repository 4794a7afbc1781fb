#include "platform/display.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/display_state.h"
#include "platform/machine.h"
#include "platform/run.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_input.h"
#include "platform/terminal_screen.h"
#ifdef VGAPAS_HAVE_WINDOW
#include "platform/sdl_window.h"
#endif

namespace platform {

namespace {

constexpr int kFilesLooked = 256;  // the program's open files looked at for the terminal

DisplayState state;

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool IsPersonAtTerminal(int own_tty) {
  if (isatty(STDOUT_FILENO) != 0) return true;
  // One of the program's files (not the one opened here) is the terminal of its session.
  const pid_t session = getsid(0);
  for (int fd = 0; fd < kFilesLooked; ++fd) {
    // own_tty is skipped because AttachDisplay has just opened it on this same terminal: counting
    // it would report a person even with all input and output redirected.
    if (fd != own_tty && isatty(fd) != 0 && tcgetsid(fd) == session) return true;
  }
  return false;
}

void TakeAwayAtRunEnd() {
  state.teardown_queued = false;  // the run's restore list is used up
  DetachDisplay();
}

void GiveBackTerminalFromSignal() {
  LeaveTerminalFromSignal();
}

}  // namespace

DisplayState& TheDisplayState() {
  return state;
}

DisplayKind ChooseDisplay(const DisplaySurroundings& s) {
  if (s.display_server && s.window_starts) return DisplayKind::Window;
  if (s.tty_opens && s.colour_terminal && s.person_at_terminal) return DisplayKind::Terminal;
  return DisplayKind::Headless;
}

DisplayKind AttachedDisplay() {
  return state.kind;
}

void AttachDisplay() {
  DetachDisplay();
  DisplaySurroundings s;
  s.display_server = IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
#ifdef VGAPAS_HAVE_WINDOW
  std::unique_ptr<SdlWindow> window;
  if (s.display_server) {
    window = SdlWindow::Start();
    s.window_starts = window != nullptr;
  }
#endif
  int tty = -1;
  TerminalCaps caps;
  if (!s.window_starts) {
    tty = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    s.tty_opens = tty >= 0;
    s.person_at_terminal = s.tty_opens && IsPersonAtTerminal(tty);
    // Only where the picture could be shown on it: terminfo is read from a file.
    if (s.person_at_terminal) caps = LookUpOwnTerminal();
    s.colour_terminal = caps.picture_screen;
  }

  switch (ChooseDisplay(s)) {
    case DisplayKind::Window:
#ifdef VGAPAS_HAVE_WINDOW
      state.display = std::move(window);
      state.kind = DisplayKind::Window;
#endif
      break;
    case DisplayKind::Terminal:
      state.tty_fd = tty;
      tty = -1;
      state.display = std::make_unique<TerminalScreen>(state.tty_fd, nullptr, caps.sequences);
      state.kind = DisplayKind::Terminal;
      break;
    case DisplayKind::Headless:
      break;
  }
  if (tty >= 0) close(tty);
  if (state.display == nullptr) return;

  Machine& m = TheMachine();
  m.display = state.display.get();
  if (!state.teardown_queued) {
    AtRunEnd(TakeAwayAtRunEnd, GiveBackTerminalFromSignal);
    // A program fault too leaves the picture screen, by the same prepared bytes and one write(2).
    AtFault(GiveBackTerminalFromSignal);
    state.teardown_queued = true;
  }
  if (m.mode == kMode13h) m.display->OnModeSet(kMode13h);  // already in graphics: show it now
}

bool TakeWindowKey([[maybe_unused]] char& c) {
#ifdef VGAPAS_HAVE_WINDOW
  if (state.kind == DisplayKind::Window) return static_cast<SdlWindow&>(*state.display).TakeKey(c);
#endif
  return false;
}

void ShowPickOverlay(const PickOverlay* overlay) {
  if (state.display != nullptr) state.display->SetOverlay(overlay);
}

bool TakeWindowPickInput([[maybe_unused]] PickInput& input) {
#ifdef VGAPAS_HAVE_WINDOW
  if (state.kind == DisplayKind::Window) {
    return static_cast<SdlWindow&>(*state.display).TakePickInput(input);
  }
#endif
  return false;
}

void DetachDisplay() {
  Machine& m = TheMachine();
  // The machine's pointer is cleared before the object it points to is destroyed; a different
  // display set there stays.
  if (state.display != nullptr && m.display == state.display.get()) m.display = nullptr;
  state.display.reset();  // closes the window, gives the terminal back
  // Closed only after the screen is gone, since the screen was built on this descriptor.
  if (state.tty_fd >= 0) close(state.tty_fd);
  state.tty_fd = -1;
  state.kind = DisplayKind::Headless;
}

void ResetDisplay() {
  DetachDisplay();
  // Detaching comes first because overwriting the state would lose tty_fd unclosed. The fresh
  // state also clears what DetachDisplay keeps, such as teardown_queued and display_lost.
  state = DisplayState{};
}

}  // namespace platform
