// The state panels' protocol: the car's state (kind 58, sub-code 10) in 21, 22 or 30 bytes by the
// formats the unit knows, its position and floor count (sub-code 5), its fault report (kind 57,
// sub-code 1), and the line controller's periodic polls of the first two (kind 46). Between state
// asks the car travels between the lowest and the top floor, stopping with its doors open.
#include <algorithm>

#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

namespace {

// Six bits a byte, lowest first.
void PutBits(std::vector<std::uint8_t>& d, std::size_t at, std::size_t count, std::uint64_t bits) {
  for (std::size_t i = 0; i < count && at + i < d.size(); ++i)
    d[at + i] = static_cast<std::uint8_t>((bits >> (6 * i)) & 63);
}

// A stop with the doors open, then the ride on: a round trip over the floors.
void Step(UnitModel::Car& car) {
  if (car.motion == 0 && car.door == 4) {
    car.motion = car.floor >= car.floors ? 2 : car.floor <= 1 ? 1 : car.motion == 0 ? 1 : car.motion;
    return;
  }
  if (car.motion != 0) {
    car.floor = std::clamp(car.floor + (car.motion == 1 ? 1 : -1), 1, car.floors);
    car.motion = 0;
    car.door = 3;
    return;
  }
  car.door = 4;
}

}  // namespace

std::vector<std::uint8_t> StatePayload(UnitModel& unit) {
  // A round asks three times: the car moves on once a round, before its first answer.
  if (unit.stateAsked > 0 && unit.stateAsked % 3 == 0) Step(unit.car);
  ++unit.stateAsked;
  const UnitModel::Car& c = unit.car;
  std::vector<std::uint8_t> d(static_cast<std::size_t>(std::clamp(unit.stateLength, 12, 43) - 8), 0);
  d[0] = static_cast<std::uint8_t>((c.link ? 1 : 0) | 0x08 | (c.door == 4 ? 0x10 : 0));
  d[1] = static_cast<std::uint8_t>((c.door == 1 ? 1 : 0) | (c.door == 2 ? 2 : 0) | (c.motion != 0 ? 4 : 0));
  if (d.size() >= 14) {
    d[4] = static_cast<std::uint8_t>((c.door == 3 ? 1 : 0) | (c.motion == 1 ? 2 : 0) |
                                     (c.motion == 2 ? 4 : 0) | (c.load > 0 ? 4 << std::min(c.load, 3) : 0));
    d[6] = static_cast<std::uint8_t>(c.floor & 63);
    d[7] = static_cast<std::uint8_t>(c.mode & 15);
  }
  if (d.size() >= 22) {
    PutBits(d, 12, 4, c.calls);
    PutBits(d, 16, 4, c.orders);
    // The last byte stays clear of bit 5, the no-answer mark: only the levels up to 29 are told.
    PutBits(d, 20, 1, c.calls >> 24);
  }
  return d;
}

std::vector<std::uint8_t> PositionPayload(const UnitModel& unit) {
  std::vector<std::uint8_t> d(10, 0);
  d[4] = static_cast<std::uint8_t>(unit.car.floor & 63);
  d[5] = static_cast<std::uint8_t>(unit.car.floors & 63);
  return d;
}

std::vector<std::uint8_t> FaultPayload(const UnitModel& unit) {
  std::vector<std::uint8_t> d(unit.faults.begin(), unit.faults.end());
  for (auto& b : d) b &= 63;
  d.back() &= 0x1F;  // fault 42 cannot be told: it would read as the no-answer mark
  return d;
}

std::optional<CMesLU> PeriodicPoll(UnitModel& unit, const CMesLU& request) {
  const auto raw = request.Raw();
  if (raw.size() < 13 || raw[6] != 2) return std::nullopt;
  const int period = raw[9] & 15;
  const std::uint32_t sub = raw[12] & 15u;
  const std::uint32_t addr = ((raw[11] & 31u) << 2) | (raw[12] >> 4);
  unit.polled[sub] = period;
  if (period == 0 || (sub != 10 && sub != 5)) return std::nullopt;
  const auto payload = sub == 10 ? StatePayload(unit) : PositionPayload(unit);
  CMesLU answer;
  if (!answer.Make(request.SrcLC(), request.SrcSlot(), request.DstLC(), request.DstSlot(), addr, 26, sub,
                   payload))
    return std::nullopt;
  return answer;
}

}  // namespace vexo::peers
