#pragma once
// The clocks of a V7 link are the links' clock: the process clock in milliseconds and the wall
// clock in seconds (see platform/time/LinkClock.h).
#include "platform/time/LinkClock.h"

namespace vexo {

using ClockV7 = LinkClock;

inline ClockV7& SystemClockV7() { return SystemLinkClock(); }

}  // namespace vexo
