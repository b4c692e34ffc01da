// The control station's terminal over the MECS transit (kind 58, sub-code 14): a key is its code
// in two six-bit values; a poll has no payload. Both are answered with the terminal's display:
// 33 bytes (two lines of 16 and one more) packed into 44 values and two more, 54 bytes in all.
// The terminal close gets no answer.
#include "tests/peers/unit/UnitModel.h"

#include <cstdio>
#include <string>

namespace vexo::peers {

std::optional<std::vector<std::uint8_t>> MecsPayload(UnitModel& unit, const CMesLU& request) {
  if (!unit.identity.mecs) return std::nullopt;
  if (request.Length() >= 12) {
    if (request.DataAt(0) == 0x2F && request.DataAt(1) == 0x03) {
      unit.transit = UnitModel::Transit::None;
      return std::nullopt;
    }
    unit.transit = UnitModel::Transit::Mecs;
    unit.lastCode = request.DataAt(0) | (request.DataAt(1) << 6);
    unit.lastQualifier = -1;
  }
  char lines[34] = {};
  const int code = unit.lastCode;
  std::snprintf(lines, sizeof lines, "%-16s%-16s", "MECS  FLOOR 3/9",
                code < 0 ? "KEY -"
                         : (std::string("KEY ") + std::to_string(code) + " '" +
                            static_cast<char>(code >= 0x20 && code < 0x7F ? code : '?') + "'")
                               .c_str());
  // A bell at the end of the first line, as some stations put there.
  lines[15] = 0x07;
  std::vector<std::uint8_t> bytes(lines, lines + 33);
  return PackSixBits(bytes, 46);
}

}  // namespace vexo::peers
