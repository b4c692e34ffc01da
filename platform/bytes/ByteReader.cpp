/*
 * Moves a position over a span only after comparing each request with what remains; ReadU16Le
 * builds on PeekU16Le and Skip on ReadBytes, so each pair shares one check.
 */
#include "platform/bytes/ByteReader.h"

namespace vexo {

std::optional<std::uint8_t> ByteReader::ReadU8() {
  if (Remaining() < 1) return std::nullopt;
  return m_data[m_pos++];
}

std::optional<std::uint16_t> ByteReader::PeekU16Le() const {
  if (Remaining() < 2) return std::nullopt;
  return static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
}

std::optional<std::uint16_t> ByteReader::ReadU16Le() {
  const auto v = PeekU16Le();
  if (v) m_pos += 2;
  return v;
}

std::optional<std::span<const std::uint8_t>> ByteReader::ReadBytes(std::size_t n) {
  // Comparing with the remainder, rather than adding n to the position, means a huge n cannot wrap
  // around.
  if (Remaining() < n) return std::nullopt;
  const auto bytes = m_data.subspan(m_pos, n);
  m_pos += n;
  return bytes;
}

bool ByteReader::Skip(std::size_t n) { return ReadBytes(n).has_value(); }

}  // namespace vexo
