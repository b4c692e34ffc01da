#pragma once
// The NVRAM word protocol of a lift unit (kind 58, sub-code 15; the unit answers with kind 26):
// a request reads one 16-bit word (0 to 31) or writes one byte at a byte address, in four 6-bit
// values. An answer tells by bit 1 of its second value which of the two it answers. Sub-code 0
// asks the unit's state, sub-code 18 reboots it. Plain functions; any thread. The console's tools
// and the NVRAM tool speak it alike. The decoders read only the message's own bytes: a cut or
// marked answer gives nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

class CMesLU;

namespace NvramRequest {

inline constexpr std::uint32_t kKind = 58, kSubkind = 15, kAnswerKind = 26;
inline constexpr std::uint32_t kStateSubkind = 0, kRebootSubkind = 18;
inline constexpr std::size_t kWords = 32, kBytes = 64;
// The byte that switches the unit's user parameter table on (the high byte of word 8).
inline constexpr std::uint32_t kActiveByte = 17;
inline constexpr std::uint8_t kActive = 0x55;

using Payload = std::array<std::uint8_t, 4>;

Payload ReadWord(std::uint32_t word);
Payload WriteByte(std::uint32_t address, std::uint8_t value);
Payload Reboot();

// What an answer says: the word read (read set, 16-bit value) or the byte written.
struct Reply {
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  bool read = false;
  bool operator==(const Reply&) const = default;
};
// Nothing for an answer shorter than four data values.
std::optional<Reply> Decode(const CMesLU& answer);

// A kind-26 answer whose last byte carries bit 5 (0x20) is the unit's "no answer".
bool IsMarked(const CMesLU& answer);
// Data bytes behind the 8-byte header.
std::size_t DataCount(const CMesLU& mes);

// What the NVRAM tool takes from the unit's state answer (kind 26, sub-code 0).
struct StateAnswer {
  std::size_t dataBytes = 0;
  bool nvram = false;                 // D2 bit 3: the unit works with its NVRAM
  std::optional<std::uint32_t> type;  // none: the answer does not tell, the type is kept
  // 22 or more data bytes with D4 = 0: the fields below are filled.
  bool extended = false;
  std::uint32_t chip = 0, major = 0, minor = 0, build = 0, code = 0;
  std::uint32_t day = 0, month = 0, year = 0;
  std::uint32_t codec = 0, codecMajor = 0, codecMinor = 0;
};
// Nothing for another kind or sub-code or a marked answer.
std::optional<StateAnswer> DecodeState(const CMesLU& answer);
// The unit type of a firmware family (read byte 0 / 10 or D7 of a 22-byte state): 0 for none.
std::uint32_t TypeOfFamily(std::uint32_t family);

// An NVRAM answer (kind 26, sub-code 15): a word with, from 10 data bytes on, its two default
// bytes, or the value of a byte written.
struct NvramAnswer {
  bool word = true;
  std::uint32_t number = 0;  // the word number, or the byte address of a byte answer
  std::uint32_t value = 0;
  std::optional<std::array<std::uint8_t, 2>> defaults;
  bool checkBitsClear = true;  // D6 bits 4-5 and D7 bits 2-5 of a word answer with defaults
  bool operator==(const NvramAnswer&) const = default;
};
// Nothing for another kind or sub-code, a marked answer, fewer than 4 data bytes or a word
// number of 32 or more.
std::optional<NvramAnswer> DecodeNvram(const CMesLU& answer);

// The unit's side: the payload of the answer to a read of `word` holding `value`; a write's
// answer repeats the request.
Payload ReadAnswer(std::uint32_t word, std::uint16_t value);
// The same with the word's two default bytes: ten values, the check bits clear.
std::array<std::uint8_t, 10> ReadAnswerWithDefaults(std::uint32_t word, std::uint16_t value,
                                                    std::uint8_t lowDefault, std::uint8_t highDefault);

}  // namespace NvramRequest
