#pragma once
// The clock of the links: the process clock in milliseconds (ages of acknowledgements and of
// received numbers), the wall clock in seconds (stamps, a station's last address change), and
// the steady clock with its waits, which pace the serial port (a pause finer than the system
// timer, the wait before a re-open). Tests drive a link through their own, overriding what they
// drive; every operation's default is the system's. Any thread may call it.
#include <chrono>
#include <cstdint>

#include "platform/sync/Event.h"

namespace vexo {

class LinkClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~LinkClock() = default;
  // Milliseconds of a steady clock; wraps around like the system's 32-bit tick count.
  virtual std::uint32_t TickMs();
  // Seconds since 1970.
  virtual std::int64_t UnixSeconds();
  // The steady clock.
  virtual TimePoint Now() { return std::chrono::steady_clock::now(); }
  // Returns once Now() has reached the deadline, finer than the system timer.
  virtual void WaitUntil(TimePoint deadline);
  // True when the event was set before the time ran out.
  virtual bool Wait(Event& event, std::chrono::milliseconds timeout) { return event.Wait(timeout); }
};

// The system's clocks; lives as long as the process.
LinkClock& SystemLinkClock();

}  // namespace vexo
