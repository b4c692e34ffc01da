/*
 * Forwards each clock call to the standard library or the platform's local time helpers, keeping
 * no state.
 */
#include "console/shell/ShellPorts.h"

#include <thread>

#include "platform/time/LocalTime.h"

namespace vexo {

// The epoch is arbitrary, so only differences between two readings have a meaning.
std::chrono::milliseconds SystemShellClock::Steady() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

OleDate SystemShellClock::LocalNow() const { return OleDate::Now(); }

OleDate SystemShellClock::LocalNowExact() const {
  return LocalOleDateExact(std::chrono::system_clock::now());
}

void SystemShellClock::Sleep(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace vexo
