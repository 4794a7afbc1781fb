// A run's state object made fresh where it lives, for a module's StartRun().
#pragma once

#include <memory>
#include <new>
#include <type_traits>

namespace platform {

// The old object is destroyed (an open file closed or abandoned, as its destructor does) and a new
// one is built in its place, every member with its own default. Unlike `state = State{}`, no
// fresh object is built on the stack first and copied over: state objects hold buffers of tens of
// KiB (the read-ahead, the text buffer), and a buffer that is written before it is read has no
// initialiser, so its bytes are not touched at all.
template <typename T>
void ResetInPlace(T& object) {
  static_assert(std::is_nothrow_default_constructible_v<T>);
  std::destroy_at(&object);
  ::new (static_cast<void*>(&object)) T;  // default-initialised: the members' own defaults
}

}  // namespace platform
