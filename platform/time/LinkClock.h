#pragma once
// The clock of the links: the process clock in milliseconds (ages of acknowledgements and of
// received numbers), the wall clock in seconds (stamps, a station's last address change), the
// steady clock with its waits, which pace the serial port (a pause finer than the system timer,
// the wait before a re-open), and the tick of the reply windows. Tests drive a link through
// their own, overriding what they drive; every operation's default is the system's. Any thread
// may call it, except WaitTick, which belongs to a reply window's timer thread. A link holds its
// clock by a plain pointer, the system's until it is given another before it starts: the clock
// outlives the link.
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

  // A reply window counts a fixed 100 ms per tick; what a tick takes in real time is the clock's
  // business: the system's waits 100 ms, a test may drive ticks by hand or let them pass faster.
  static constexpr std::chrono::milliseconds kTick{100};
  // Blocks until the next tick is due; false when the stop event was set first.
  virtual bool WaitTick(Event& stop) { return !Wait(stop, kTick); }
  // Called after the stop event was set, for clocks whose ticks do not wait on it.
  virtual void Wake() {}
  // Called by the timer thread as it ends.
  virtual void Left() {}
};

// The system's clock with ticks of another length (tests over real sockets let them pass faster).
class SteadyTicks : public LinkClock {
 public:
  explicit SteadyTicks(std::chrono::milliseconds period = kTick) : m_period(period) {}
  bool WaitTick(Event& stop) override { return !stop.Wait(m_period); }

 private:
  std::chrono::milliseconds m_period;
};

// The system's clocks; lives as long as the process.
LinkClock& SystemLinkClock();

}  // namespace vexo
