/*
 * Builds one cloud keep-alive frame from the given clock time, moving the count from the Unix
 * epoch to 1900 and appending it once the header is packed.
 */
#include "tools/configurator/TimeFrame.h"

#include <cstdint>

CPackV7 CloudTimeFrame(const CEndpointV7& own, const CEndpointV7& unit,
                       std::chrono::system_clock::time_point now) {
  CPackV7 frame(own, unit);
  frame.m_kind = 3;
  frame.m_subkind = 0;
  frame.PackHeader();
  const auto unix = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The cast keeps the low 32 bits, so the count wraps to 0 in 2036.
  const auto t = static_cast<std::uint32_t>(unix + 2208988800LL);
  const std::uint8_t data[4] = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8),
                                static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 24)};
  frame.AppendData(data);
  return frame;
}
