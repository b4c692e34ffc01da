#include "platform/time/LocalTime.h"

#include <ctime>

namespace vexo {

std::string FormatLocalTime(std::chrono::system_clock::time_point when, const char* pattern) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  char buf[256];
  const std::size_t n = std::strftime(buf, sizeof buf, pattern, &local);
  return std::string(buf, n);
}

}  // namespace vexo
