#pragma once
// The live states a lift unit reports to the configurator beside its parameter memory: its own
// network interface (command 4), its directions (command 5, from the records in the memory) and
// its time service (command 8, zone from the memory, the clock now unless set). Knobs set each
// state and cut an answer short. One thread at a time.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vexo::peers {

struct ParamStates {
  // Command 4: the answer's bytes as the unit fills them (type and ports from the memory).
  std::array<std::uint8_t, 6> mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  bool cable = true;
  int ownType = -1;  // -1: the memory's
  int interfaceState = 26;
  std::uint32_t ip = 0xC0A80132, mask = 0xFFFFFF00, gateway = 0xC0A80101, dhcp = 0xC0A801FE, dns = 0x08080808;
  // Command 5: each used record of the memory is a direction with these minutes and address.
  int directionMinutes = 3, directionIpNumber = 1;
  // Command 8: the time (0: the clock's), its source and quality.
  std::optional<std::uint32_t> time;
  int timeSource = 0, timeQuality = 100;
  // The data bytes of each answer behind its command byte; 0: the full answer.
  int ownLength = 41, directionLength = 0, timeLength = 0;
};

// The answer of command 4, 5 or 8 (command byte first); none for others.
std::optional<std::vector<std::uint8_t>> ParamStateAnswer(const ParamStates& states,
                                                          const std::array<std::uint8_t, 2048>& params,
                                                          int command, std::span<const std::uint8_t> data);
// "own-type 2", "own-state 140", "own-length 40", "cable 0", "direction-minutes 0",
// "direction-ip 0", "direction-length 5", "time 0" (or "time now"), "time-source 1",
// "time-quality 200", "time-length 6"; false for anything else.
bool SetParamState(ParamStates& states, const std::string& knob, const std::string& value);
// A unit's network settings and two directions as a fresh unit is delivered with them.
void FreshNetworkParams(std::array<std::uint8_t, 2048>& params);

}  // namespace vexo::peers
