#include "platform/sdl_library.h"

#include <SDL_syswm.h>

#include <type_traits>

#include "platform/shared_library.h"

namespace platform {

namespace {

// The table's own type for SDL_GetWindowWMInfo is SDL's.
static_assert(
    std::is_same_v<decltype(SdlFunctions::GetWindowWMInfo), decltype(&SDL_GetWindowWMInfo)>);

// Looks every function of the table up in SDL's library.
bool FindSdlFunctions(void* library, SdlFunctions& found) {
#define VGAPAS_FIND(function) FindFunction(library, "SDL_" #function, found.function)
  return VGAPAS_FIND(SetHint) && VGAPAS_FIND(InitSubSystem) && VGAPAS_FIND(QuitSubSystem) &&
         VGAPAS_FIND(Quit) && VGAPAS_FIND(GetDisplayUsableBounds) && VGAPAS_FIND(CreateWindow) &&
         VGAPAS_FIND(GetWindowID) && VGAPAS_FIND(GetWindowWMInfo) &&
         VGAPAS_FIND(GetWindowSurface) && VGAPAS_FIND(UpdateWindowSurface) &&
         VGAPAS_FIND(DestroyWindow) && VGAPAS_FIND(StartTextInput) && VGAPAS_FIND(PumpEvents) &&
         VGAPAS_FIND(PollEvent) && VGAPAS_FIND(FlushEvents) &&
         VGAPAS_FIND(CreateRGBSurfaceWithFormat) && VGAPAS_FIND(SetSurfaceBlendMode) &&
         VGAPAS_FIND(UpperBlit) && VGAPAS_FIND(FreeSurface) && VGAPAS_FIND(SetWindowTitle);
#undef VGAPAS_FIND
}

}  // namespace

bool LoadSdl(const char* file, SdlFunctions& sdl) {
  return LoadFunctions(file, sdl, FindSdlFunctions);
}

const SdlFunctions* SdlLibrary() {
  // Never let go, as SDL's own libraries may still run code at the process's exit.
  return LoadedOnce<SdlFunctions>(kSdlLibraryFile, FindSdlFunctions);
}

}  // namespace platform
