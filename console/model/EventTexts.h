#pragma once
// The texts of the console's own events by code (0 to 46), filled once at start-up. Several are
// formats that their users fill: "%d:%d:%d" a slot's sub-network, line controller and slot,
// "0x%02X" a restart code.
#include <array>
#include <cstdint>
#include <string>

inline constexpr std::size_t kEventTextCount = 47;
using EventTextTable = std::array<std::wstring, kEventTextCount>;

// Code 0 is empty, code 7 "- - -", the others the string table's texts.
void FillEventTexts(EventTextTable& table);
