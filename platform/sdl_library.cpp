#include "platform/sdl_library.h"

#include <SDL_syswm.h>

#include <type_traits>

#include "platform/shared_library.h"

namespace platform {

namespace {

// The table's own type for SDL_GetWindowWMInfo is SDL's.
static_assert(
    std::is_same_v<decltype(SdlFunctions::GetWindowWMInfo), decltype(&SDL_GetWindowWMInfo)>);

}  // namespace

bool LoadSdl(const char* file, SdlFunctions& sdl) {
  return LoadFunctions(file, sdl, [](void* library, SdlFunctions& found) {
#define VGAPAS_FIND(function) FindFunction(library, "SDL_" #function, found.function)
    return VGAPAS_FIND(SetHint) && VGAPAS_FIND(InitSubSystem) && VGAPAS_FIND(QuitSubSystem) &&
           VGAPAS_FIND(Quit) && VGAPAS_FIND(GetDisplayUsableBounds) && VGAPAS_FIND(CreateWindow) &&
           VGAPAS_FIND(GetWindowID) && VGAPAS_FIND(GetWindowWMInfo) &&
           VGAPAS_FIND(GetWindowSurface) && VGAPAS_FIND(UpdateWindowSurface) &&
           VGAPAS_FIND(DestroyWindow) && VGAPAS_FIND(StartTextInput) && VGAPAS_FIND(PumpEvents) &&
           VGAPAS_FIND(PollEvent) && VGAPAS_FIND(FlushEvents) &&
           VGAPAS_FIND(CreateRGBSurfaceWithFormat) && VGAPAS_FIND(SetSurfaceBlendMode) &&
           VGAPAS_FIND(UpperBlit) && VGAPAS_FIND(FreeSurface);
#undef VGAPAS_FIND
  });
}

const SdlFunctions* SdlLibrary() {
  // Tried once: a library that is not there now will not be there later in the run. Never let go,
  // as SDL's own libraries may still run code at the process's exit.
  static SdlFunctions sdl;
  static const bool loaded = LoadSdl(kSdlLibraryFile, sdl);
  return loaded ? &sdl : nullptr;
}

}  // namespace platform
