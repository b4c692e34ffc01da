/*
 * Formats the restart codes as hex text and decodes the traffic counters, whose order on the page
 * differs from their order in the answer.
 */
#include "tools/configurator/StatisticParams.h"

#include "platform/text/Format.h"

std::wstring RestartCodesText(const CParamImage& image) {
  std::wstring text;
  for (std::size_t i = 0; i < kRestartCodeCount; ++i)
    text += vexo::Format(L" %02X", image.Byte(kRestartCodes + i));
  return text;
}

StatisticCounters TakeStatistics(std::span<const std::uint8_t> data) {
  StatisticCounters c{};
  for (std::size_t i = 0; i < c.size(); ++i) {
    const std::size_t at = kCounterAt[i];
    // A counter the answer cuts short stays 0, and the loop goes on because the offsets in
    // kCounterAt do not ascend.
    if (at + 4 > data.size()) continue;
    c[i] = std::uint32_t(data[at]) | (std::uint32_t(data[at + 1]) << 8) |
           (std::uint32_t(data[at + 2]) << 16) | (std::uint32_t(data[at + 3]) << 24);
  }
  return c;
}
