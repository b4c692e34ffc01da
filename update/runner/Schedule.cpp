/*
 * Works out timer waits by arithmetic on OLE dates, where the whole part is the day and the
 * fraction the time of day.
 */
#include "update/runner/Schedule.h"

#include <cmath>

namespace vexo::novira {
namespace {

constexpr double kSecondsPerDay = 86400.0;

double TargetToday(OleDate now, int hour, int minute) {
  return std::floor(now.Value()) + (hour * 3600.0 + minute * 60.0) / kSecondsPerDay;
}

std::chrono::milliseconds Wait(double from, double to) {
  return std::chrono::milliseconds(std::llround((to - from) * kSecondsPerDay) * 1000);
}

}  // namespace

std::chrono::milliseconds FirstRunDelay(OleDate now, int hour, int minute) {
  double target = TargetToday(now, hour, minute);
  // At 02:40:00.000 with a target of 02:40 the wait becomes 24 hours instead of zero.
  if ((target - now.Value()) * kSecondsPerDay < 0.5) target += 1.0;
  return Wait(now.Value(), target);
}

std::chrono::milliseconds NextRunDelay(OleDate now, int hour, int minute) {
  return Wait(now.Value(), TargetToday(now, hour, minute) + 1.0);
}

std::chrono::milliseconds CBackoff::Next() {
  // Hands out the current wait, then doubles it: 5, 10, 20, 40, 80, 160, 320, then 600 seconds
  // from there on.
  const auto wait = m_next;
  m_next = std::min(m_next * 2, kLongest);
  return wait;
}

}  // namespace vexo::novira
