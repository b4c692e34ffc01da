#pragma once
// The statistics page: the unit's last restart codes from the image (1216..1231) and its eight
// traffic counters from the answer to command 7. Plain functions.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tools/configurator/ParamImage.h"

inline constexpr std::uint8_t kCmdStatistics = 7;
inline constexpr std::uint8_t kStatisticsRead = 0, kStatisticsClear = 1;
inline constexpr std::size_t kRestartCodes = 1216, kRestartCodeCount = 16;

// In the page's order: Ethernet data received, sent, voice received, sent; then WiFi's.
using StatisticCounters = std::array<std::uint32_t, 8>;
// Where each counter lies in the answer's data (little-endian).
inline constexpr std::array<std::size_t, 8> kCounterAt = {4, 0, 12, 8, 20, 16, 28, 24};

// " %02X" for each of the sixteen bytes.
std::wstring RestartCodesText(const CParamImage& image);
// Every counter 0, then each whose four bytes the answer carries.
StatisticCounters TakeStatistics(std::span<const std::uint8_t> data);
