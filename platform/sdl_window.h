// Mode 13h in a desktop window (SDL2): 320 x 200 at the aspect of a 4:3 monitor (each pixel 1 wide,
// 1.2 tall), scaled by a whole factor that fits the desktop, 3 unless the desktop is smaller. The
// window opens at the first mode-13h set, closes at mode 3, and is titled with the program's name.
// Closing it, or Ctrl-C (Ctrl-Break) in it, is a break request. The other keys typed in it are
// queued as the characters they give, for the program's input (see TakeWindowKey in display.h).
//
// SDL2 is loaded when the window is started (sdl_library.h); the programs do not link it.
// Compiled only when SDL2's headers are found; this header names no SDL type, so the rest of the
// platform builds without them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/display_frame.h"
#include "platform/machine.h"
#include "platform/pick_overlay.h"
#include "platform/picker.h"
#include "platform/window_keys.h"

namespace platform {

// The largest whole factor up to 3 at which 320 x 240 fits `width` x `height`; at least 1.
int WindowScale(int width, int height);

class SdlWindow : public PictureDisplay {
 public:
  // Loads SDL2 and starts its video; null when the library is not there or no display server can
  // be reached.
  static std::unique_ptr<SdlWindow> Start();
  ~SdlWindow() override;  // closes the window and stops SDL
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void OnModeSet(uint8_t mode) override;
  void Refresh() override;
  bool IsOpen() const;
  void Close();
  // The oldest character typed in the window and not yet taken; false when there is none. Keys
  // come from the window system at each frame's refresh.
  bool TakeKey(char& c);
  // While a pick shows: the overlay drawn over the presented frame, its status in the title; the
  // mouse and the keys typed in the window go to the pick (TakePickInput) instead of the key queue.
  void SetOverlay(const PickOverlay* overlay) override;
  // The oldest thing done in the window for the pick and not yet taken; false when there is none.
  bool TakePickInput(PickInput& input);

 protected:
  void ShowPending() override;
  bool ShownAt(uint64_t& at) const override;

 private:
  struct Sdl;  // the SDL objects, kept out of this header
  SdlWindow();
  void Open();
  void HandleEvents();
  bool PickEvent(const void* sdl_event);  // an SDL_Event; true when the pick took it
  void Present();

  std::unique_ptr<Sdl> sdl_;
  ShownFrame shown_;
  KeyQueue keys_;
  std::optional<PickOverlay> overlay_;
  bool overlay_changed_ = false;
  std::deque<PickInput> pick_inputs_;
  bool shift_held_ = false;  // a Shift key is down: the wheel scrolls sideways
  std::string title_;        // the title on show
};

}  // namespace platform
