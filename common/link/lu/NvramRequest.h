#pragma once
// The NVRAM word protocol of a lift unit (kind 58, sub-code 15; the unit answers with kind 26):
// a request reads one 16-bit word (0 to 31) or writes one byte at a byte address, in four 6-bit
// values. An answer tells by bit 1 of its second value which of the two it answers. Plain
// functions; any thread. The console's tools and the NVRAM tool speak it alike.
#include <array>
#include <cstdint>
#include <optional>

class CMesLU;

namespace NvramRequest {

inline constexpr std::uint32_t kKind = 58, kSubkind = 15, kAnswerKind = 26;
inline constexpr std::size_t kWords = 32, kBytes = 64;
// The byte that switches the unit's user parameter table on (the high byte of word 8).
inline constexpr std::uint32_t kActiveByte = 17;
inline constexpr std::uint8_t kActive = 0x55;

using Payload = std::array<std::uint8_t, 4>;

Payload ReadWord(std::uint32_t word);
Payload WriteByte(std::uint32_t address, std::uint8_t value);

// What an answer says: the word read (read set, 16-bit value) or the byte written.
struct Reply {
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  bool read = false;
  bool operator==(const Reply&) const = default;
};
// Nothing for an answer shorter than four data values.
std::optional<Reply> Decode(const CMesLU& answer);

// The unit's side: the payload of the answer to a read of `word` holding `value`; a write's
// answer repeats the request.
Payload ReadAnswer(std::uint32_t word, std::uint16_t value);

}  // namespace NvramRequest
