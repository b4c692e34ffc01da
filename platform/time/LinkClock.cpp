/*
 * Gives the links' clock its system defaults and the one shared instance.
 */
#include "platform/time/LinkClock.h"

#include "platform/serial/SerialPort.h"

namespace vexo {

std::uint32_t LinkClock::TickMs() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count returns to 0 after about 49.7 days.
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t LinkClock::UnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void LinkClock::WaitUntil(TimePoint deadline) { SerialPort::WaitUntil(deadline); }

LinkClock& SystemLinkClock() {
  static LinkClock clock;
  return clock;
}

}  // namespace vexo
