// TestVorn: shows the sample picture in its own colours until Enter is pressed.
#include <getopt.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/run.h"
#include "testvorn/vorn.h"

namespace {

void Body() {
  platform::TakeBreaks();  // Ctrl-C ends the demo with 255 wherever it is
  platform::AttachDisplay();
  testvorn::StartRun();
  testvorn::MainProgram();
}

constexpr int kExitEnded = 0;  // after --help or --version
constexpr int kExitUsage = 2;  // a usage error, or the text could not be written

// -h/--help and -V/--version; anything else is a usage error. kGoOn: show the picture.
constexpr int kGoOn = -1;
int ParseArguments(int argc, char** argv) {
  static const struct option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "hV", kLong, nullptr);
    if (c == -1) break;
    if (c == 'h') {
      std::fputs(
          "Usage: testvorn [-h] [-V]\n"
          "Show the sample picture, made by brakto and trimbel, until Enter is pressed.\n\n"
          "  -h, --help            this text, then exit\n"
          "  -V, --version         the version, then exit\n",
          stdout);
      return std::fflush(stdout) == 0 ? kExitEnded : kExitUsage;
    }
    if (c == 'V') {
      std::fputs("testvorn 1.0\n", stdout);
      return std::fflush(stdout) == 0 ? kExitEnded : kExitUsage;
    }
    if (optopt != 0) {
      std::fprintf(stderr, "testvorn: invalid option -- '%c'\n", optopt);
    } else {
      std::fprintf(stderr, "testvorn: unrecognized option '%s'\n", argv[optind - 1]);
    }
    std::fputs("Try 'testvorn --help'.\n", stderr);
    return kExitUsage;
  }
  if (optind < argc) {
    std::fprintf(stderr, "testvorn: extra argument '%s'\nTry 'testvorn --help'.\n", argv[optind]);
    return kExitUsage;
  }
  return kGoOn;
}

}  // namespace

int main(int argc, char** argv) {
  const int code = ParseArguments(argc, argv);
  if (code != kGoOn) return code;
  return platform::RunProgram("TestVorn", Body);
}
