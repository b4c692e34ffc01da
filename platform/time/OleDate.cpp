#include "platform/time/OleDate.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "platform/time/LocalTime.h"

namespace vexo {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 1 January 0001 to 30 December 1899, the day OLE dates count from.
constexpr std::int64_t kOleEpochDay = 693593;
// The OLE range: 1 January 100 and 31 December 9999.
constexpr double kMinOle = -657434.0;
constexpr double kMaxOle = 2958465.99999999;

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool PartsInRange(const DateTimeParts& p, int minYear, int maxYear) {
  return p.year >= minYear && p.year <= maxYear && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
         p.day <= DaysInMonth(p.year, p.month) && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 &&
         p.minute <= 59 && p.second >= 0 && p.second <= 59;
}

// Days since 1 January 0001 (day 0), proleptic Gregorian; after H. Hinnant's days_from_civil.
std::int64_t DayNumber(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 306;
}

}  // namespace

std::int64_t ToLinearSeconds(const DateTimeParts& p) {
  return DayNumber(p.year, p.month, p.day) * kSecondsPerDay + p.hour * 3600 + p.minute * 60 + p.second;
}

DateTimeParts FromLinearSeconds(std::int64_t seconds) {
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  // civil_from_days, shifted to count from 1 March 0000.
  const std::int64_t z = days + 306;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTimeParts p;
  p.day = int(doy - (153 * mp + 2) / 5 + 1);
  p.month = int(mp < 10 ? mp + 3 : mp - 9);
  p.year = int(yoe + era * 400 + (p.month <= 2));
  p.hour = int(rest / 3600);
  p.minute = int(rest / 60 % 60);
  p.second = int(rest % 60);
  return p;
}

OleDate OleDate::FromParts(const DateTimeParts& p) {
  if (!PartsInRange(p, 100, 9999)) return Invalid();
  const double day = double(DayNumber(p.year, p.month, p.day) - kOleEpochDay);
  const double time = double(p.hour * 3600 + p.minute * 60 + p.second) / double(kSecondsPerDay);
  // Before the epoch the day counts down while the time of day still counts up.
  return OleDate(day >= 0 ? day + time : day - time);
}

std::optional<DateTimeParts> OleDate::ToParts() const {
  if (m_status != Status::Valid || !std::isfinite(m_value) || m_value < kMinOle - 1 || m_value > kMaxOle + 1)
    return std::nullopt;
  const double whole = std::trunc(m_value);
  auto secs = std::int64_t(std::llround(std::fabs(m_value - whole) * double(kSecondsPerDay)));
  std::int64_t day = std::int64_t(whole);
  // A time that rounds up to midnight belongs to the following calendar day, for negative days
  // too (their day number counts down, so the following day is one higher).
  if (secs >= kSecondsPerDay) {
    secs -= kSecondsPerDay;
    day += 1;
  }
  const DateTimeParts p = FromLinearSeconds((day + kOleEpochDay) * kSecondsPerDay + secs);
  if (p.year < 100 || p.year > 9999) return std::nullopt;
  return p;
}

namespace {

// The second at which the zone was last read; reading it costs a file's parse when TZ is unset.
std::atomic<std::time_t> g_zoneSecond{std::numeric_limits<std::time_t>::min()};

}  // namespace

OleDate OleDate::Now() { return LocalOleDate(std::time(nullptr)); }

OleDate LocalOleDate(std::time_t second) {
  // Two threads in a new second may both read the zone: harmless, and rare.
  if (g_zoneSecond.load(std::memory_order_relaxed) != second) {
    tzset();
    g_zoneSecond.store(second, std::memory_order_relaxed);
  }
  std::tm local{};
  if (localtime_r(&second, &local) == nullptr) return OleDate::Invalid();
  // A leap second counts as the last second of its minute.
  return OleDate::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

namespace {

std::optional<DateTimeParts> Shift(const DateTimeParts& in, std::int64_t minutes) {
  // The Windows file-time range, which the platform's conversions go through.
  if (!PartsInRange(in, 1601, 30827)) return std::nullopt;
  const DateTimeParts out = FromLinearSeconds(ToLinearSeconds(in) + minutes * 60);
  if (out.year < 1601 || out.year > 30827) return std::nullopt;
  return out;
}

}  // namespace

std::optional<DateTimeParts> LocalToSystem(const DateTimeParts& local, int biasMinutes) {
  return Shift(local, biasMinutes);
}

std::optional<DateTimeParts> SystemToLocal(const DateTimeParts& system, int biasMinutes) {
  return Shift(system, -std::int64_t(biasMinutes));
}

int TimeZoneBiasAt(std::time_t when) {
  tzset();
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return 0;
  // tm_gmtoff is seconds east of Greenwich; the Windows bias counts the other way, in minutes.
  return int(-local.tm_gmtoff / 60);
}

int CurrentTimeZoneBias() { return TimeZoneBiasAt(std::time(nullptr)); }

}  // namespace vexo
