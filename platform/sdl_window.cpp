#include "platform/sdl_window.h"

#include <SDL_syswm.h>
#ifdef VGAPAS_HAVE_X11
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/break_request.h"
#include "platform/colour.h"
#include "platform/display_state.h"
#include "platform/memory.h"
#include "platform/run.h"
#include "platform/sdl_library.h"

namespace platform {

namespace {

constexpr int kWidth = static_cast<int>(kSurfaceWidth);
constexpr int kHeight = static_cast<int>(kSurfaceHeight);
constexpr int kAspectHeight = 240;  // 200 rows shown as tall as a 4:3 monitor makes them
constexpr int kDefaultScale = 3;

constexpr char kEnter = '\r';
constexpr char kBackspace = 8;
constexpr char kTab = 9;
constexpr char kEscape = 27;

// SDL's video lost its display server earlier in this process. It is never quit then: closing
// its other, equally dead connection would make Xlib end the process. Nor can it start again on
// a live server while it is not quit, so no later run of this process opens a window; each gets
// the display it would get without one. A fact of the process, like the loaded library.
bool video_lost_in_process = false;

#ifdef VGAPAS_HAVE_X11
// Xlib ends the process when the connection breaks, unless both of its handlers return; these let
// the run end as a break instead, with the terminal restored.
void OnDisplayLost(::Display*, void*) {
  TheDisplayState().display_lost = true;
  RequestBreak();
}

int OnConnectionBroken(::Display* display) {
  OnDisplayLost(display, nullptr);
  return 0;
}

// The handlers are set in the Xlib that SDL's X11 driver has loaded; the programs do not link
// Xlib themselves. Without the exit handler (an Xlib older than 1.7) Xlib's own way stays.
void WatchConnection(const SdlFunctions& sdl, SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl.GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  using IoErrorHandler = int (*)(::Display*);
  using IoErrorExitHandler = void (*)(::Display*, void*);
  auto set_handler =
      reinterpret_cast<IoErrorHandler (*)(IoErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  auto set_exit_handler = reinterpret_cast<void (*)(::Display*, IoErrorExitHandler, void*)>(
      dlsym(xlib, "XSetIOErrorExitHandler"));
  if (set_handler != nullptr && set_exit_handler != nullptr) {
    set_handler(OnConnectionBroken);
    set_exit_handler(info.info.x11.display, OnDisplayLost, nullptr);
  }
  dlclose(xlib);  // gives back only the reference taken here: SDL keeps Xlib loaded
}
#else
void WatchConnection(const SdlFunctions&, SDL_Window*) {}
#endif

// The drivers to try, in the order the environment offers them; SDL's own choice when the user
// named one.
void ChooseVideoDriver(const SdlFunctions& sdl) {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) return;
  std::string drivers;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (x11 != nullptr && *x11 != '\0') drivers = "x11";
  if (wayland != nullptr && *wayland != '\0') drivers += drivers.empty() ? "wayland" : ",wayland";
  // Never a driver that takes over the whole console when no display server answers.
  if (!drivers.empty()) sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// The character a key gives that brings no text of its own: Enter a carriage return, Backspace,
// Tab and Esc their control characters, Ctrl with a letter the letter's control character (Ctrl-Z
// character 26); 0 for any other key. Printable text arrives as text input instead.
char KeyCharacter(SDL_Keycode key, Uint16 mod) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      return kEnter;
    case SDLK_BACKSPACE:
      return kBackspace;
    case SDLK_TAB:
      return kTab;
    case SDLK_ESCAPE:
      return kEscape;
    default:
      break;
  }
  if ((mod & KMOD_CTRL) != 0 && (mod & KMOD_ALT) == 0 && key >= SDLK_a && key <= SDLK_z) {
    return static_cast<char>(key - SDLK_a + 1);
  }
  return 0;
}

}  // namespace

struct SdlWindow::Sdl {
  const SdlFunctions* call = nullptr;  // the loaded library
  SDL_Window* window = nullptr;
  Uint32 id = 0;
  SDL_Surface* canvas = nullptr;  // the scaled picture, as large as the window
};

namespace {

// The pick's key of a key pressed in the window; false for one that is none of the pick's.
bool PickKeyOf(SDL_Keycode key, Uint16 mod, PickInput& input) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  switch (key) {
    case SDLK_LEFT:
      input = PickInput::Key(PickKey::kLeft, shift);
      return true;
    case SDLK_RIGHT:
      input = PickInput::Key(PickKey::kRight, shift);
      return true;
    case SDLK_UP:
      input = PickInput::Key(PickKey::kUp, shift);
      return true;
    case SDLK_DOWN:
      input = PickInput::Key(PickKey::kDown, shift);
      return true;
    case SDLK_PAGEUP:
      input = PickInput::Key(PickKey::kPageUp);
      return true;
    case SDLK_PAGEDOWN:
      input = PickInput::Key(PickKey::kPageDown);
      return true;
    case SDLK_HOME:
      input = PickInput::Key(PickKey::kHome);
      return true;
    case SDLK_END:
      input = PickInput::Key(PickKey::kEnd);
      return true;
    case SDLK_SPACE:
      input = PickInput::Key(PickKey::kCorner);
      return true;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
    case SDLK_a:
      input = PickInput::Key(PickKey::kAdd);
      return true;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      input = PickInput::Key(PickKey::kEnter);
      return true;
    case SDLK_ESCAPE:
      input = PickInput::Key(PickKey::kEscape);
      return true;
    default:
      break;
  }
  if (key >= SDLK_0 && key <= SDLK_9) {
    input.kind = PickInput::Kind::kDigit;
    input.x = static_cast<int32_t>(key - SDLK_0);
    return true;
  }
  return false;
}

}  // namespace

int WindowScale(int width, int height) {
  int scale = kDefaultScale;
  while (scale > 1 && (kWidth * scale > width || kAspectHeight * scale > height)) --scale;
  return scale;
}

SdlWindow::SdlWindow() : sdl_(std::make_unique<Sdl>()) {}

std::unique_ptr<SdlWindow> SdlWindow::Start() {
  const SdlFunctions* sdl = SdlLibrary();
  if (sdl == nullptr || video_lost_in_process) return nullptr;
  // SIGINT, SIGTERM and SIGHUP stay with the run; the last window closing is no quit of SDL's own.
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The picture goes to the window as plain pixels: no 3D driver is loaded for it.
  sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ChooseVideoDriver(*sdl);
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
    sdl->Quit();
    return nullptr;
  }
  std::unique_ptr<SdlWindow> window(new SdlWindow());
  window->sdl_->call = sdl;
  return window;
}

SdlWindow::~SdlWindow() {
  Close();
  if (TheDisplayState().display_lost) {
    video_lost_in_process = true;
    return;
  }
  sdl_->call->QuitSubSystem(SDL_INIT_VIDEO);
  sdl_->call->Quit();
}

bool SdlWindow::IsOpen() const {
  return sdl_->window != nullptr && !TheDisplayState().display_lost;
}

bool SdlWindow::TakeKey(char& c) {
  return keys_.Take(c);
}

void SdlWindow::OnModeSet(uint8_t mode) {
  if (mode != kMode13h) {
    Close();
    return;
  }
  if (TheDisplayState().display_lost) return;
  if (!IsOpen()) Open();
  if (!IsOpen()) return;
  shown_.Forget();
  shown_.Due(TheMachine());  // the frame shown now counts as this frame's
  Present();
}

void SdlWindow::Open() {
  const SdlFunctions& sdl = *sdl_->call;
  SDL_Rect desktop = {0, 0, kWidth * kDefaultScale, kAspectHeight * kDefaultScale};
  if (sdl.GetDisplayUsableBounds(0, &desktop) != 0) {
    desktop = {0, 0, kWidth * kDefaultScale, kAspectHeight * kDefaultScale};
  }
  const int scale = WindowScale(desktop.w, desktop.h);
  const char* title = ProgramName();
  sdl_->window = sdl.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  kWidth * scale, kAspectHeight * scale, SDL_WINDOW_SHOWN);
  if (sdl_->window == nullptr) return;
  sdl_->id = sdl.GetWindowID(sdl_->window);
  title_ = title;
  WatchConnection(sdl, sdl_->window);
  // Printable keys arrive as the text they type.
  sdl.StartTextInput();
  sdl.FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // nothing from an earlier window counts
}

void SdlWindow::Close() {
  const SdlFunctions& sdl = *sdl_->call;
  if (sdl_->canvas != nullptr) {  // plain memory, no call to the display server
    sdl.FreeSurface(sdl_->canvas);
    sdl_->canvas = nullptr;
  }
  if (TheDisplayState().display_lost) {
    sdl_->window = nullptr;  // gone with the connection
  } else if (sdl_->window != nullptr) {
    sdl.DestroyWindow(sdl_->window);
    sdl_->window = nullptr;
    sdl_->id = 0;
    sdl.PumpEvents();
    sdl.FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  shown_.Forget();
}

void SdlWindow::Refresh() {
  const Machine& m = TheMachine();
  if (!IsOpen() || !shown_.Due(m)) return;
  HandleEvents();
  if (TheDisplayState().display_lost) Close();
  if (IsOpen() && m.mode == kMode13h && (shown_.Differs(m) || overlay_changed_)) Present();
}

void SdlWindow::SetOverlay(const PickOverlay* overlay) {
  if (overlay == nullptr) {
    overlay_.reset();
    pick_inputs_.clear();
  } else {
    overlay_ = *overlay;
  }
  overlay_changed_ = true;
}

bool SdlWindow::TakePickInput(PickInput& input) {
  if (pick_inputs_.empty()) return false;
  input = pick_inputs_.front();
  pick_inputs_.pop_front();
  return true;
}

bool SdlWindow::PickEvent(const void* sdl_event) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(sdl_event);
  // The window's size as last drawn, which the mouse's place is mapped back from.
  const int w = sdl_->canvas != nullptr ? sdl_->canvas->w : kWidth;
  const int h = sdl_->canvas != nullptr ? sdl_->canvas->h : kHeight;
  PickInput input;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.windowID != sdl_->id) return false;
      if (event.button.button != SDL_BUTTON_LEFT) return true;
      input.kind =
          event.type == SDL_MOUSEBUTTONDOWN ? PickInput::Kind::kPress : PickInput::Kind::kRelease;
      input.x = WindowToScreen(event.button.x, w, kWidth);
      input.y = WindowToScreen(event.button.y, h, kHeight);
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.windowID != sdl_->id) return false;
      if ((event.motion.state & SDL_BUTTON_LMASK) == 0) return true;
      input.kind = PickInput::Kind::kDrag;
      input.x = WindowToScreen(event.motion.x, w, kWidth);
      input.y = WindowToScreen(event.motion.y, h, kHeight);
      break;
    case SDL_MOUSEWHEEL:
      if (event.wheel.windowID != sdl_->id) return false;
      input.kind = PickInput::Kind::kWheel;
      input.fast = shift_held_;  // sideways
      input.x = event.wheel.x;
      input.y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y : -event.wheel.y;
      break;
    case SDL_KEYUP:
      if (event.key.keysym.sym == SDLK_LSHIFT || event.key.keysym.sym == SDLK_RSHIFT) {
        shift_held_ = false;
      }
      return true;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_LSHIFT || event.key.keysym.sym == SDLK_RSHIFT) {
        shift_held_ = true;
        return true;
      }
      // Ctrl-C and Ctrl-Break stay a break.
      if ((event.key.keysym.mod & KMOD_CTRL) != 0) return false;
      if (!PickKeyOf(event.key.keysym.sym, event.key.keysym.mod, input)) return true;
      break;
    case SDL_TEXTINPUT:
      return true;  // the keys above, as text: not for the key queue while picking
    default:
      return false;
  }
  pick_inputs_.push_back(input);
  return true;
}

void SdlWindow::ShowPending() {
  const Machine& m = TheMachine();
  if (IsOpen() && m.mode == kMode13h && shown_.Differs(m)) Present();
}

bool SdlWindow::ShownAt(uint64_t& at) const {
  if (!IsOpen() || !shown_.valid) return false;
  at = shown_.shown_at;
  return true;
}

void SdlWindow::HandleEvents() {
  const SdlFunctions& sdl = *sdl_->call;
  bool close = false;
  SDL_Event event;
  while (sdl.PollEvent(&event) != 0) {
    if (overlay_ && PickEvent(&event)) continue;
    switch (event.type) {
      case SDL_QUIT:
        close = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID != sdl_->id) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          close = true;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          shown_.Forget();  // drawn again below
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const Uint16 mod = event.key.keysym.mod;
        if ((mod & KMOD_CTRL) != 0 && (key == SDLK_c || key == SDLK_PAUSE)) {
          RequestBreak();  // Ctrl-C and Ctrl-Break give no character
          break;
        }
        const char c = KeyCharacter(key, mod);
        if (c != 0) keys_.Put(std::string_view(&c, 1));
        break;
      }
      case SDL_TEXTINPUT:
        keys_.Put(
            std::string_view(event.text.text, strnlen(event.text.text, sizeof event.text.text)));
        break;
      default:
        break;
    }
  }
  if (close) {
    // The person closed the window: a break, noticed at the program's next key read, console
    // write or wait.
    RequestBreak();
    Close();
  }
}

void SdlWindow::Present() {
  const SdlFunctions& sdl = *sdl_->call;
  const Machine& m = TheMachine();
  SDL_Surface* target = sdl.GetWindowSurface(sdl_->window);
  if (target == nullptr) return;
  const int w = target->w;
  const int h = target->h;
  if (sdl_->canvas == nullptr || sdl_->canvas->w != w || sdl_->canvas->h != h) {
    if (sdl_->canvas != nullptr) sdl.FreeSurface(sdl_->canvas);
    sdl_->canvas = sdl.CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (sdl_->canvas == nullptr) return;
    sdl.SetSurfaceBlendMode(sdl_->canvas, SDL_BLENDMODE_NONE);
  }

  std::array<Uint32, 256> colour;
  for (int i = 0; i < 256; ++i) {
    const Rgb8 c = ToRgb8(m.dac.table[i]);
    colour[i] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
  }
  // Window pixel (wx, wy) shows source pixel (wx * 320 / w, wy * 200 / h).
  std::vector<int> source_x(static_cast<size_t>(w));
  for (int wx = 0; wx < w; ++wx) source_x[wx] = wx * kWidth / w;

  const uint8_t* pixels = m.memory.Segment(kFrameBufferSegment);
  auto* base = static_cast<uint8_t*>(sdl_->canvas->pixels);
  const int pitch = sdl_->canvas->pitch;
  int last_row = -1;
  for (int wy = 0; wy < h; ++wy) {
    auto* line = reinterpret_cast<Uint32*>(base + static_cast<ptrdiff_t>(wy) * pitch);
    const int sy = wy * kHeight / h;
    if (sy == last_row) {
      std::memcpy(line, base + static_cast<ptrdiff_t>(wy - 1) * pitch, sizeof(Uint32) * w);
      continue;
    }
    last_row = sy;
    const uint8_t* row = pixels + sy * kWidth;
    for (int wx = 0; wx < w; ++wx) line[wx] = colour[row[source_x[wx]]];
  }
  if (overlay_) DrawOverlay(reinterpret_cast<Uint32*>(base), w, h, pitch / 4, *overlay_);
  overlay_changed_ = false;
  // The pick's corners and size in the title, the program's name alone without one.
  std::string title = ProgramName();
  if (overlay_ && !overlay_->status.empty()) title += ": " + overlay_->status;
  if (title != title_) {
    sdl.SetWindowTitle(sdl_->window, title.c_str());
    title_ = title;
  }
  sdl.UpperBlit(sdl_->canvas, nullptr, target, nullptr);
  sdl.UpdateWindowSurface(sdl_->window);
  shown_.Take(m);
}

}  // namespace platform
