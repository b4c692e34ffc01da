#pragma once
// The text form of the 16-byte GUIDs of lifts, the structure and group members: the registry
// form without braces and dashes, 32 upper-case hexadecimal digits. The bytes lie as the platform
// keeps a GUID in memory: a 32-bit and two 16-bit fields little-endian, then eight bytes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using GuidBytes = std::array<std::uint8_t, 16>;

std::wstring GuidToText(const GuidBytes& guid);
// Exactly 32 hexadecimal digits (either case) read as the GUID; anything else gives all zeros.
GuidBytes TextToGuid(std::wstring_view text);
