// The NVRAM word protocol (kind 58, sub-code 15): a read answers the word (with its two defaults
// unless told otherwise, NvramUnit.h), a write stores the
// byte and repeats the request; addresses past the 64 bytes are acknowledged and dropped, as a
// unit with a smaller memory does. A request without its four values gets an empty answer.
// Each answer ends in a status value of its own, whose bit 5 is the no-answer mark: a value's top
// bit in the fourth never reads as one.
#include <optional>

#include "common/link/lu/NvramRequest.h"
#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

std::array<std::uint8_t, 64> FreshNvram(const UnitIdentity& id) {
  std::array<std::uint8_t, 64> m{};
  // Word 0: the version's first two numbers as tens and units, the third in the high byte.
  m[0] = static_cast<std::uint8_t>(id.major * 10 + id.minor);
  m[1] = id.build;
  for (std::size_t i = 2; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i * 7 + 3);
  m[10] = 50;  // the loudspeaker-link test's criterion
  m[NvramRequest::kActiveByte] = NvramRequest::kActive;
  return m;
}

std::vector<std::uint8_t> NvramPayload(UnitModel& unit) {
  const CMesLU& request = *unit.request;
  if (request.Length() < 12) return {};
  const std::uint8_t b[4] = {request.DataAt(0), request.DataAt(1), request.DataAt(2), request.DataAt(3)};
  if ((b[1] & 0x02) == 0) {
    const NvramUnit& tool = unit.nvramTool;
    const std::size_t w = static_cast<std::size_t>((b[0] & 31) + tool.wordShift) & 31u;
    const auto value = static_cast<std::uint16_t>(unit.nvram[2 * w] | unit.nvram[2 * w + 1] << 8);
    if (tool.withDefaults) {
      auto answer = NvramRequest::ReadAnswerWithDefaults(static_cast<std::uint32_t>(w), value,
                                                         tool.defaults[2 * w], tool.defaults[2 * w + 1]);
      if (tool.badCheckBits) answer[7] |= 0x04;
      return {answer.begin(), answer.end()};
    }
    const auto answer = NvramRequest::ReadAnswer(static_cast<std::uint32_t>(w), value);
    return {answer[0], answer[1], answer[2], answer[3], 0};
  }
  const std::uint32_t address =
      (b[0] & 63u) | (b[1] & 1u) << 6 | ((b[1] >> 2) & 15u) << 7 | (b[2] & 3u) << 11;
  const auto value = static_cast<std::uint8_t>(((b[2] >> 4) & 3) | (b[3] & 63) << 2);
  if (address < unit.nvram.size()) unit.nvram[address] = value;
  unit.nvramTool.writes.emplace_back(address, value);
  return {b[0], b[1], b[2], b[3], 0};
}

}  // namespace vexo::peers
