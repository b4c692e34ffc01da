#pragma once
// The platform's multiply-divide, which the console's layouts scale their pixel sizes with.
#include <cstdint>

namespace vexo {

// a × b / c through a 64-bit product, rounded to the nearest with halves away from zero; -1 when
// c is 0 or the quotient does not fit, as the earlier console's platform answered.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace vexo
