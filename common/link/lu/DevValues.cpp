/*
 * Stores words beside validity bits packed 32 to an atomic, and rejects indexes beyond the table.
 */
#include "common/link/lu/DevValues.h"

namespace {
std::uint32_t Bit(std::size_t i) { return std::uint32_t{1} << (i % 32); }
}  // namespace

bool CDevValues::Set(std::size_t i, std::uint16_t value) {
  if (i >= kEntries) return false;
  m_values[i] = value;
  // The bit is set after the value, so a thread that sees it and then reads the word finds it
  // stored. Entry 37 is bit 5 of m_valid[1].
  m_valid[i / 32].fetch_or(Bit(i));
  return true;
}

bool CDevValues::IsValid(std::size_t i) const {
  return i < kEntries && (m_valid[i / 32].load() & Bit(i)) != 0;
}

void CDevValues::Invalidate(std::size_t i) {
  if (i < kEntries) m_valid[i / 32].fetch_and(~Bit(i));
}

bool CDevValues::GetLow(std::size_t i, std::uint8_t& out) const {
  if (i >= kEntries) return false;
  out = static_cast<std::uint8_t>(m_values[i] & 0xFF);
  return IsValid(i);
}

bool CDevValues::GetHigh(std::size_t i, std::uint8_t& out) const {
  if (i >= kEntries) return false;
  out = static_cast<std::uint8_t>(m_values[i] >> 8);
  return IsValid(i);
}

// A count of 0 gives true; one above 64 gives false.
bool CDevValues::AllValid(std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i)
    if (!IsValid(i)) return false;
  return true;
}
