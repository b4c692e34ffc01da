// The unit's identification (kind 58, sub-code 0): d0 the type, d1 the MECS and RMEM transits in
// bits 2 and 3,
// d2 the capability bits, d3 the variant; the long form adds a zero d4, the variant's high bits
// in d5 and the version as d7.d8 build d9, 22 values in all.
#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

std::vector<std::uint8_t> IdentificationPayload(const UnitModel& unit) {
  const UnitIdentity& id = unit.identity;
  std::vector<std::uint8_t> d(id.longForm ? 22 : 6, 0);
  d[0] = id.type & 63;
  d[1] = static_cast<std::uint8_t>((id.mode & 3) << 2);
  d[1] = static_cast<std::uint8_t>((d[1] & ~0x0C) | (id.mecs ? 0x04 : 0) | (id.rmem ? 0x08 : 0));
  d[2] = id.capabilities & 0x3C;
  d[3] = id.variant & 63;
  if (id.longForm) {
    d[5] = static_cast<std::uint8_t>((id.variant >> 6) & 63);
    d[7] = id.major & 63;
    d[8] = id.minor & 63;
    d[9] = id.build & 63;
    ExtendState(unit, d);
  }
  return d;
}

}  // namespace vexo::peers
