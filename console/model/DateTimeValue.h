#pragma once
// A date and time as the tree keeps it: an OLE automation date (days since 30 December 1899, the
// fraction the time of day) with a validity status. A plain value.
#include <cstdint>

namespace vexo {

struct DateTimeValue {
  enum class Status { Valid, Invalid, Null };

  double Days = 0;
  Status State = Status::Valid;

  static DateTimeValue Null() { return {0, Status::Null}; }
  // Invalid when a part is out of its range (years 100 to 9999).
  static DateTimeValue FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  // A time of day on day 0 (a span of hours and minutes).
  static DateTimeValue TimeOfDay(int hour, int minute) {
    return {(hour * 60 + minute) / 1440.0, Status::Valid};
  }

  // The present moment (UTC: nothing that keeps it depends on the zone).
  static DateTimeValue Now();
  // Seconds since midnight of the time of day, rounded to the second; for a span, of its last day.
  int SecondsOfDay() const;
  // Whole hours of a span, 0 to 23, as the platform's span reports them.
  int SpanHours() const;

  bool IsValid() const { return State == Status::Valid; }
  bool IsNull() const { return State == Status::Null; }
  bool operator==(const DateTimeValue&) const = default;
};

}  // namespace vexo
