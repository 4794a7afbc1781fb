// A small program for the console's end-to-end tests: opens the console on the controlling
// terminal and talks to it as a converter would.
//
//   console_probe lines N     reads N lines, answering each with "[line]" and the terminal's
//                             input mode ("cooked" or "raw") on the console, and "line: line" on
//                             the standard output
//   console_probe numbers N   reads N numbers, answering "=value", "not a number" or "failed"
//   console_probe ticks       writes a dot every 10 ms for 10 s (for a SIGINT between reads)
//   console_probe open        opens the console and says whether it could
//
// When the console cannot be opened, the latch's failure goes to the standard output and the
// exit code is 3.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/iolatch.h"
#include "platform/run.h"

namespace {

struct Probe {
  std::string mode;
  int count = 0;
};
Probe probe;

namespace con = platform::console;

void OpenOrEnd() {
  if (con::Open()) return;
  const platform::IoFailure& failure = platform::IoLatchFailure();
  std::printf("open failed: %s %s: %s\n", failure.file.c_str(),
              platform::IoActionName(failure.action),
              platform::IoReasonText(failure.error).c_str());
  std::fflush(stdout);
  platform::EndRun(3);
}

// The terminal's input mode as the line editor left it.
const char* InputMode() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY);
  struct termios settings = {};
  const bool got = fd >= 0 && tcgetattr(fd, &settings) == 0;
  if (fd >= 0) close(fd);
  if (!got) return "unknown";
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) ? "cooked" : "raw";
}

void Body() {
  OpenOrEnd();
  con::ClrScr();
  con::TextColor(12);
  con::WriteLn("probe " + probe.mode);
  con::TextColor(7);
  if (probe.mode == "lines") {
    for (int i = 0; i < probe.count; ++i) {
      con::Write("? ");
      std::string line;
      if (!con::ReadLine(line)) {
        std::printf("read failed\n");
        break;
      }
      con::WriteLn("[" + line + "] " + InputMode());
      std::printf("line: %s\n", line.c_str());
      std::fflush(stdout);
    }
  } else if (probe.mode == "numbers") {
    for (int i = 0; i < probe.count; ++i) {
      con::Write("# ");
      int32_t value = 0;
      switch (con::ReadNumber(value)) {
        case con::NumberRead::Ok: {
          std::string line = "=";
          line += std::to_string(value);
          con::WriteLn(line);
          break;
        }
        case con::NumberRead::NotANumber:
          con::WriteLn("not a number");
          break;
        case con::NumberRead::OutOfRange:
          con::WriteLn("out of range");
          break;
        case con::NumberRead::Failed:
          std::printf("read failed\n");
          return;
      }
    }
  } else if (probe.mode == "ticks") {
    con::WriteLn("ready");
    for (int i = 0; i < 1000; ++i) {
      usleep(10000);
      con::Write(".");
    }
  } else if (probe.mode == "open") {
    con::WriteLn("opened");
  }
  con::WriteLn("done");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: console_probe lines|numbers|ticks|open [count]\n");
    return 2;
  }
  probe.mode = argv[1];
  probe.count = argc > 2 ? std::atoi(argv[2]) : 1;
  return platform::RunProgram("console_probe", Body);
}
