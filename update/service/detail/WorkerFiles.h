#pragma once
// What the workers share about the client's root and the paths below it.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/text/Text.h"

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

}  // namespace vexo::renovo::detail
