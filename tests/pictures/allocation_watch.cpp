#include "tests/pictures/allocation_watch.h"

#include <cstdlib>
#include <new>

namespace {

bool watching = false;
size_t largest = 0;

}  // namespace

namespace pictures_test {

AllocationWatch::AllocationWatch() {
  largest = 0;
  watching = true;
}

AllocationWatch::~AllocationWatch() {
  watching = false;
}

size_t AllocationWatch::Largest() {
  return largest;
}

}  // namespace pictures_test

// Kept in a file of their own: where a call is inlined beside them, the compiler sees free() given
// a pointer from operator new.
void* operator new(size_t size) {
  if (watching && size > largest) largest = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, size_t /*size*/) noexcept {
  std::free(p);
}
