/*
 * Decodes the payloads of the server's control messages into small structures, reading through a
 * ByteReader whose reads come back empty past the end. That emptiness becomes an absent field or
 * an absent result, so callers need no length checks of their own. ReadCarState is the one with
 * stages: it clips the block, then picks the short or the long decoding by its size.
 */
#include "console/model/ControlMessages.h"

#include <algorithm>

#include "platform/bytes/ByteReader.h"

namespace vexo {

namespace {

constexpr bool Bit(std::uint8_t byte, int bit) { return (byte >> bit) & 1; }

// Car states from a block of 4 to 11 bytes: byte 0 and byte 1 only.
void ShortCarState(CarState& s, std::uint8_t b0, std::uint8_t b1) {
  // Later lines override earlier ones. With b0 = 0x19 and b1 = 0x04, B is 1 and A is 4; with b1 =
  // 0x06, bit 1 has the last word and A is 2.
  s.b = Bit(b1, 2) ? 1 : 4;
  if (Bit(b0, 3)) s.a = Bit(b0, 4) ? 4 : 3;
  if (Bit(b1, 0)) s.a = 1;
  if (Bit(b1, 1)) s.a = 2;
}

// Car states from a block of 12 bytes or more; the reader stands behind byte 1.
void LongCarState(CarState& s, std::uint8_t b1, ByteReader& r) {
  if (!r.Skip(2)) return;
  const auto b4 = r.ReadU8();
  const auto b5 = r.ReadU8();
  const auto b6 = r.ReadU8();
  if (!b4 || !b5 || !b6 || !r.Skip(3)) return;
  const auto b10 = r.ReadU8();
  const auto b11 = r.ReadU8();
  if (!b10 || !b11) return;
  // Six bits of byte 11 above two bits of byte 10, so 0 to 255: 0x05 and 0x20 give 5 * 4 + 2 = 22.
  s.p = (*b11 & 0x3F) * 4 + ((*b10 >> 4) & 0x03);
  s.q = Bit(*b5, 0) ? 1 : 0;
  const std::int32_t f = *b6 & 0x3F;
  if (f != 0 && f <= 32) s.floor = f;
  if (!Bit(b1, 2)) {
    s.b = 4;
  } else {
    const bool bit1 = Bit(*b4, 1), bit2 = Bit(*b4, 2);
    // Both bits set, or neither, gives 1.
    s.b = bit1 && !bit2 ? 2 : bit2 && !bit1 ? 3 : 1;
  }
  s.c = Bit(*b4, 5) ? 3 : Bit(*b4, 4) ? 2 : Bit(*b4, 3) ? 1 : 0;
  s.a = Bit(*b4, 0) ? 3 : 4;
  if (Bit(b1, 0)) s.a = 1;
  if (Bit(b1, 1)) s.a = 2;
}

}  // namespace

std::optional<AlarmState> ReadAlarmState(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  const auto kind = r.ReadU8();
  const auto subState = r.ReadU8();
  if (!kind || !subState) return std::nullopt;
  return AlarmState{*kind, *subState};
}

ConfigurationState ReadConfigurationState(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  ConfigurationState s;
  s.liftCount = r.ReadU16Le();
  if (!s.liftCount) return s;
  if (const auto rights = r.ReadBytes(ConfigurationState::kRightsSize))
    s.rights = rights->first<ConfigurationState::kRightsSize>();
  return s;
}

std::optional<UnitConfig> ReadUnitConfig(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  const auto model = r.ReadU8();
  const auto subCode = r.ReadU8();
  const auto modes = r.ReadU8();
  if (!model || !subCode || !modes) return std::nullopt;
  UnitConfig c;
  c.model = *model;
  c.subCode = *subCode;
  c.voiceMode = *modes & 0x03;
  // Bits 2 to 5 become options 0 to 3: modes 0x16 gives voice mode 2 and sets options 0 and 2.
  for (int i = 0; i < 4; ++i) c.options[i] = Bit(*modes, 2 + i) ? 1 : 0;
  c.version = r.ReadU16Le();
  return c;
}

FloorData ReadFloorData(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  FloorData d;
  d.floorByte = r.ReadU8();
  d.topByte = r.ReadU8();
  d.byte2 = r.ReadU8();
  d.byte3 = r.ReadU8();
  return d;
}

CarState ReadCarState(std::span<const std::uint8_t> payload) {
  ByteReader whole(payload);
  CarState s;
  // The length is clipped first, because asking for 36 bytes of a shorter payload would give
  // nothing at all.
  s.block = whole.ReadBytes(std::min(payload.size(), CarState::kBlockSize)).value_or(s.block);
  ByteReader r(s.block);
  const auto b0 = r.ReadU8();
  if (!b0 || !Bit(*b0, 0)) return s;
  // Set before the size check, so a block of 1 to 3 bytes still reports E = 0.
  s.e = 0;
  const auto b1 = r.ReadU8();
  if (!b1 || s.block.size() < CarState::kShortBlock) return s;
  if (s.block.size() < CarState::kLongBlock)
    ShortCarState(s, *b0, *b1);
  else
    LongCarState(s, *b1, r);
  return s;
}

std::uint32_t ReadUnitCounter(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = r.ReadU8();
    if (!b) break;
    // Widened before the shift, as a byte promoted to int could overflow at 24 bits. The bytes 34
    // 12 alone give 0x1234.
    value |= std::uint32_t{*b} << (8 * i);
  }
  return value;
}

std::optional<std::array<std::uint8_t, 3>> ReadTestResult(std::span<const std::uint8_t> payload) {
  ByteReader r(payload);
  const auto bytes = r.ReadBytes(3);
  if (!bytes) return std::nullopt;
  return std::array<std::uint8_t, 3>{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

}  // namespace vexo
