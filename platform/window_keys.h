// The keys typed in a window, queued as the characters they give until the program reads its
// input, as the keyboard buffer holds them: oldest first, and a key typed into a full queue is
// dropped.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

class KeyQueue {
 public:
  static constexpr size_t kCapacity = 64;

  // Queues the characters of one key; false when the queue is full and the key is dropped whole.
  bool Put(std::string_view characters) {
    if (characters.empty() || characters.size() > kCapacity - count_) return false;
    for (const char c : characters) {
      chars_[(first_ + count_) % kCapacity] = c;
      ++count_;
    }
    return true;
  }

  // The oldest character; false when none is queued.
  bool Take(char& c) {
    if (count_ == 0) return false;
    c = chars_[first_];
    first_ = (first_ + 1) % kCapacity;
    --count_;
    return true;
  }

  size_t Size() const { return count_; }

 private:
  std::array<char, kCapacity> chars_{};
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace platform
