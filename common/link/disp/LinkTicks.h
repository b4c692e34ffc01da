#pragma once
// The tick source of a link's reply window. The window counts a fixed 100 ms per tick; what a
// tick takes in real time is the source's business: production waits 100 ms on the steady clock,
// tests drive ticks by hand, and a test over real sockets may let ticks pass faster.
// WaitTick runs on the window's timer thread; Wake and Left may be called from any thread.
#include <chrono>

#include "platform/sync/Event.h"

namespace vexo {

class TickSource {
 public:
  virtual ~TickSource() = default;
  // Blocks until the next tick is due; false when the stop event was set first.
  virtual bool WaitTick(Event& stop) = 0;
  // Called after the stop event was set, for sources that do not wait on it.
  virtual void Wake() {}
  // Called by the timer thread as it ends.
  virtual void Left() {}
};

class SteadyTicks : public TickSource {
 public:
  explicit SteadyTicks(std::chrono::milliseconds period = std::chrono::milliseconds(100))
      : m_period(period) {}
  bool WaitTick(Event& stop) override { return !stop.Wait(m_period); }

 private:
  std::chrono::milliseconds m_period;
};

}  // namespace vexo
