#pragma once
// Text digests and address texts shared by the links. Pure functions; any thread; none fails.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// MD5 of the text's Windows-1251 ("ANSI") bytes as 32 lower-case hex digits; passwords are
// digested this way by every peer.
std::wstring Md5Hex(std::wstring_view text);
// The zlib/Ethernet CRC-32 of the text's UTF-16 code units, low byte first; 0 for an empty text.
std::uint32_t Crc32OfText(std::wstring_view text);

using IPv4Bytes = std::array<std::uint8_t, 4>;
// "%d.%d.%d.%d" of the bytes in memory order.
std::wstring IPv4ToText(const IPv4Bytes& address);
// Reads up to four decimal numbers separated by dots as "%d.%d.%d.%d" does; each number's low
// byte is kept, and what is missing or unreadable counts as 0.
IPv4Bytes IPv4FromText(std::wstring_view text);
