#pragma once
// Local wall-clock time as text, in the time zone of the process (TZ). Any thread may call it.
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/time/OleDate.h"

namespace vexo {

// The time point in local time formatted with a strftime pattern ("%d.%m.%Y %H:%M.%S ").
// An empty text when the time cannot be converted or the result would exceed 255 bytes.
std::string FormatLocalTime(std::chrono::system_clock::time_point when, const char* pattern);

// The second in local time, as OleDate::Now gives the present one. The zone (TZ, or the
// machine's zone file) is read again only when the second differs from the one asked for
// before: at most once a second of a clock that runs.
OleDate LocalOleDate(std::time_t second);

// The time point in local time with its milliseconds, for measuring how long ago a record was
// stamped; LocalOleDate's second plus the part of a day the milliseconds make.
OleDate LocalOleDateExact(std::chrono::system_clock::time_point when);

}  // namespace vexo
