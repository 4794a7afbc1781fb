// The programs do not link the window's libraries: SDL2 and Xlib are loaded only when a window is
// opened, so that a run without one does not load them (and the ~50 libraries behind them).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/pty_session.h"

namespace {

// The shared libraries that `program` names as needed, one a line, as readelf shows them.
std::string NeededLibraries(const std::string& program) {
  const std::string command = "readelf --dynamic --wide '" + program + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string needed;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text = line;
    if (text.find("(NEEDED)") != std::string::npos) needed += text;
  }
  pclose(pipe);
  return needed;
}

TEST(Linkage, NoProgramLinksTheWindowsLibraries) {
  for (const char* program : {"brakto", "trimbel", "testvorn"}) {
    const std::string needed = NeededLibraries(testsupport::BinPath(program));
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << program << ": readelf says\n" << needed;
    for (const char* window_library : {"libSDL2", "libX11", "libxcb"}) {
      EXPECT_EQ(needed.find(window_library), std::string::npos)
          << program << " links " << window_library << ":\n"
          << needed;
    }
  }
}

}  // namespace
