#pragma once
// Melvik's console road in-process: the tools' console with its tool port and one simulated unit,
// and the unit-data messages the console hands a tool.
#include <cstdint>
#include <vector>

#include "common/link/disp/DispMsg.h"
#include "nvram/NvramImage.h"
#include "tests/peers/unit/ToolPortConsole.h"

namespace vexo::nvram::test {

class Console : public peers::ToolPortConsole {
 public:
  // What the unit holds now.
  NvramImage UnitNvram() {
    NvramImage image;
    WithUnit([&](peers::UnitModel& unit) { image = unit.nvram; });
    return image;
  }
};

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
