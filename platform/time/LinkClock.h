#pragma once
// The clock of the links: the process clock in milliseconds (ages of acknowledgements and of
// received numbers) and the wall clock in seconds (stamps, a station's last address change).
// Tests drive a link through their own; links use the system's by default. Any thread may call it.
#include <cstdint>

namespace vexo {

class LinkClock {
 public:
  virtual ~LinkClock() = default;
  // Milliseconds of a steady clock; wraps around like the system's 32-bit tick count.
  virtual std::uint32_t TickMs() = 0;
  // Seconds since 1970.
  virtual std::int64_t UnixSeconds() = 0;
};

// The steady and the system clock; lives as long as the process.
LinkClock& SystemLinkClock();

}  // namespace vexo
