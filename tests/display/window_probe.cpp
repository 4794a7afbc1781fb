// A small program that shows the probe picture the way the system's programs show theirs: it
// attaches the display, sets mode 13h, loads its colour table through the BIOS, draws into the
// frame buffer, writes a text file while the picture is up and waits for a line on the standard
// input, then returns to text mode.
//
//   window_probe [FILE] [--recolour] [--linger]
//
// FILE       written with the DOS file layer while the picture is shown
// --recolour after the first line, changes one colour table entry through the ports and waits
//            for another line
// --linger   after the return to text mode, waits for one more line before it ends
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bios.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/run.h"
#include "platform/text_file.h"
#include "tests/display/probe_pattern.h"

namespace {

constexpr uint16_t kTableSegment = 0x5000;  // where the probe keeps its colour table

struct ProbeRun {
  std::string file;
  bool recolour = false;
  bool linger = false;
};
ProbeRun run;

const char* KindName(platform::DisplayKind kind) {
  switch (kind) {
    case platform::DisplayKind::Window:
      return "window";
    case platform::DisplayKind::Terminal:
      return "terminal";
    case platform::DisplayKind::Headless:
      break;
  }
  return "headless";
}

void SetMode(uint8_t mode) {
  platform::Registers regs;
  regs.ax = mode;
  platform::Int10(regs);
}

// Reads the standard input up to a line end, keeping the display current; a break ends the run.
void WaitForLine() {
  for (;;) {
    if (platform::BreakRequested()) platform::EndRun(255);
    struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&pfd, 1, 10);
    platform::KeepDisplayCurrent();
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0) continue;  // interrupted: the break is looked at above
    if (n == 0 || c == '\r' || c == '\n') return;
  }
}

void Body() {
  platform::TakeBreaks();  // Ctrl-C ends the probe with 255, as it ends the demo
  platform::AttachDisplay();
  std::fprintf(stderr, "display=%s\n", KindName(platform::AttachedDisplay()));

  platform::TextFile out;
  out.Create("");
  out.WriteLn(probe::kStdoutText);
  out.Close();

  SetMode(platform::kMode13h);
  platform::Memory& memory = platform::TheMachine().memory;
  for (int i = 0; i < 256; ++i) {
    const platform::Rgb6 c = probe::PaletteEntry(i);
    memory.Write(kTableSegment, static_cast<uint16_t>(3 * i), c.r);
    memory.Write(kTableSegment, static_cast<uint16_t>(3 * i + 1), c.g);
    memory.Write(kTableSegment, static_cast<uint16_t>(3 * i + 2), c.b);
  }
  platform::Registers regs;
  regs.ax = 0x1012;
  regs.bx = 0;
  regs.cx = 256;
  regs.es = kTableSegment;
  regs.dx = 0;
  platform::Int10(regs);
  uint8_t* screen = memory.Segment(platform::kFrameBufferSegment);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) screen[y * 320 + x] = probe::PixelAt(x, y);
  }

  if (!run.file.empty()) {
    platform::TextFile file;
    file.Create(run.file);
    for (int i = 0; i < probe::kFileLines; ++i) file.WriteLn(probe::FileLine(i));
    file.Close();
  }

  WaitForLine();
  if (run.recolour) {
    platform::PortOut(platform::Port::DacWriteIndex, probe::kRecolouredEntry);
    platform::PortOut(platform::Port::DacData, probe::kRecoloured.r);
    platform::PortOut(platform::Port::DacData, probe::kRecoloured.g);
    platform::PortOut(platform::Port::DacData, probe::kRecoloured.b);
    WaitForLine();
  }
  SetMode(platform::kModeText);
  if (run.linger) WaitForLine();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--recolour") == 0) {
      run.recolour = true;
    } else if (std::strcmp(argv[i], "--linger") == 0) {
      run.linger = true;
    } else {
      run.file = argv[i];
    }
  }
  return platform::RunProgram("window_probe", Body);
}
