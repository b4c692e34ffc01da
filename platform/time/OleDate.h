#pragma once
// OLE automation dates: days since 30 December 1899 as a double, the form the dispatcher protocol,
// the journal and the databases carry times in. The whole part counts days (towards zero), the
// fraction's magnitude is the time of day, so -1.25 is 29 December 1899 06:00 (before the epoch
// the time still runs forward). Valid dates lie between the years 100 and 9999.
// A plain value; any thread may use its own copy. Nothing here throws; a value that cannot be
// converted (out of range, NaN) gives an empty optional or the invalid status.
#include <cstdint>
#include <ctime>
#include <optional>

namespace vexo {

// A broken-down date and time with whole seconds.
struct DateTimeParts {
  int year = 1899;
  int month = 12;  // 1 to 12
  int day = 30;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const DateTimeParts&) const = default;
};

class OleDate {
 public:
  enum class Status { Valid, Invalid, Null };

  constexpr OleDate() = default;  // valid, 30 December 1899 00:00
  constexpr explicit OleDate(double value) : m_value(value) {}

  static OleDate Null() { return OleDate(0.0, Status::Null); }
  static OleDate Invalid() { return OleDate(0.0, Status::Invalid); }
  // The date of the parts; Invalid when a part is out of its range.
  static OleDate FromParts(const DateTimeParts& parts);
  static OleDate FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return FromParts(DateTimeParts{year, month, day, hour, minute, second});
  }
  // The present moment to the second, in local time (the process's TZ), as the platform gives it.
  static OleDate Now();

  double Value() const { return m_value; }
  Status GetStatus() const { return m_status; }
  bool IsValid() const { return m_status == Status::Valid; }
  bool IsNull() const { return m_status == Status::Null; }

  // Rounded to the nearest second; empty unless valid and within the years 100 to 9999.
  std::optional<DateTimeParts> ToParts() const;

  bool operator==(const OleDate&) const = default;

 private:
  constexpr OleDate(double value, Status status) : m_value(value), m_status(status) {}

  double m_value = 0.0;
  Status m_status = Status::Valid;
};

// Seconds since 1 January 0001 of the proleptic Gregorian calendar, and back (no range check
// beyond the calendar's own; FromLinearSeconds works for any year that fits an int).
std::int64_t ToLinearSeconds(const DateTimeParts& parts);
DateTimeParts FromLinearSeconds(std::int64_t seconds);

// The local-to-system and system-to-local conversions for a time zone that has only a bias
// (minutes, system = local + bias, as Windows counts it: east of Greenwich is negative) and no
// daylight rules. Like the platform's file-time based conversions they refuse dates before
// 1601 and after 30827, and parts that are not a real date.
std::optional<DateTimeParts> LocalToSystem(const DateTimeParts& local, int biasMinutes);
std::optional<DateTimeParts> SystemToLocal(const DateTimeParts& system, int biasMinutes);

// The machine zone's bias at the given moment (daylight saving included), in the same sense:
// minutes to add to local time to get UTC. Reads the process's TZ setting.
int TimeZoneBiasAt(std::time_t when);
int CurrentTimeZoneBias();

}  // namespace vexo
