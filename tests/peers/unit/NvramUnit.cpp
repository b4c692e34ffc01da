// The NVRAM tool's side of a simulated unit: defaults with every word, an extended state answer,
// the reboot. The word and byte requests themselves are Nvram.cpp's.
#include "tests/peers/unit/NvramUnit.h"

#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

NvramUnit FreshNvramUnit(const std::array<std::uint8_t, 64>& nvram) {
  NvramUnit u;
  u.defaults = nvram;
  // The defaults differ from the unit's own values in a few bytes, so that a reset shows.
  u.defaults[3] = static_cast<std::uint8_t>(nvram[3] ^ 0x01);
  u.defaults[44] = static_cast<std::uint8_t>(nvram[44] ^ 0x10);
  u.defaults[56] = 10, u.defaults[57] = 0x21, u.defaults[58] = 0x43, u.defaults[59] = 0x65;
  return u;
}

void ExtendState(const UnitModel& unit, std::vector<std::uint8_t>& d) {
  const NvramUnit& n = unit.nvramTool;
  d.resize(static_cast<std::size_t>(n.stateBytes < 22 ? 22 : n.stateBytes), 0);
  d[6] = n.chip & 63;
  d[10] = n.code & 63;
  d[11] = n.day & 63;
  d[12] = n.month & 63;
  d[13] = static_cast<std::uint8_t>(n.year & 63);
  d[14] = static_cast<std::uint8_t>((n.year >> 6) & 63);
  d[15] = n.codec & 63;
  d[16] = n.codecMajor & 63;
  d[17] = n.codecMinor & 63;
  if (d.size() >= 24) {
    d[22] = static_cast<std::uint8_t>((n.unitType & 3) << 4);
    d[23] = static_cast<std::uint8_t>((n.unitType >> 2) & 63);
  }
}

std::optional<std::vector<std::uint8_t>> RebootPayload(UnitModel& unit, const CMesLU& request) {
  if (request.Length() >= 12 && request.DataAt(0) == 2 && request.DataAt(1) == 0 && request.DataAt(2) == 0 &&
      request.DataAt(3) == 0) {
    ++unit.nvramTool.reboots;
    return std::nullopt;
  }
  if (request.DataAt(0) == 11) return BatteryPayload(unit, request);
  return QualityPayload(unit, request);
}

bool SetNvramKnob(UnitModel& unit, const std::string& knob, int value) {
  NvramUnit& n = unit.nvramTool;
  if (knob == "nvram") {
    unit.identity.capabilities = static_cast<std::uint8_t>(value ? unit.identity.capabilities | 0x08
                                                                 : unit.identity.capabilities & ~0x08);
  } else if (knob == "nvram-defaults") {
    n.withDefaults = value != 0;
  } else if (knob == "nvram-check") {
    n.badCheckBits = value != 0;
  } else if (knob == "nvram-shift") {
    n.wordShift = value;
  } else if (knob == "state-bytes") {
    n.stateBytes = value;
  } else if (knob == "unit-type") {
    n.unitType = static_cast<std::uint8_t>(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace vexo::peers
