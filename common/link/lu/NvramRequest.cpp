#include "common/link/lu/NvramRequest.h"

#include "common/link/lu/MesLU.h"

namespace NvramRequest {

namespace {
std::uint8_t Six(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0x3F); }
}  // namespace

Payload ReadWord(std::uint32_t word) { return {Six(word), 0, 0, 0}; }

Payload WriteByte(std::uint32_t address, std::uint8_t value) {
  return {Six(address), Six(((address >> 7) & 0x0F) << 2 | ((address >> 6) & 1) | 0x02),
          Six(((address >> 11) & 3) | 0x08 | (value & 3u) << 4), Six(value >> 2u)};
}

std::optional<Reply> Decode(const CMesLU& answer) {
  Reply reply;
  std::uint32_t older = 0;
  if (!answer.GetAddrVers(reply.address, reply.value, older)) return std::nullopt;
  reply.read = older != 0;
  return reply;
}

Payload ReadAnswer(std::uint32_t word, std::uint16_t value) {
  return {Six(word), Six((word >> 6) & 1 | (value & 0x0Fu) << 2),
          Six(((value >> 4) & 0x0Fu) | ((value >> 8) & 3u) << 4), Six(value >> 10u)};
}

}  // namespace NvramRequest
