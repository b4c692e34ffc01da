#pragma once
// The process environment: named values a process inherits and hands to the programs it starts.
// Setting or removing a value while another thread reads one is undefined on this platform:
// programs set values before they start threads, tests between their steps.
#include <optional>
#include <string>

namespace vexo {

// The value, which may be empty; nothing when the name is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);
void SetEnvironmentValue(const std::string& name, const std::string& value);
void RemoveEnvironmentValue(const std::string& name);

// The time zone the process was given (TZ); nothing when unset, when the system's own zone
// applies. Cheap: no file is read.
std::optional<std::string> TimeZoneSetting();
// Sets TZ and has local time follow it at once.
void SetTimeZone(const std::string& zone);

// Whether the terminal's character set is UTF-8, by the locale settings the process was given
// (LC_ALL, then LC_CTYPE, then LANG, the first that is set and not empty).
bool LocaleUsesUtf8();

}  // namespace vexo
