#pragma once
// A unit reached over V7 by its identifier: a frame of kind 4, subkind 1 carries one lift-unit
// message behind its count byte (the message's length plus 1), and the unit answers it in a frame
// of the same kind from the model. One thread at a time, as the model.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

// The model's answer to the message; `writes` gets "NVWRITE a=<address> v=<value>" for every
// NVRAM byte the message stored.
std::optional<CMesLU> AnswerNotingWrites(UnitModel& unit, const CMesLU& request,
                                         std::vector<std::string>& writes);
// The answer frame's data for the frame's data; none when the frame carries no whole message or
// the unit does not answer.
std::optional<std::vector<std::uint8_t>> UnitPacketAnswer(UnitModel& unit, std::span<const std::uint8_t> data,
                                                          std::vector<std::string>& writes);

}  // namespace vexo::peers
