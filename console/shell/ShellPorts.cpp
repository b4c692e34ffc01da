#include "console/shell/ShellPorts.h"

#include <thread>

namespace vexo {

std::chrono::milliseconds SystemShellClock::Steady() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

OleDate SystemShellClock::LocalNow() const { return OleDate::Now(); }

void SystemShellClock::Sleep(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

}  // namespace vexo
