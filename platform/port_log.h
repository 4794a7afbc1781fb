// The record of port accesses that a test switches on: kept in the machine, written by the one
// dispatch of the ports.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct PortAccess {
  bool write = false;
  uint16_t port = 0;
  uint8_t value = 0;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

// A record of port accesses, kept only while a test has switched it on.
struct PortLog {
  bool enabled = false;
  std::vector<PortAccess> accesses;
};

}  // namespace platform
