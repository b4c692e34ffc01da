#pragma once
// The payloads of the server's control messages: the input queue's items of kinds 1 to 15, whose
// body's first Param bytes are what the server tells of a lift (its alarm state, the unit's
// configuration, faults, floors, car state, counters, outputs and test result) or of the
// console's configuration. Each reader takes the payload as it came and gives the fields it
// holds; a field that runs past the payload is absent, so a handler changes only what the bytes
// tell and a short or empty payload never reads past its end. Plain functions over bytes they do
// not own; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vexo {

// The kinds the console acts on; 11, 13, 14 and any other kind are ignored.
enum class ControlKind : std::uint32_t {
  AlarmState = 1,     // stored, told to the lift control window, and the alarm list decides
  WindowNotice = 2,   // only told to the lift control window
  Configuration = 3,  // the lift identifier field carries the configuration's checksum
  UnitConfig = 4,
  FaultBits = 5,
  FloorData = 6,
  CarState = 7,
  Counters = 8,
  Outputs = 9,
  TestResult = 10,
  AlarmStored = 12,   // stored and redrawn; the alarm list is not touched
  AlarmRemoved = 15,  // stored, and the lift leaves the alarm list
};

// Kinds 1, 12 and 15: byte 0 the alarm kind, byte 1 the sub-state, each kept as it came (a kind
// past the tables reads their default entries). Absent below 2 bytes.
struct AlarmState {
  std::int32_t kind = 0;
  std::int32_t subState = 0;
};
std::optional<AlarmState> ReadAlarmState(std::span<const std::uint8_t> payload);

// Kind 3: bytes 0-1 (low first) the number of lifts the server gives this console, then the
// 92-byte rights block. Without the count there is no block either; a block cut short is absent,
// so it never counts as a change.
struct ConfigurationState {
  static constexpr std::size_t kRightsSize = 92;
  std::optional<std::uint16_t> liftCount;
  std::optional<std::span<const std::uint8_t, kRightsSize>> rights;  // inside the payload
};
ConfigurationState ReadConfigurationState(std::span<const std::uint8_t> payload);

// Kind 4, and the "Typ" of the server's state text: byte 0 the unit model, byte 1 its sub-code,
// byte 2 the voice mode (bits 0-1) and four option flags (bits 2 to 5), bytes 3-4 (low first)
// the firmware version word. Absent below 3 bytes; the version is absent without bytes 3-4.
struct UnitConfig {
  std::uint8_t model = 0;
  std::uint8_t subCode = 0;
  std::uint8_t voiceMode = 0;
  std::array<std::uint8_t, 4> options{};  // 0 or 1; the fourth is the slot record's
  std::optional<std::uint16_t> version;
};
std::optional<UnitConfig> ReadUnitConfig(std::span<const std::uint8_t> payload);

// Kind 6: byte 0 the floor in bits 1-7, byte 1 the top floor in bits 1-7; bytes 0, 2 and 3 are
// also kept whole for the lift control window. A byte past the payload is absent.
struct FloorData {
  std::optional<std::uint8_t> floorByte;
  std::optional<std::uint8_t> topByte;
  std::optional<std::uint8_t> byte2;
  std::optional<std::uint8_t> byte3;

  // 0 when the byte is absent.
  std::int32_t Floor() const { return floorByte ? *floorByte >> 1 : 0; }
  std::int32_t Top() const { return topByte ? *topByte >> 1 : 0; }
};
FloorData ReadFloorData(std::span<const std::uint8_t> payload);

// Kind 7: the car-state block, of which the lift keeps the first 36 bytes, and the car states
// the console derives from it. Byte 0 bit 0 clear gives E = 1 and nothing else. Set, a block of
// 4 to 11 bytes gives B and maybe A from bytes 0 and 1; one of 12 bytes or more (bytes past 19
// are not read) gives A, B and C from bytes 1 and 4, the car word P from bytes 10 and 11, the
// car flag Q from byte 5 and the floor from byte 6 (bits 0-5; 0 and values above 32 give none).
// A state left absent keeps the lift's value.
struct CarState {
  static constexpr std::size_t kBlockSize = 36;
  static constexpr std::size_t kShortBlock = 4;  // the least that tells more than E
  static constexpr std::size_t kLongBlock = 12;  // the least that tells the floor
  std::span<const std::uint8_t> block;           // inside the payload
  std::int32_t e = 1;
  std::optional<std::int32_t> a, b, c, p, q, floor;
};
CarState ReadCarState(std::span<const std::uint8_t> payload);

// Kind 8: the unit's counter, low byte first, from the first 4 bytes at most: a shorter payload
// fills only the low bytes.
std::uint32_t ReadUnitCounter(std::span<const std::uint8_t> payload);

// Kind 10: the unit's three test bytes; absent below 3 bytes.
std::optional<std::array<std::uint8_t, 3>> ReadTestResult(std::span<const std::uint8_t> payload);

}  // namespace vexo
