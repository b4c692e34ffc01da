#include "platform/time/LinkClock.h"

#include <chrono>

namespace vexo {
namespace {

class SystemClock final : public LinkClock {
 public:
  std::uint32_t TickMs() override {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  std::int64_t UnixSeconds() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
};

}  // namespace

LinkClock& SystemLinkClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace vexo
