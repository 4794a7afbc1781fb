// A picture given as "-": the standard input read whole, up to a bound, into a file in memory
// that the file layer then opens by a name like any picture file, as often as it is needed.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class InputCopy {
 public:
  InputCopy() = default;
  InputCopy(const InputCopy&) = delete;
  InputCopy& operator=(const InputCopy&) = delete;
  InputCopy(InputCopy&& other) noexcept;
  InputCopy& operator=(InputCopy&& other) noexcept;
  ~InputCopy();

  // Reads the standard input to its end into the copy; at most `limit` bytes. False, with
  // `reason` in words, when it cannot be read or holds more.
  bool Take(size_t limit, std::string& reason);
  bool taken() const { return fd_ >= 0; }
  // The name the file layer opens the copy by.
  const std::string& name() const { return name_; }

 private:
  void Drop();
  int fd_ = -1;
  std::string name_;
};

}  // namespace platform
