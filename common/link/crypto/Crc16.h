#pragma once
// The CRC-16 both frame kinds carry. Pure function; any thread; never fails.
#include <cstdint>
#include <span>

// CRC-16/XMODEM: polynomial 0x1021, initial 0, most significant bit first, no final XOR.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);
