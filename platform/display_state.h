// The display's state for one run, shared by the display's pieces (the choice, the terminal
// screen, the window): what was attached, and the flags that signal handlers and the window
// system's error handlers set. Made fresh as a whole by ResetDisplay, so nothing of one run's
// display reaches the next.
#pragma once

#include <csignal>
#include <memory>

#include "platform/display_device.h"
#include "platform/terminal_caps.h"

namespace platform {

struct DisplayState {
  DisplayKind kind = DisplayKind::Headless;
  std::unique_ptr<DisplayDevice> display;
  int tty_fd = -1;               // the terminal the terminal screen draws on
  bool teardown_queued = false;  // the run's end takes the display away
  // The sequences of the terminal screen, for its signal handlers (kept while the picture shows).
  TerminalSequences sequences;

  // Set and read by signal handlers, so flags of the handlers' own type. The terminal that a signal
  // handler gives back: set while a screen shows the picture.
  volatile std::sig_atomic_t signal_fd = -1;
  // Set by a stop while the picture shows; the continuation enters the screen again.
  volatile std::sig_atomic_t suspended = 0;
  // Set when the picture screen was entered again after a stop: the next frame is drawn whole.
  volatile std::sig_atomic_t redraw_whole = 0;
  // The display server has gone (the X server ended, an ssh connection with X forwarding
  // dropped): the window is lost with it, as if the person had closed it. From then on nothing
  // is asked of the window system, whose connection is dead. Set by Xlib's error handlers, which
  // run inside a call of ours, not as a signal.
  bool display_lost = false;
};

// The run's one display state.
DisplayState& TheDisplayState();

}  // namespace platform
