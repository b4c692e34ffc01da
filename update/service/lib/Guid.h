#pragma once
// The installation's GUID: 16 bytes as the platform's GUID structure keeps them (the first three
// fields little-endian), which are also the key of the enciphered downloads. Plain values.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::renovo {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  bool IsZero() const;
  friend bool operator==(const Guid&, const Guid&) = default;
};

// 32 upper-case hexadecimal digits in the registry order, without braces or dashes.
std::wstring GuidToHex(const Guid& guid);
// All zero, then the 32 digits (any case) when the text is exactly that; anything else leaves zero.
void HexToGuid(std::wstring_view text, Guid& guid);
// A fresh random GUID (version 4) from the system's random source; false, the GUID unchanged,
// when the source fails.
bool CreateGuid(Guid& guid);

}  // namespace vexo::renovo
