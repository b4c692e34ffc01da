#pragma once
// What the NVRAM tool meets of a simulated unit beyond the console's word protocol: the
// defaults it sends with each word, the extended state answer (controller and codec chips,
// versions, date, the unit type in D22 and D23), the writes it stored, the reboots, and the ways
// it misbehaves. Part of UnitModel; one thread at a time, as the model.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexo::peers {

class UnitModel;

struct NvramUnit {
  std::array<std::uint8_t, 64> defaults{};
  bool withDefaults = true;   // word answers of 10 data bytes, else of 4 and a status byte
  bool badCheckBits = false;  // the check bits of the defaults set
  int wordShift = 0;          // answers word n + shift when asked for word n
  int stateBytes = 25;        // data bytes of the state answer: 22, or 25 with the type in D22-D23
  std::uint8_t unitType = 14;
  std::uint8_t chip = 2, code = 0x1A, codec = 3, codecMajor = 1, codecMinor = 4;
  std::uint8_t day = 17, month = 12;
  std::uint16_t year = 2025;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;  // address, value, as they came
  int reboots = 0;
};

// The defaults of a fresh unit: its NVRAM as made, the timers 10, 0, 0, 0... set to real codes.
NvramUnit FreshNvramUnit(const std::array<std::uint8_t, 64>& nvram);
// D4 on of the state answer when the unit speaks the extended form.
void ExtendState(const UnitModel& unit, std::vector<std::uint8_t>& d);
// "nvram 0" (no NVRAM work), "nvram-defaults 0", "nvram-check 1", "nvram-shift 2",
// "state-bytes 22", "unit-type 16"; false for any other knob.
bool SetNvramKnob(UnitModel& unit, const std::string& knob, int value);

}  // namespace vexo::peers
