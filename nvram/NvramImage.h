#pragma once
// A lift unit's 64 NVRAM bytes, as the unit reports them in 32 little-endian words and as a
// "*.046" file holds them, and their text forms for the log. Plain values; any thread.
#include <array>
#include <cstdint>
#include <string>

namespace vexo::nvram {

using NvramImage = std::array<std::uint8_t, 64>;

// A field's byte and mask (one bit, or the low or high nibble).
struct FieldPos {
  std::uint8_t byte = 0;
  std::uint8_t mask = 0;
  bool operator==(const FieldPos&) const = default;
};

// A line feed, then " %02X " per byte, a line feed after every 16th.
std::wstring ImageToText(const NvramImage& image);
// A line feed, then per byte of `image` "*" where it differs from `other` (else a blank), the
// byte as "%02X" and a blank, a line feed after every 16th.
std::wstring ImageDiffText(const NvramImage& image, const NvramImage& other);

}  // namespace vexo::nvram
