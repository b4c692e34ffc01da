// The inputs check (kind 60, sub-code 2): ten payload bytes of six bits, record bit n being bit
// n % 6 of byte n / 6 (D1 to D32 from bit 8, D33 to D35 bits 5 to 7). Between asks the car
// leaves and reaches its floor: D30 ("car not at a floor") and the door contacts change.
#include "tests/peers/unit/UnitModel.h"

#include <algorithm>

namespace vexo::peers {

namespace {
void SetBit(std::array<std::uint8_t, 10>& bytes, int n, bool on) {
  auto& b = bytes[static_cast<std::size_t>(n / 6)];
  const auto mask = static_cast<std::uint8_t>(1 << (n % 6));
  b = on ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
}
constexpr int kRecordD1 = 8;
int Input(int d) { return kRecordD1 + d - 1; }
}  // namespace

std::array<std::uint8_t, 10> RestingInputs() {
  std::array<std::uint8_t, 10> in{};
  for (const int d : {1, 2, 3, 7, 8, 10, 11, 12, 13, 14, 15, 16, 22, 23, 26}) SetBit(in, Input(d), true);
  return in;
}

std::vector<std::uint8_t> InputsPayload(UnitModel& unit) {
  const bool moving = unit.inputsAsked++ % 2 == 1;
  SetBit(unit.inputs, Input(20), moving);  // the drive's relay
  SetBit(unit.inputs, Input(30), moving);  // the car between floors
  std::vector<std::uint8_t> payload(unit.inputs.begin(), unit.inputs.end());
  payload.resize(static_cast<std::size_t>(std::clamp(unit.knobs.inputsLength, 0, 10)));
  return payload;
}

}  // namespace vexo::peers
