// The unit's identification (kind 58, sub-code 0): d0 the type, d1 the MECS and RMEM transits in
// bits 2 and 3,
// d2 the capability bits, d3 the variant; the long form adds a zero d4, the variant's high bits
// in d5 and the version as d7.d8 build d9, 22 values in all.
#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

// Each value is cut to six bits, so a larger variant is split: 200 goes out as 8 in d3 and, in the
// long form only, 3 in d5 (3 * 64 + 8).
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
    // Comes last because it sets the length again, from the unit's stateBytes but never below 22;
    // it fills d6 and values from d10 on and leaves those set above.
    ExtendState(unit, d);
  }
  return d;
}

std::vector<std::uint8_t> V7IdentificationData(const UnitIdentity& id) {
  std::vector<std::uint8_t> d(17, 0);
  d[0] = id.type;
  d[1] = id.variant;
  d[10] = id.layout;
  d[12] = id.major;
  d[13] = id.minor;
  d[14] = id.build;
  d[15] = id.features;
  // Types 12 and 14 get bit 5 whatever features holds.
  if (id.type == 12 || id.type == 14) d[15] |= 0x20;  // the battery test
  d[16] = id.mqtt ? 1 : 0;
  return d;
}

std::array<std::uint8_t, 2048> FreshParams(const UnitIdentity& id, std::uint32_t ident) {
  std::array<std::uint8_t, 2048> p{};
  p.fill(0xFF);
  p[1025] = 0;
  // Three bytes, lowest first: 0x012345 is stored as 45 23 01, and bits 24 and up are dropped.
  p[1026] = static_cast<std::uint8_t>(ident);
  p[1027] = static_cast<std::uint8_t>(ident >> 8);
  p[1028] = static_cast<std::uint8_t>(ident >> 16);
  p[1051] = 0;  // not only static connections
  p[1052] = 0;  // ping allowed
  p[1053] = 3;  // a time zone
  const std::size_t d = id.type == 14 || (id.type == 12 && id.layout == 2) ? 384 : 256;
  const char maker[] = "VEXO", user[] = "lift unit";
  // The zeroed 96 bytes end the two texts, which are copied without their terminators; in the 0xFF
  // filling they would have no end.
  std::fill(p.begin() + static_cast<std::ptrdiff_t>(d), p.begin() + static_cast<std::ptrdiff_t>(d + 96), 0);
  std::copy(maker, maker + 4, p.begin() + static_cast<std::ptrdiff_t>(d));
  std::copy(user, user + 9, p.begin() + static_cast<std::ptrdiff_t>(d + 32));
  FreshNetworkParams(p);
  return p;
}

std::optional<std::vector<std::uint8_t>> ParamServiceAnswer(std::array<std::uint8_t, 2048>& params,
                                                            std::span<const std::uint8_t> request, bool answerWrites,
                                                            std::string* note, const ParamStates* states) {
  if (request.empty() || !(request[0] & 0x80)) return std::nullopt;
  const int command = request[0] & 0x7F;
  const auto d = request.subspan(1);
  if (command == 1 && d.size() >= 4) {
    const std::size_t address = std::size_t(d[0]) | (std::size_t(d[1]) << 8), count = d[2];
    std::vector<std::uint8_t> answer{0x01, d[0], d[1], d[2], d[3]};
    if (d[3] == 0) {
      // A read returns count bytes even past the end of the block: 4 bytes from 2046 are two
      // stored ones and two 0xFF.
      for (std::size_t i = 0; i < count; ++i) answer.push_back(address + i < params.size() ? params[address + i] : 0xFF);
      return answer;
    }
    // A write stops at the count, the block's end or the last byte sent, whichever comes first;
    // the note and the answer still give the count asked for.
    for (std::size_t i = 0; i < count && address + i < params.size() && 4 + i < d.size(); ++i) params[address + i] = d[4 + i];
    if (note) *note = "WRITE a=" + std::to_string(address) + " n=" + std::to_string(count);
    // The bytes are stored by now, so with answerWrites off the write takes effect without an
    // acknowledgement.
    if (!answerWrites) return std::nullopt;
    return answer;
  }
  if (command == 4 || command == 5 || command == 8) return ParamStateAnswer(states ? *states : ParamStates{}, params, command, d);
  if (command == 2 && note) *note = "SAVE";
  return std::nullopt;
}

}  // namespace vexo::peers
