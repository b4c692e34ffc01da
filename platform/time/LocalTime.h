#pragma once
// Local wall-clock time as text, in the time zone of the process (TZ). Any thread may call it.
#include <chrono>
#include <string>
#include <string_view>

namespace vexo {

// The time point in local time formatted with a strftime pattern ("%d.%m.%Y %H:%M.%S ").
// An empty text when the time cannot be converted or the result would exceed 255 bytes.
std::string FormatLocalTime(std::chrono::system_clock::time_point when, const char* pattern);

}  // namespace vexo
