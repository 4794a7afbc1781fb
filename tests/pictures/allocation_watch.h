// The largest single allocation through operator new while a watch is on, for a test that a
// picture refused by its header is refused before anything of its size is allocated. The test
// program's operator new and delete are replaced for it (allocation_watch.cpp).
#pragma once

#include <cstddef>

namespace pictures_test {

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  // The largest size asked for since the watch began.
  static size_t Largest();
};

}  // namespace pictures_test
