/*
 * Unpacks a unit's fault record by its length and answers for single fault numbers, three of which
 * come from the extra bytes.
 */
#include "common/link/FaultBits.h"

bool CFaultBits::Parse(std::span<const std::uint8_t> bytes) {
  Clear();
  std::size_t flags = 0;
  if (bytes.size() == 6)
    flags = 4;
  else if (bytes.size() == 10)
    flags = 8;
  else
    return false;
  m_count = static_cast<std::uint32_t>(flags);
  for (std::size_t i = 0; i < flags; ++i) m_flags[i] = bytes[i];
  m_extraCount = 2;
  m_extra[0] = bytes[flags];
  m_extra[1] = bytes[flags + 1];
  return true;
}

bool CFaultBits::Test(int fault) const {
  if (fault < 0 || fault > 47) return false;
  switch (fault) {
    case 40:
      return m_extraCount >= 1 && (m_extra[0] & 0x01) != 0;
    case 41:
      return m_extraCount >= 2 && (m_extra[1] & 0x10) != 0;
    case 42:
      return m_extraCount >= 2 && (m_extra[1] & 0x20) != 0;
    default:
      // Fault 15 is bit 3 of byte 2. After a 6-byte record bytes 4 to 7 are still zero, so their
      // faults read as absent.
      return (m_flags[fault / 6] >> (fault % 6) & 1) != 0;
  }
}
