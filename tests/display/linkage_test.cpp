// The programs link nothing but the C library: SDL2 and Xlib are loaded only when a window is
// opened, libspng (with zlib) only when a PNG picture is read, and the terminfo library
// only when a terminal is looked up, so that a build's run loads none of them.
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

TEST(Linkage, NoProgramLinksWhatItLoadsAtRunTime) {
  for (const char* program : {"brakto", "trimbel", "testvorn"}) {
    const std::string needed = NeededLibraries(testsupport::BinPath(program));
    ASSERT_NE(needed.find("libc.so"), std::string::npos) << program << ": readelf says\n" << needed;
    for (const char* library :
         {"libSDL2", "libX11", "libxcb", "libspng", "libz", "libtinfo", "libncurses"}) {
      EXPECT_EQ(needed.find(library), std::string::npos) << program << " links " << library << ":\n"
                                                         << needed;
    }
  }
}

}  // namespace
