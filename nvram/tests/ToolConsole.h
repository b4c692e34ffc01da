#pragma once
// Melvik's console road in-process: the tools' console with its tool port and one simulated unit,
// and the unit-data messages the console hands a tool.
#include <cstdint>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "nvram/NvramImage.h"
#include "tests/peers/unit/ToolPortConsole.h"

namespace vexo::nvram::test {

// Used whole, not derived from: its receiver thread calls it until its own destructor stops it.
using Console = peers::ToolPortConsole;

// What the console's unit holds now.
inline NvramImage UnitNvram(Console& console) {
  NvramImage image;
  console.WithUnit([&](peers::UnitModel& unit) { image = unit.nvram; });
  return image;
}

// A unit-data message (46) from the console for the lift.
inline CDispMsg FromLU(std::uint32_t lift, std::vector<std::uint8_t> bytes) {
  CDispMsg m;
  m.Begin(CDispMsg::kTypeUnitDataFromLU);
  m.PutU32(lift);
  m.PutU8(static_cast<std::uint8_t>(bytes.size()));
  m.PutBytes(bytes);
  return m;
}

}  // namespace vexo::nvram::test
