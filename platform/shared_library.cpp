/*
 * Thin layer over the dynamic loader: binding every function at load makes unresolved ones fail
 * there, not mid-run.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

void* OpenSharedLibrary(const char* file) {
  return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

void* FindSharedSymbol(void* library, const char* name) {
  return dlsym(library, name);
}

void CloseSharedLibrary(void* library) {
  dlclose(library);
}

}  // namespace platform
