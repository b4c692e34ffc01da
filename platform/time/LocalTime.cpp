/*
 * Converts time points to local time, as text or as an OLE date; both work on whole seconds, and
 * the exact date adds its milliseconds afterwards.
 */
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

OleDate LocalOleDateExact(std::chrono::system_clock::time_point when) {
  // Floor, not truncation, keeps the remainder at 0 to 999 ms before 1970 too: -0.25 s becomes
  // second -1 plus 750 ms.
  const auto second = std::chrono::floor<std::chrono::seconds>(when);
  const OleDate base = LocalOleDate(std::chrono::system_clock::to_time_t(second));
  // Before 1899 a date's fraction runs the other way; nobody measures a lag there.
  if (!base.IsValid() || base.Value() < 0) return base;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - second).count();
  return OleDate(base.Value() + static_cast<double>(ms) / 86'400'000.0);
}

}  // namespace vexo
