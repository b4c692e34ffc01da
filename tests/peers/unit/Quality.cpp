// The loudspeaker-link quality test (kind 58, sub-code 18): the command byte and its data packed
// three bytes to four values. 0x3F asks whether the unit can measure (bit 4 of the answer's third
// value); 8 reads the criterion (NVRAM byte 10) and the measured values, 8 with a 1 measures first.
// A measurement under the criterion costs an attempt; one that meets it gives them all back.
#include <algorithm>
#include <array>

#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

namespace {

constexpr std::uint8_t kCapability = 0x3F, kValues = 8;
constexpr int kAttempts = 3;

}  // namespace

std::optional<std::vector<std::uint8_t>> QualityPayload(UnitModel& unit, const CMesLU& request) {
  std::array<std::uint8_t, 34> bytes{};
  request.GetData34(bytes);
  UnitModel::Quality& q = unit.quality;
  // The same question tells the battery test's availability in bit 1 of the fourth value.
  if (bytes[0] == kCapability)
    return std::vector<std::uint8_t>{kCapability, 0, static_cast<std::uint8_t>(q.supported ? 0x10 : 0),
                                     static_cast<std::uint8_t>(BatterySupported(unit) ? 2 : 0), 0};
  if (bytes[0] != kValues) return std::nullopt;
  const int criterion = unit.nvram[10];
  if (bytes[1] == 1) {
    ++q.measures;
    q.measured = q.channel;
    q.average = q.measures == 1 ? q.channel : (q.average + q.channel) / 2;
    q.attempts = criterion != 0 && q.measured < criterion ? std::max(q.attempts - 1, 0) : kAttempts;
  }
  const std::uint8_t values[5] = {kValues, static_cast<std::uint8_t>(criterion), static_cast<std::uint8_t>(q.measured),
                                  static_cast<std::uint8_t>(q.average), static_cast<std::uint8_t>(q.attempts)};
  auto payload = PackSixBits(values, 8);
  payload.push_back(0);
  return payload;
}

}  // namespace vexo::peers
