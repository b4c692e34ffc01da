/*
 * Works on 64-bit magnitudes and puts the sign back last.
 */
#include "platform/geometry/MulDiv.h"

#include <cstdlib>
#include <limits>

namespace vexo {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const std::int64_t p = std::int64_t{a} * b;
  const std::int64_t d = std::llabs(std::int64_t{c});
  // Half the divisor added first rounds: (2160 + 48) / 96 = 23 for 22.5.
  const std::int64_t q = (std::llabs(p) + d / 2) / d;
  const std::int64_t r = (p < 0) != (c < 0) ? -q : q;
  if (r > std::numeric_limits<std::int32_t>::max() || r < std::numeric_limits<std::int32_t>::min()) return -1;
  return static_cast<std::int32_t>(r);
}

}  // namespace vexo
