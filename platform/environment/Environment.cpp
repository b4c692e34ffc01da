/*
 * Wraps getenv, setenv and unsetenv in string-typed calls, which the time zone and locale
 * functions then use.
 */
#include "platform/environment/Environment.h"

#include <cstdlib>
#include <ctime>

namespace vexo {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironmentValue(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void RemoveEnvironmentValue(const std::string& name) { ::unsetenv(name.c_str()); }

std::optional<std::string> TimeZoneSetting() { return EnvironmentValue("TZ"); }

void SetTimeZone(const std::string& zone) {
  // The tzset call must come after this change, because localtime_r is not required to reread TZ
  // by itself.
  SetEnvironmentValue("TZ", zone);
  ::tzset();
}

bool LocaleUsesUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const auto value = EnvironmentValue(name);
    if (!value || value->empty()) continue;
    std::string lower;
    for (char c : *value) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // The first non-empty setting decides, so LC_ALL=C gives false even when LANG names UTF-8.
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

}  // namespace vexo
