/*
 * Runs MulDiv over a table of exact, rounded, signed and refused quotients.
 */
#include "platform/geometry/MulDiv.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

// An odd divisor halves downwards without harm: for 3 the addend is 1, so 1 gives (1 + 1) / 3 = 0
// and 2 gives (2 + 1) / 3 = 1.
TEST(MulDiv, RoundsHalfAwayFromZeroAndGivesMinusOneWhenItCannot) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::int32_t a, b, c, want;
  } const cases[] = {
      {"exact", 18, 96, 96, 18},
      {"half up", 18, 120, 96, 23},       // 22.5
      {"below half", 400, 96, 2540, 15},  // 15.1
      {"negative half", -3, 1, 2, -2},
      {"negative divisor", 3, 1, -2, -2},
      {"both negative", -3, 1, -2, 2},
      {"odd divisor just below half", 1, 1, 3, 0},
      {"odd divisor above half", 2, 1, 3, 1},
      {"product past 32 bits", 100000, 100000, 100000, 100000},
      {"zero divisor", 1, 1, 0, -1},
      {"quotient past 32 bits", kMax, 2, 1, -1},
  };
  for (const auto& c : cases) {
    // Names the failing row in the message.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vexo::MulDiv(c.a, c.b, c.c), c.want);
  }
}

}  // namespace
