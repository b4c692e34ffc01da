/*
 * Holds one packet and keeps its check byte directly behind the m_length bytes. FromBytes copies,
 * seals and decodes; Decode strips the value characters and sets the read position, from which
 * MesAt walks block by block until it returns false. Append reseals after each block, so Wire can
 * be sent at once.
 */
#include "common/link/lu/PackLU.h"

#include <algorithm>

#include "common/link/lu/MesLU.h"
#include "platform/bytes/ByteReader.h"

namespace {

constexpr std::array<std::uint8_t, 256> MakeCrcTable() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    // Bits shifted above bit 7 do no harm, as the test looks at bit 7 alone and the cast drops
    // them: entry 1 ends as 0x143, stored as 0x43.
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80) ? ((c << 1) ^ 0x43) : (c << 1);
    t[i] = static_cast<std::uint8_t>(c);
  }
  return t;
}
constexpr auto kCrcTable = MakeCrcTable();

constexpr std::size_t kMinBlock = 6;
constexpr std::size_t kMaxBlock = 59;

}  // namespace

CPackLU::CPackLU() {
  m_length = 1;
  Seal();
}

std::uint8_t CPackLU::CheckByte(std::span<const std::uint8_t> bytes) {
  std::uint8_t c = 0;
  for (const auto b : bytes) c = kCrcTable[b ^ c];
  return c & 0x7F;
}

void CPackLU::FromBytes(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min(bytes.size(), kMaxLen);
  m_raw.fill(0);
  std::copy_n(bytes.begin(), n, m_raw.begin());
  m_length = static_cast<std::uint32_t>(n);
  // Sealed before Decode, so the check byte also covers the value characters removed there.
  Seal();
  Decode();
}

bool CPackLU::FromChecked(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() - 1 > kMaxLen) return false;
  const auto body = bytes.first(bytes.size() - 1);
  if (CheckByte(body) != bytes.back()) return false;
  FromBytes(body);
  return true;
}

bool CPackLU::Append(std::span<const std::uint8_t> block) {
  if (m_length + block.size() >= kAppendLimit) return false;
  m_raw[m_length++] = static_cast<std::uint8_t>(block.size() + 1);
  for (const auto b : block) m_raw[m_length++] = b;
  Seal();
  return true;
}

void CPackLU::Decode() {
  m_pos = 1;
  m_valueCount = 0;
  m_firstValue = 0;
  m_firstFlag = 0;
  if (m_length > 1 && (m_raw[1] & 0xC0) == 0x80) {
    m_firstFlag = 1;
    m_firstValue = m_raw[1] & 63;
    m_pos = 2;
  }
  std::size_t i = m_pos;
  while (i < m_length) {
    // Block contents are tested too, so their bytes must not have top bits 01. After a removal the
    // next byte has moved to i, hence no increment.
    if ((m_raw[i] & 0xC0) == 0x40) {
      m_values[m_valueCount++] = m_raw[i] & 63;
      // The check byte behind the bytes moves down with them; it is not recomputed.
      std::copy(m_raw.begin() + i + 1, m_raw.begin() + m_length + 1, m_raw.begin() + i);
      m_raw[m_length] = 0;
      --m_length;
    } else {
      ++i;
    }
  }
}

void CPackLU::Copy(const CPackLU& other) {
  *this = other;
  m_pos = 0;
}

bool CPackLU::MesAt(std::size_t& at, CMesLU& mes) const {
  // A block is its count byte (the count includes it) and the message.
  vexo::ByteReader r(std::span(m_raw.data(), m_length), at);
  const auto count = r.ReadU8();
  if (at >= m_length || !count || *count < kMinBlock || *count > kMaxBlock) return false;
  const auto body = r.ReadBytes(*count - 1u);
  if (!body) return false;
  // The count limits leave 5 to 58 bytes, so SetRaw cannot refuse them.
  mes.SetRaw(*body);
  at = r.Position();
  return true;
}
