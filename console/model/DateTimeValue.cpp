/*
 * Turns calendar parts or the system clock into a day count with a time fraction, and reads the
 * time back out. FromParts checks the parts, then takes the difference of two DaysFromCivil
 * counts; Now shifts the clock's seconds directly. The readers use Days alone and ignore the
 * status, so a value from Null or a failed FromParts reads as 0.
 */
#include "console/model/DateTimeValue.h"

#include <chrono>
#include <cmath>

namespace vexo {

namespace {

// Days from 1 January 1970 of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1 January 1970 the year is 1969: era 4, doe 135080, and 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

DateTimeValue DateTimeValue::FromParts(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return {0, Status::Invalid};
  if (day > kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0)) return {0, Status::Invalid};
  // 30 December 1899 is day 0; before it the time of day still counts forward in magnitude.
  const auto days = static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // 06:00 on 29 December 1899 is day -1 and a quarter, stored as -1.25, not -0.75.
  return {days >= 0 ? days + time : days - time, Status::Valid};
}

DateTimeValue DateTimeValue::Now() {
  using namespace std::chrono;
  const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  return {seconds / 86400.0 + 25569.0, Status::Valid};  // 1 January 1970 is day 25569
}

int DateTimeValue::SecondsOfDay() const {
  const double magnitude = std::fabs(Days);
  // Rounding can reach a full 86400, as for 23:59:59.6; the remainder below turns that into 0.
  const auto seconds = static_cast<long long>(std::llround((magnitude - std::floor(magnitude)) * 86400.0));
  return static_cast<int>(seconds % 86400);
}

int DateTimeValue::SpanHours() const {
  const auto minutes = static_cast<long long>(std::llround(Days * 1440.0));
  return static_cast<int>(minutes / 60 % 24);
}

}  // namespace vexo
