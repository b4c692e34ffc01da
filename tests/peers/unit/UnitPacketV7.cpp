/*
 * Checks and strips the count byte of a frame's data, lets the unit model answer the message,
 * reports the NVRAM bytes written meanwhile, and puts a count byte before the answer.
 */
#include "tests/peers/unit/UnitPacketV7.h"

namespace vexo::peers {

std::optional<CMesLU> AnswerNotingWrites(UnitModel& unit, const CMesLU& request,
                                         std::vector<std::string>& writes) {
  // Marks the end of the write log, so that only entries added by this request are reported.
  const std::size_t before = unit.nvramTool.writes.size();
  auto answer = unit.Answer(request);
  for (std::size_t i = before; i < unit.nvramTool.writes.size(); ++i)
    writes.push_back("NVWRITE a=" + std::to_string(unit.nvramTool.writes[i].first) +
                     " v=" + std::to_string(unit.nvramTool.writes[i].second));
  return answer;
}

std::optional<std::vector<std::uint8_t>> UnitPacketAnswer(UnitModel& unit, std::span<const std::uint8_t> data,
                                                          std::vector<std::string>& writes) {
  // The count includes itself: a 7-byte message arrives as 8 bytes, the first of them 8.
  if (data.size() < 2 || data[0] != data.size()) return std::nullopt;
  CMesLU request;
  if (!request.SetRaw(data.subspan(1))) return std::nullopt;
  const auto answer = AnswerNotingWrites(unit, request, writes);
  if (!answer) return std::nullopt;
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(answer->Raw().size() + 1)};
  out.insert(out.end(), answer->Raw().begin(), answer->Raw().end());
  return out;
}

}  // namespace vexo::peers
