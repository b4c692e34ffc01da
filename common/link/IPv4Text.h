#pragma once
// IPv4 addresses as the XML files carry them: dotted decimal texts of the four bytes in memory
// (network) order. Pure; any thread; nothing fails.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using IPv4Bytes = std::array<std::uint8_t, 4>;

// "%d.%d.%d.%d" of the bytes in memory order.
std::wstring IPv4ToText(const IPv4Bytes& address);
// Reads up to four decimal numbers separated by dots as "%d.%d.%d.%d" does; each number's low
// byte is kept, and what is missing or unreadable counts as 0.
IPv4Bytes IPv4FromText(std::wstring_view text);
