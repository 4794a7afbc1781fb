// Mode 13h in a desktop window (SDL2): 320 x 200 at the aspect of a 4:3 monitor (each pixel 1 wide,
// 1.2 tall), scaled by a whole factor that fits the desktop, 3 unless the desktop is smaller. The
// window opens at the first mode-13h set, closes at mode 3, and is titled with the program's name.
// Closing it, or Ctrl-C (Ctrl-Break) in it, is a break request.
//
// Compiled only when SDL2 is found; this header names no SDL type, so the rest of the platform
// builds without it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/display_frame.h"
#include "platform/machine.h"

namespace platform {

// The largest whole factor up to 3 at which 320 x 240 fits `width` x `height`; at least 1.
int WindowScale(int width, int height);

class SdlWindow : public Display {
 public:
  // Starts SDL's video; null when no display server can be reached.
  static std::unique_ptr<SdlWindow> Start();
  ~SdlWindow() override;  // closes the window and stops SDL
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void OnModeSet(uint8_t mode) override;
  void Refresh() override;
  bool IsOpen() const;
  void Close();

 private:
  struct Sdl;  // the SDL objects, kept out of this header
  SdlWindow();
  void Open();
  void HandleEvents();
  void Present();

  std::unique_ptr<Sdl> sdl_;
  ShownFrame shown_;
};

}  // namespace platform
