// The backup battery test: the unit reports whether a test runs and its minutes left, the
// battery's voltages as raw counts (0.0632 V per count on type 12, 0.017 V on the others, 0.0642 V
// at the slot), its last result and the time to the next test, in 120-minute units (20 at the
// slot). On the lift line the unit offers the test by bit 2 of its identification's third value
// (the capability it shares with the loudspeaker link's self-check). A running test takes one
// minute per status asked and lowers the voltage by a count each time (six when it is to end
// bad); it ends good or bad as the knob "battery-bad" says. Three roads: the lift line (58/18,
// the command byte 11 with 0 status, 1 start, 2 stop; 63 asks whether the test can run), the
// slot itself (56 poll, 46 with 4 and the command) and V7 service command 23.
#include <algorithm>
#include <array>

#include "tests/peers/unit/UnitModel.h"

namespace vexo::peers {

namespace {

constexpr std::uint8_t kCommand = 11, kV7Command = 23;

// The counts of a charged battery: 12.6 V on type 12, 4.1 V on the others.
std::uint8_t Charged(const UnitModel& unit) { return unit.identity.type == 12 ? 200 : 240; }

void Command(UnitModel& unit, std::uint8_t command) {
  UnitModel::Battery& b = unit.battery;
  if (command == 1 && !b.running) {
    ++b.starts;
    b.running = true;
    b.minutes = b.testMinutes;
    b.present = b.ustart = Charged(unit);
  } else if (command == 2 && b.running) {
    ++b.stops;
    b.running = false;
    b.result = 0;  // a stopped test leaves the battery unknown
    b.ufinish = b.present;
  } else if (command == 0 && b.running) {
    b.present = static_cast<std::uint8_t>(b.present - (b.bad ? 6 : 1));
    if (--b.minutes <= 0) {
      b.running = false;
      b.minutes = 0;
      b.result = b.bad ? 2 : 1;
      b.ufinish = b.present;
      b.present = Charged(unit);
    }
  }
}

// Present, Uzar, Ustart, Ufinish, minutes left, flags (bit 0 running, 1 good, 2 bad), next test.
std::array<std::uint8_t, 7> Block(const UnitModel& unit) {
  const UnitModel::Battery& b = unit.battery;
  const auto flags =
      static_cast<std::uint8_t>((b.running ? 1 : 0) | (b.result == 1 ? 2 : 0) | (b.result == 2 ? 4 : 0));
  return {b.present, b.uzar, b.ustart, b.ufinish, static_cast<std::uint8_t>(b.minutes), flags, b.next};
}

}  // namespace

bool BatterySupported(const UnitModel& unit) {
  return unit.battery.supported && (unit.identity.type == 12 || unit.identity.type == 14);
}

std::optional<std::vector<std::uint8_t>> BatteryPayload(UnitModel& unit, const CMesLU& request) {
  std::array<std::uint8_t, 34> bytes{};
  request.GetData34(bytes);
  if (bytes[0] != kCommand || !BatterySupported(unit)) return std::nullopt;
  Command(unit, bytes[1]);
  const auto block = Block(unit);
  std::array<std::uint8_t, 8> data{kCommand};
  std::copy(block.begin(), block.end(), data.begin() + 1);
  auto payload = PackSixBits(data, 12);
  payload.push_back(0);
  return payload;
}

std::optional<CMesLU> BatterySlotAnswer(UnitModel& unit, const CMesLU& request) {
  const bool poll = request.Kind() == 56;
  if (!poll && !(request.Kind() == 46 && request.Length() == 8 && request.Raw()[6] == 4)) return std::nullopt;
  std::vector<std::uint8_t> data{0, 0, 0, static_cast<std::uint8_t>(unit.battery.supported ? 8 : 0)};
  if (!poll) {
    Command(unit, request.Raw()[7]);
    const auto block = Block(unit);
    // The slot counts its next test in 20-minute units.
    auto slotBlock = block;
    slotBlock[6] = static_cast<std::uint8_t>(block[6] * 6);
    data = {4, 0};
    const auto packed = PackSixBits(slotBlock, 12);
    data.insert(data.end(), packed.begin(), packed.end());
  }
  CMesLU answer;
  if (!answer.MakeRaw(request.SrcLC(), request.SrcSlot(), request.DstLC(), request.DstSlot(), data))
    return std::nullopt;
  std::array<std::uint8_t, CMesLU::kMaxLen> raw{};
  std::copy(answer.Raw().begin(), answer.Raw().end(), raw.begin());
  raw[5] = poll ? 24 : 14;
  answer.SetRaw(std::span(raw.data(), answer.Length()));
  return answer;
}

std::optional<std::vector<std::uint8_t>> BatteryV7Answer(UnitModel& unit,
                                                         std::span<const std::uint8_t> request) {
  if (request.empty() || request[0] != (0x80 | kV7Command) || !BatterySupported(unit)) return std::nullopt;
  Command(unit, request.size() > 1 ? request[1] : 0);
  const auto b = Block(unit);
  // From frame byte 13: the command, the flags (bit 4 running, 3 good, 2 bad), two spare bytes,
  // then present, Ustart, Uzar, Ufinish, minutes left and the next test.
  const auto flags = static_cast<std::uint8_t>(((b[5] & 1) << 4) | ((b[5] & 2) << 2) | (b[5] & 4));
  return std::vector<std::uint8_t>{kV7Command, flags, 0, 0, b[0], b[2], b[1], b[3], b[4], b[6]};
}

bool SetBatteryKnob(UnitModel& unit, const std::string& knob, int value) {
  UnitModel::Battery& b = unit.battery;
  if (knob == "battery")
    b.supported = value != 0;
  else if (knob == "battery-bad")
    b.bad = value != 0;
  else if (knob == "battery-minutes")
    b.testMinutes = std::max(value, 1);
  else
    return false;
  return true;
}

}  // namespace vexo::peers
