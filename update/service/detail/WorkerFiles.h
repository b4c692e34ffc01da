#pragma once
// What the workers share about the client's root and the paths below it.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/text/Format.h"
#include "platform/text/Text.h"
#include "platform/time/OleDate.h"

namespace vexo::renovo::detail {

// The client's root path ("…\" or "…/") as a path.
inline std::filesystem::path RootOf(std::wstring text) {
  for (auto& c : text)
    if (c == L'\\') c = L'/';
  return std::filesystem::path(ToUtf8(text)).lexically_normal();
}

inline std::wstring Text(const std::filesystem::path& path) { return FromUtf8(path.string()); }

inline bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// "%Y.%m.%d %H:%M:%S" of a date; empty when it has no parts.
inline std::wstring DateStamp(const OleDate& date) {
  const auto parts = date.ToParts();
  if (!parts) return {};
  return Format(L"%04d.%02d.%02d %02d:%02d:%02d", parts->year, parts->month, parts->day, parts->hour, parts->minute,
                parts->second);
}

}  // namespace vexo::renovo::detail
