#include "platform/pick_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/pick_overlay.h"
#include "platform/run.h"
#include "platform/terminal_input.h"

namespace platform {

namespace {

constexpr int kScreenWidth = static_cast<int>(kSurfaceWidth);
constexpr int kScreenHeight = static_cast<int>(kSurfaceHeight);
constexpr int kPollMs = 10;        // the display is kept current this often
constexpr int kEscapeWaitMs = 50;  // how long an Esc waits for the rest of a sequence

// The terminal the pick reads its keys from, for the restore work (signal handlers read it).
TakenTerminal pick_terminal;

void GiveBack() {
  GiveTerminalBack(pick_terminal);
}
void Suspend() {
  SuspendTerminalMode(pick_terminal);
}
void Resume() {
  ResumeTerminalMode(pick_terminal);
}

// The controlling terminal in the key-at-a-time mode, or -1 when there is none.
int TakeKeys() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  pick_terminal = TakenTerminal{};
  if (!PrepareKeyAtATimeMode(fd, pick_terminal)) {
    close(fd);
    return -1;
  }
  // The stop key stops the run as the terminal found makes it (Ctrl-Z as a rule): the terminal is
  // given back for the stop and taken again after it.
  pick_terminal.mode.c_cc[VSUSP] = pick_terminal.found.c_cc[VSUSP];
  AtRunEnd(GiveBack, GiveBack);
  AtStopAndContinue(Suspend, Resume);
  AtFault(GiveBack);
  if (!TakeTerminalMode(pick_terminal)) {
    close(fd);
    return -1;
  }
  return fd;
}

void SetMode(uint8_t mode) {
  Registers regs;
  regs.ax = mode;
  Int10(regs);
}

// The part of the sheet the view shows, into the frame buffer; the screen beyond the sheet black.
void ShowView(const PickSheet& sheet, const Picker& picker) {
  uint8_t* screen = TheMachine().memory.Segment(kFrameBufferSegment);
  std::memset(screen, 0, kSurfaceBytes);
  const int32_t columns = std::clamp(sheet.width - picker.view_x(), 0, kScreenWidth);
  for (int y = 0; y < kScreenHeight; ++y) {
    const int32_t row = picker.view_y() + y;
    if (row >= sheet.height || columns == 0) break;
    std::memcpy(screen + static_cast<size_t>(y) * kScreenWidth,
                sheet.pixels + static_cast<size_t>(row) * sheet.stride + picker.view_x(),
                static_cast<size_t>(columns));
  }
}

PickBox OnView(const PickBox& box, const Picker& picker) {
  return {box.x1 - picker.view_x(), box.y1 - picker.view_y(), box.x2 - picker.view_x(),
          box.y2 - picker.view_y()};
}

bool Meets(const PickBox& box) {
  return box.x2 >= 0 && box.y2 >= 0 && box.x1 < kScreenWidth && box.y1 < kScreenHeight;
}

// `window`: the window's overlay, where the mouse has its own pointer; `keys`: the keys have been
// used, whose cursor then shows there too.
PickOverlay OverlayOf(const Picker& picker, const std::vector<PickBox>& shown, bool window,
                      bool keys) {
  PickOverlay overlay;
  for (const std::vector<PickBox>* boxes : {&shown, &picker.picked()}) {
    for (const PickBox& box : *boxes) {
      const PickBox on = OnView(box, picker);
      if (Meets(on)) overlay.frames.push_back({on, FrameStyle::kPiece});
    }
  }
  PickBox current;
  const bool picking = picker.Current(current);
  if (picking) overlay.frames.push_back({OnView(current, picker), FrameStyle::kPicking});
  // The window has the mouse's pointer; the cursor is the keys'.
  overlay.cursor = !window || (keys && picker.phase() == Picker::Phase::kNoCorner);
  overlay.cursor_x = picker.cursor_x() - picker.view_x();
  overlay.cursor_y = picker.cursor_y() - picker.view_y();
  overlay.status = picker.Status();
  if (!picking) {
    overlay.status += window ? "  drag or Space: first corner, Esc: cancel"
                             : "  arrows, Space: first corner, Esc: cancel";
  } else {
    overlay.status += "  Enter: accept, +: add, Esc: cancel";
  }
  return overlay;
}

// Waits a little for keys at the terminal, keeping the display current; what came goes to
// `reader`. False when the terminal can no longer be read.
bool ReadKeys(int fd, PickKeyReader& reader) {
  char bytes[64];
  size_t got = 0;
  int error = 0;
  switch (ReadInputStep(fd, bytes, sizeof bytes, reader.Holding() ? kEscapeWaitMs : kPollMs, got,
                        error)) {
    case InputStep::Bytes:
      reader.Feed(std::string_view(bytes, got));
      return true;
    case InputStep::Idle:
      reader.EndOfBurst();
      return true;
    case InputStep::End:
    case InputStep::Failed:
      return false;
  }
  return false;
}

}  // namespace

PickResult PickOnDisplay(const PickSheet& sheet, int32_t width, int32_t height,
                         const std::vector<PickBox>& shown) {
  PickResult result;
  const DisplayKind kind = AttachedDisplay();
  if (kind == DisplayKind::Headless) return result;
  const bool window = kind == DisplayKind::Window;

  // The terminal's picture without the terminal's keys could never end.
  TakeBreaks();
  int tty = TakeKeys();
  if (tty < 0 && !window) return result;

  Picker picker(std::min(width, sheet.width), std::min(height, sheet.height), kScreenWidth,
                kScreenHeight);
  SetMode(0x13);
  TheMachine().dac.table = sheet.colours;
  ShowView(sheet, picker);
  int32_t view_x = picker.view_x();
  int32_t view_y = picker.view_y();
  bool keys = false;  // a key has come
  PickOverlay overlay = OverlayOf(picker, shown, window, keys);
  ShowPickOverlay(&overlay);

  PickKeyReader reader;
  while (!picker.ended()) {
    if (BreakRequested()) {
      result.end = PickEnd::kBreak;
      break;
    }
    PickInput input;
    bool changed = false;
    while (TakeWindowPickInput(input)) {
      keys = keys || input.kind == PickInput::Kind::kKey || input.kind == PickInput::Kind::kDigit;
      picker.Take(input);
      changed = true;
    }
    if (tty >= 0) {
      if (!ReadKeys(tty, reader)) {
        GiveBack();
        close(tty);
        tty = -1;
        // Nothing reads keys at a terminal that has gone: the pick cannot end there.
        if (!window) RequestBreak();
      }
      while (reader.Take(input)) {
        keys = true;
        picker.Take(input);
        changed = true;
      }
    } else {
      poll(nullptr, 0, kPollMs);
      KeepDisplayCurrent();
    }
    if (!changed) continue;
    if (picker.view_x() != view_x || picker.view_y() != view_y) {
      view_x = picker.view_x();
      view_y = picker.view_y();
      ShowView(sheet, picker);
    }
    const PickOverlay now = OverlayOf(picker, shown, window, keys);
    if (!(now == overlay)) {
      overlay = now;
      ShowPickOverlay(&overlay);
    }
  }
  if (picker.phase() == Picker::Phase::kAccepted) {
    result.end = PickEnd::kAccepted;
    result.boxes = picker.picked();
  } else if (picker.phase() == Picker::Phase::kCancelled) {
    result.end = PickEnd::kCancelled;
  }
  if (tty >= 0) {
    GiveBack();
    close(tty);
  }
  ShowPickOverlay(nullptr);
  // The picture goes at once: no hold of the last picture, which the person has just seen.
  DetachDisplay();
  SetMode(0x03);
  return result;
}

}  // namespace platform
