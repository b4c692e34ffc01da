/*
 * Formats one fixed moment under three settings of TZ, and leaves the process on UTC afterwards.
 */
#include "platform/time/LocalTime.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

TEST(FormatLocalTime, FollowsTheProcessTimeZone) {
  struct Case {
    const char* name;
    const char* tz;
    const char* want;
  };
  // 2024-03-05 07:08:09 UTC
  const auto when = std::chrono::system_clock::from_time_t(1709622489);
  // A POSIX TZ offset counts westwards: MSK-3 is three hours ahead of UTC, and EST10 ten behind,
  // which crosses midnight.
  const Case cases[] = {{"utc", "UTC0", "05.03.2024 07:08.09 "},
                        {"three hours east", "MSK-3", "05.03.2024 10:08.09 "},
                        {"day before", "EST10", "04.03.2024 21:08.09 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    EXPECT_EQ(vexo::FormatLocalTime(when, "%d.%m.%Y %H:%M.%S "), c.want);
  }
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
}
