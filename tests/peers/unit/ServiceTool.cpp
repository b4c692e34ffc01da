// The service-tool keypad's RMEM transit (kind 58, sub-code 14): a key is 0x2D and the code and
// qualifier in six-bit values behind tag bits 11; the answer is six bytes packed into eight
// values and two more, 18 bytes in all: a display line by its letter, or a chart prompt (bit 7 of
// the letter) with a 32-bit sample. The keep-alive and the session end get no answer.
#include "tests/peers/unit/UnitModel.h"

#include <array>

namespace vexo::peers {

std::optional<std::vector<std::uint8_t>> RmemPayload(UnitModel& unit, const CMesLU& request) {
  if (!unit.identity.rmem) return std::nullopt;
  if (request.Length() < 12) return std::nullopt;  // the keep-alive
  if (request.DataAt(0) == 0x2F) {
    unit.transit = UnitModel::Transit::None;
    return std::nullopt;
  }
  const int code = (request.DataAt(1) >> 2) | ((request.DataAt(2) & 15) << 4);
  const int qualifier = (request.DataAt(2) >> 4) | (request.DataAt(3) << 2);
  unit.transit = UnitModel::Transit::Rmem;
  unit.lastCode = code;
  unit.lastQualifier = qualifier;
  const UnitIdentity& id = unit.identity;
  std::array<std::uint8_t, 6> d{};
  if (code == 255 && qualifier == 240) {
    d = {'V', id.major, id.minor, id.build, 0, 0};
  } else if (code == 7 && qualifier == 240) {
    d = {'W', 42, 0x45, 0, 0, 0};  // 42 %, no error
  } else if (code == 8 && qualifier == 240) {
    d = {'L', 3 << 1, 9 << 1, 1, 0, 0};  // floor 3 of 9, doors shut
  } else if (code == 5 && qualifier == 240) {
    unit.chartSample = unit.chartSample * 1103515245u + 12345u;
    const std::uint32_t s = unit.chartSample;
    d = {0x80 | 'D',
         static_cast<std::uint8_t>(s),
         static_cast<std::uint8_t>(s >> 8),
         static_cast<std::uint8_t>(s >> 16),
         static_cast<std::uint8_t>(s >> 24),
         0};
  } else if (code == 248 && qualifier == 248) {
    d = {'S', 1, 200, 0, 0, 0};
  } else {
    d = {'E', static_cast<std::uint8_t>(code), 0, 0, 0, 0};
  }
  return PackSixBits(d, 10);
}

}  // namespace vexo::peers
