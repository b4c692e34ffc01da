/*
 * Packs word reads and byte writes into four 6-bit values and decodes the unit's answers. Decode
 * leaves the bit layout to CMesLU::GetAddrVers; DecodeNvram adds the checks on kind, mark and word
 * number around it. ReadAnswer and ReadAnswerWithDefaults build what DecodeNvram takes apart, so
 * both sides must change together. No state is kept between calls.
 */
#include "common/link/lu/NvramRequest.h"

#include "common/link/lu/MesLU.h"

namespace NvramRequest {

namespace {
std::uint8_t Six(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0x3F); }
}  // namespace

// The zero second value leaves bit 1 clear, which is what tells a read from a write.
Payload ReadWord(std::uint32_t word) { return {Six(word), 0, 0, 0}; }

// Address 17 with value 0x55 gives 17, 2, 24, 21: the value's two low bits go to bits 4-5 of the
// third character, the other six to the fourth.
Payload WriteByte(std::uint32_t address, std::uint8_t value) {
  return {Six(address), Six(((address >> 7) & 0x0F) << 2 | ((address >> 6) & 1) | 0x02),
          Six(((address >> 11) & 3) | 0x08 | (value & 3u) << 4), Six(value >> 2u)};
}

std::optional<Reply> Decode(const CMesLU& answer) {
  Reply reply;
  std::uint32_t older = 0;
  // The layout flag doubles as the read mark: 1 comes with a 16-bit word, 0 with a byte written.
  if (!answer.GetAddrVers(reply.address, reply.value, older)) return std::nullopt;
  reply.read = older != 0;
  return reply;
}

Payload Reboot() { return {2, 0, 0, 0}; }

bool IsMarked(const CMesLU& answer) {
  const auto raw = answer.Raw();
  return !raw.empty() && (raw.back() & 0x20) != 0;
}

std::size_t DataCount(const CMesLU& mes) { return mes.Length() > 8 ? mes.Length() - 8 : 0; }

std::uint32_t TypeOfFamily(std::uint32_t family) {
  switch (family) {
    case 2:
    case 5:
      return 12;
    case 3:
      return 13;
    case 4:
    case 6:
      return 14;
    case 9:
      return 10;
    default:
      return 0;
  }
}

std::optional<StateAnswer> DecodeState(const CMesLU& answer) {
  if (answer.Kind() != kAnswerKind || answer.Subkind() != kStateSubkind || IsMarked(answer))
    return std::nullopt;
  const auto d = [&](std::size_t i) -> std::uint32_t { return answer.DataAt(i) & 0x3Fu; };
  StateAnswer s;
  s.dataBytes = DataCount(answer);
  s.nvram = (d(2) & 0x08) != 0;
  if (s.dataBytes >= 23 && d(4) == 0) {
    s.type = d(23) * 4 + ((d(22) >> 4) & 3);
  } else if (s.dataBytes == 22) {
    // An unknown family leaves the type empty, so 0 is never stored from here.
    if (const auto t = TypeOfFamily(d(7))) s.type = t;
  } else if (d(0) == 11 || d(0) == 12) {
    s.type = 12;
  }
  if (s.dataBytes >= 22 && d(4) == 0) {
    s.extended = true;
    s.chip = d(6);
    s.major = d(7);
    s.minor = d(8);
    s.build = d(9);
    s.code = d(10);
    s.day = d(11);
    s.month = d(12);
    // Low six bits first: 40 and 31 give 40 + 31 * 64 = 2024.
    s.year = d(13) + d(14) * 64;
    s.codec = d(15);
    s.codecMajor = d(16);
    s.codecMinor = d(17);
  }
  return s;
}

std::optional<NvramAnswer> DecodeNvram(const CMesLU& answer) {
  if (answer.Kind() != kAnswerKind || answer.Subkind() != kSubkind || IsMarked(answer)) return std::nullopt;
  const auto reply = Decode(answer);
  if (!reply) return std::nullopt;
  NvramAnswer a;
  a.word = reply->read;
  a.number = reply->address;
  a.value = reply->value;
  // Byte addresses may pass 31, so a write's answer returns before the word limit is applied.
  if (!a.word) return a;
  if (a.number >= kWords) return std::nullopt;
  if (DataCount(answer) >= 10) {
    const std::uint32_t d4 = answer.DataAt(4), d5 = answer.DataAt(5), d6 = answer.DataAt(6),
                        d7 = answer.DataAt(7);
    // D4 = 0x27, D5 = 0x32, D6 = 3 give the defaults 0xA7 and 0x3C.
    a.defaults =
        std::array<std::uint8_t, 2>{static_cast<std::uint8_t>((d4 & 0x3F) | (d5 & 3) << 6),
                                    static_cast<std::uint8_t>(((d5 >> 2) & 0x0F) | (d6 & 0x0F) << 4)};
    a.checkBitsClear = (d6 & 0x30) == 0 && (d7 & 0x3C) == 0;
  }
  return a;
}

std::array<std::uint8_t, 10> ReadAnswerWithDefaults(std::uint32_t word, std::uint16_t value,
                                                    std::uint8_t lowDefault, std::uint8_t highDefault) {
  const Payload w = ReadAnswer(word, value);
  // The three closing zeros bring the count to the ten DecodeNvram needs for defaults and keep
  // IsMarked false.
  return {w[0],
          w[1],
          w[2],
          w[3],
          Six(lowDefault),
          Six(lowDefault >> 6 | (highDefault & 0x0F) << 2),
          Six(highDefault >> 4),
          0,
          0,
          0};
}

// Word 8 with 0x5500 gives 8, 0, 16, 21; bit 1 of the second value stays clear.
Payload ReadAnswer(std::uint32_t word, std::uint16_t value) {
  return {Six(word), Six(((word >> 6) & 1) | (value & 0x0Fu) << 2),
          Six(((value >> 4) & 0x0Fu) | ((value >> 8) & 3u) << 4), Six(value >> 10u)};
}

}  // namespace NvramRequest
