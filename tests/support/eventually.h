// Waiting for a condition instead of for a time: a test names what it waits for and gives a
// generous deadline, which only a fault ever reaches.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

// Checks `condition` until it holds, `interval` apart; true as soon as it does, false once
// `timeout` has passed without it (checked a last time at the deadline).
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10),
                       std::chrono::milliseconds interval = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace testsupport
