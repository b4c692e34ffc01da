#pragma once
// The 16-byte GUID of lifts, structures and group members and its text form in the structure
// document: the registry form without braces and dashes, 32 upper-case hexadecimal digits. The
// bytes are laid out as the platform's GUID (first three fields little-endian).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using GuidBytes = std::array<std::uint8_t, 16>;

std::wstring GuidToText(const GuidBytes& guid);
// The registry form an operator reads: "{3C2D1E0F-5A4B-7869-8796-A5B4C3D2E1F0}".
std::wstring GuidToRegistryText(const GuidBytes& guid);
// The same digits as bytes, for a saver that sets them as UTF-8.
std::array<char, 32> GuidToTextUtf8(const GuidBytes& guid);
// Lower-case digits read the same; any other text (the braced registry form included) gives the
// all-zero GUID.
GuidBytes TextToGuid(std::wstring_view text);
// The same of a UTF-8 text: the digits are ASCII and every other character is no digit in either
// form, so the bytes give what their characters give.
GuidBytes TextToGuidUtf8(std::string_view text);
inline void CopyGuid(GuidBytes& destination, const GuidBytes& source) { destination = source; }

namespace vexo {

// A new random GUID (version 4), or none when no random source is available.
std::optional<GuidBytes> CreateGuid();

}  // namespace vexo
