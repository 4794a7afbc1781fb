// A desktop for the window tests: a virtual X server (Xvfb) of 1280 x 1024 pixels started for the
// test, a client connection that finds windows by their program's process, reads their place and
// title and asks them to close, and screenshots taken the way a person takes them (xwd, converted
// by ImageMagick).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/colour.h"

namespace testsupport {

class VirtualDesktop {
 public:
  VirtualDesktop();  // starts Xvfb on a free display; see ok() and why()
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  bool ok() const { return ok_; }
  // Ends the server, as when a person's session ends under a running program.
  void Stop();
  const std::string& why() const { return why_; }          // what went wrong when not ok
  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string why_;
  std::string display_;
};

struct WindowPlace {
  int x = 0;  // on the desktop
  int y = 0;
  int width = 0;
  int height = 0;
};

// A client connection to the desktop.
class DesktopClient {
 public:
  explicit DesktopClient(const std::string& display);
  ~DesktopClient();
  DesktopClient(const DesktopClient&) = delete;
  DesktopClient& operator=(const DesktopClient&) = delete;

  bool ok() const { return display_ != nullptr; }
  // The mapped top-level window of process `pid`; 0 when there is none within `timeout`.
  unsigned long WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout);
  // Whether process `pid` has a mapped window now.
  bool HasWindow(pid_t pid);
  WindowPlace Place(unsigned long window);
  std::string Title(unsigned long window);
  // What a window manager sends when a person clicks the close button (WM_DELETE_WINDOW).
  void AskToClose(unsigned long window);
  // Paints a mark over the window's top left corner, as another program may, and then tells the
  // window it has been uncovered (an Expose): a program that has handled its events up to there
  // draws itself again, over the mark. False when the mark does not show once painted.
  bool MarkAndExpose(unsigned long window);
  // Whether the mark of MarkAndExpose still shows: the window has not been drawn again.
  bool MarkShows(unsigned long window);

 private:
  unsigned long FindWindowOf(pid_t pid);
  unsigned long MarkPixel();
  void* display_ = nullptr;  // Display*
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
  platform::Rgb8 At(int x, int y) const {
    const size_t i = 3 * (static_cast<size_t>(y) * width + x);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The whole desktop as a person's screenshot shows it; false when the tools fail.
bool Screenshot(const std::string& display, Picture& out);
// Writes a binary PPM, for looking at a failure.
void WritePpm(const std::string& path, const Picture& picture);
// Where Xvfb is, or "" when it is not installed.
std::string FindXvfb();

}  // namespace testsupport
