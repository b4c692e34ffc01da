#pragma once
// The daily run's timing: a minute drawn from 37 to 57 past the start hour, today when that is
// still ahead (half a second counts as now), else tomorrow; after each run always tomorrow. The
// wait is whole seconds, rounded. Local wall-clock time as OLE dates; plain functions.
#include <chrono>
#include <cstdint>

#include "platform/time/OleDate.h"

namespace vexo::novira {

inline constexpr int kFirstMinute = 37;
inline constexpr int kMinutes = 21;

// The minute a draw of the random generator gives.
constexpr int RunMinute(int draw) { return kFirstMinute + (draw % kMinutes + kMinutes) % kMinutes; }

// The wait from `now` to the first run at hour:minute.
std::chrono::milliseconds FirstRunDelay(OleDate now, int hour, int minute);
// The wait from `now` to hour:minute of the next day.
std::chrono::milliseconds NextRunDelay(OleDate now, int hour, int minute);

// The reconnect's waits after the service was lost: 5 s, doubling up to 10 minutes.
class CBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{5000};
  static constexpr std::chrono::milliseconds kLongest{600000};
  // The wait before the next try.
  std::chrono::milliseconds Next();
  void Reset() { m_next = kFirst; }

 private:
  std::chrono::milliseconds m_next = kFirst;
};

}  // namespace vexo::novira
