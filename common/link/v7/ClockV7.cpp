/*
 * Reads the steady clock for milliseconds and the system clock for Unix seconds.
 */
#include "common/link/v7/ClockV7.h"

#include <chrono>

namespace vexo {
namespace {

class SystemClock final : public ClockV7 {
 public:
  std::uint32_t TickMs() override {
    using namespace std::chrono;
    // Keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  std::int64_t UnixSeconds() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

ClockV7& SystemClockV7() {
  static SystemClock clock;
  return clock;
}

}  // namespace vexo
