// SDL2, loaded at run time: the window is the only part of the platform that needs it, and most
// runs open no window, so the programs do not link it (it would load about fifty shared libraries
// at every start, headless or not). When a window is to be opened the library is loaded with
// dlopen and the handful of functions the window calls are looked up into a table. Without the
// library, or with one that lacks a function, there is no window.
//
// SDL's headers give the types and constants at build time; no SDL symbol is linked.
#pragma once

#include <SDL.h>

struct SDL_SysWMinfo;  // SDL_syswm.h, kept out of here: it brings in the window system's headers

namespace platform {

// The library's file, as its run-time package installs it.
inline constexpr const char* kSdlLibraryFile = "libSDL2-2.0.so.0";

// The SDL functions the window calls, each named as SDL names it without the "SDL_" prefix.
struct SdlFunctions {
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_Quit) Quit = nullptr;
  decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
  decltype(&SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&SDL_GetWindowID) GetWindowID = nullptr;
  SDL_bool (*GetWindowWMInfo)(SDL_Window* window, SDL_SysWMinfo* info) = nullptr;
  decltype(&SDL_GetWindowSurface) GetWindowSurface = nullptr;
  decltype(&SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
  decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&SDL_StartTextInput) StartTextInput = nullptr;
  decltype(&SDL_PumpEvents) PumpEvents = nullptr;
  decltype(&SDL_PollEvent) PollEvent = nullptr;
  decltype(&SDL_FlushEvents) FlushEvents = nullptr;
  decltype(&SDL_CreateRGBSurfaceWithFormat) CreateRGBSurfaceWithFormat = nullptr;
  decltype(&SDL_SetSurfaceBlendMode) SetSurfaceBlendMode = nullptr;
  decltype(&SDL_UpperBlit) UpperBlit = nullptr;  // what SDL_BlitSurface stands for
  decltype(&SDL_FreeSurface) FreeSurface = nullptr;
  decltype(&SDL_SetWindowTitle) SetWindowTitle = nullptr;
};

// Loads `file` and looks up every function of the table. False, with `sdl` cleared and the library
// let go again, when the file cannot be loaded or lacks one of them.
bool LoadSdl(const char* file, SdlFunctions& sdl);

// The process's SDL2 from kSdlLibraryFile, loaded at the first call and kept to the end of the
// process; null when it cannot be loaded.
const SdlFunctions* SdlLibrary();

}  // namespace platform
