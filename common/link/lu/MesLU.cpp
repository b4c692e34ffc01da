/*
 * Builds and decodes lift-unit messages held as 6-bit characters in one fixed buffer. SetRaw and
 * the builders start from a cleared message, write the bytes, set m_length and then run Parse,
 * which derives the fields from those bytes. Char returns 0 past m_length, so the length has to
 * stand before Parse runs. The Get functions decode further data on demand.
 */
#include "common/link/lu/MesLU.h"

#include <algorithm>

#include "platform/bytes/ByteReader.h"

namespace {

constexpr std::uint8_t kKindRaw = 46;
constexpr std::uint8_t kKindPacked = 58;
constexpr std::uint8_t kSubkindPacked = 18;

// Three bytes into four 6-bit characters, low bits first.
void PackGroup(const std::uint8_t* b, std::uint8_t* c) {
  // Bytes 0x41, 0x02, 0x03 become 1, 9, 48, 0: the top two bits of 0x41 move into the low end of
  // the second character.
  c[0] = b[0] & 63;
  c[1] = static_cast<std::uint8_t>((b[0] >> 6) | ((b[1] & 15) << 2));
  c[2] = static_cast<std::uint8_t>((b[1] >> 4) | ((b[2] & 3) << 4));
  c[3] = static_cast<std::uint8_t>(b[2] >> 2);
}

// Inverse of PackGroup: 1, 9, 48, 0 join to 0x30241 and give 0x41, 0x02, 0x03. The masks keep bits
// 6 and 7 of a character from spilling into its neighbour.
void UnpackGroup(const std::uint8_t* c, std::uint8_t* b) {
  const std::uint32_t v = std::uint32_t(c[0] & 63) | std::uint32_t(c[1] & 63) << 6 |
                          std::uint32_t(c[2] & 63) << 12 | std::uint32_t(c[3] & 63) << 18;
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
  b[2] = static_cast<std::uint8_t>(v >> 16);
}

}  // namespace

void CMesLU::Clear() { *this = CMesLU(); }

bool CMesLU::SetRaw(std::span<const std::uint8_t> bytes) {
  // Wipes m_raw, so the bytes passed in must not be a view of this same message.
  Clear();
  if (bytes.size() > kMaxLen) return false;
  std::copy(bytes.begin(), bytes.end(), m_raw.begin());
  m_length = static_cast<std::uint32_t>(bytes.size());
  Parse();
  return true;
}

void CMesLU::Parse() {
  const std::uint32_t n = m_length;
  const auto b = [this](std::size_t i) -> std::uint32_t { return Char(i); };
  // The controller's six high bits fill one character, its two low bits sit above the slot in the
  // next: 5 and 0x23 decode to controller 22, slot 3.
  m_srcLC = ((b(0) & 63) << 2) | ((b(1) >> 4) & 3);
  m_srcSlot = b(1) & 15;
  m_dstLC = ((b(2) & 63) << 2) | ((b(3) >> 4) & 3);
  m_dstSlot = b(3) & 15;
  m_byte4 = b(4);
  m_addr = m_kind = m_group = m_subkind = m_selector = m_number = 0;
  m_faults = CFaultBits();
  if (n <= 5) return;

  m_kind = b(5);
  switch (m_kind) {
    case 14:
    case 46:
      m_addr = ((b(11) & 63) << 2) | ((b(12) >> 4) & 3);
      m_subkind = b(12) & 15;
      // Address bit 7 serves as the fifth subkind bit: characters 0x21 and 0x12 give 0x85 and 2,
      // which become address 5, subkind 18.
      if (m_addr & 0x80) {
        m_addr &= ~0x80u;
        m_subkind += 16;
      }
      return;
    case 31:
      if (n > 6) m_selector = b(6);
      if (m_selector == 1) {
        // Selector 1 implies n is at least 7, so n - 7 cannot wrap. The sixth character is shifted
        // by 30, so only its two low bits fit.
        const std::uint32_t chars = std::min<std::uint32_t>(n - 7, 6);
        for (std::uint32_t i = 0; i < chars; ++i) m_number |= b(7 + i) << (6 * i);
      }
      return;
    case 29:
    case 30:
    case 61:
    case 62:
      if (n > 6) m_group = b(6);
      if (n > 7) m_addr = b(7);
      if (n > 8) m_subkind = b(8) & 31;
      return;
    default:
      break;
  }

  if (n > 7) {
    m_addr = ((b(6) & 63) << 2) | ((b(7) >> 4) & 3);
    m_subkind = b(7) & 15;
    if ((m_kind == 26 || m_kind == kKindPacked) && (m_addr & 0x80)) {
      m_addr &= ~0x80u;
      m_subkind += 16;
    }
  }
  if (n > 8 && (m_kind == 25 || m_kind == 26)) {
    m_faults.Parse(std::span<const std::uint8_t>(m_raw.data() + 8, n - 8));
    // A unit without information or without link reports no faults of its own.
    if (m_kind == 25 && m_faults.m_extraCount > 1 && (m_faults.m_extra[1] & 0x30)) {
      m_faults.m_count = 0;
      std::fill(std::begin(m_faults.m_flags), std::end(m_faults.m_flags), 0);
    }
  }
}

// The source goes into the bytes first although the target leads the parameters. A controller
// keeps its low 8 bits, a slot its low 4.
void CMesLU::Header(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot) {
  m_raw[0] = static_cast<std::uint8_t>((srcLC >> 2) & 63);
  m_raw[1] = static_cast<std::uint8_t>(((srcLC & 3) << 4) | (srcSlot & 15));
  m_raw[2] = static_cast<std::uint8_t>((dstLC >> 2) & 63);
  m_raw[3] = static_cast<std::uint8_t>(((dstLC & 3) << 4) | (dstSlot & 15));
  m_raw[4] = 0;
}

bool CMesLU::Make(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot,
                  std::uint32_t addr, std::uint32_t kind, std::uint32_t subkind,
                  std::span<const std::uint8_t> data, int extra) {
  Clear();
  const bool withExtra = extra >= 0 && extra <= 255;
  if (8 + data.size() + (withExtra ? 2 : 0) > kMaxLen) return false;
  Header(dstLC, dstSlot, srcLC, srcSlot);
  m_raw[5] = static_cast<std::uint8_t>(kind);
  // A subkind above 15 sets the bit that also holds address bit 7, so for kinds 26 and 58 an
  // address must stay below 128 to read back as given.
  m_raw[6] = static_cast<std::uint8_t>(((addr >> 2) & 63) | (subkind > 15 ? 0x20 : 0));
  m_raw[7] = static_cast<std::uint8_t>(((addr & 3) << 4) | (subkind & 15));
  std::size_t len = 8;
  for (const auto c : data) m_raw[len++] = c;
  if (withExtra) {
    m_raw[len++] = static_cast<std::uint8_t>(extra >> 2);
    m_raw[len++] = static_cast<std::uint8_t>((extra & 3) << 4);
  }
  m_length = static_cast<std::uint32_t>(len);
  Parse();
  return true;
}

bool CMesLU::MakeRaw(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot,
                     std::span<const std::uint8_t> data) {
  Clear();
  if (6 + data.size() > kMaxLen) return false;
  Header(dstLC, dstSlot, srcLC, srcSlot);
  m_raw[5] = kKindRaw;
  std::copy(data.begin(), data.end(), m_raw.begin() + 6);
  m_length = static_cast<std::uint32_t>(6 + data.size());
  Parse();
  return true;
}

bool CMesLU::MakePacked(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC,
                        std::uint32_t srcSlot, std::uint32_t addr, std::uint8_t first,
                        std::span<const std::uint8_t> data) {
  constexpr std::size_t kMaxData = (kMaxLen - 8) / 4 * 3 - 1;  // 13 groups of 3, less the first byte
  if (data.size() > kMaxData) {
    Clear();
    return false;
  }
  if (!Make(dstLC, dstSlot, srcLC, srcSlot, addr, kKindPacked, kSubkindPacked)) return false;
  std::array<std::uint8_t, kMaxData + 3> bytes{};  // room for a zero-padded last group
  bytes[0] = first;
  std::copy(data.begin(), data.end(), bytes.begin() + 1);
  // Rounds up with the first byte counted: 4 data bytes make 5, so 2 groups, 8 characters and a
  // length of 16.
  const std::size_t groups = (data.size() + 1 + 2) / 3;
  for (std::size_t g = 0; g < groups; ++g) PackGroup(&bytes[3 * g], &m_raw[8 + 4 * g]);
  m_length = static_cast<std::uint32_t>(8 + 4 * groups);
  Parse();
  return true;
}

bool CMesLU::GetAddrVers(std::uint32_t& addr, std::uint32_t& version, std::uint32_t& flag) const {
  vexo::ByteReader r(Raw(), 8);
  const auto bytes = r.ReadBytes(4);
  if (!bytes) {
    addr = 0;
    version = 0;
    flag = 1;
    return false;
  }
  const std::uint32_t b8 = (*bytes)[0], b9 = (*bytes)[1], b10 = (*bytes)[2], b11 = (*bytes)[3];
  if (b9 & 2) {
    addr = (b8 & 63) | (b9 & 1) << 6 | ((b9 >> 2) & 3) << 9 | (b10 & 3) << 11;
    version = ((b11 & 63) << 2) | ((b10 >> 4) & 3);
    flag = 0;
  } else {
    addr = (b8 & 63) | (b9 & 1) << 6;
    // 0x1234 arrives as 4 in b9 bits 2-5, 3 in b10 bits 0-3, 2 in b10 bits 4-5 and 4 in b11.
    version = (b11 << 10 | ((b10 >> 4) & 3) << 8 | (b10 & 15) << 4 | ((b9 >> 2) & 15)) & 0xFFFF;
    flag = 1;
  }
  return true;
}

std::size_t CMesLU::GetData40(std::span<std::uint8_t, 40> out) const {
  const std::size_t start = m_kind == 26 ? 12 : 11;
  if (m_length <= start) return 0;
  // A partial last group counts as a whole one: 5 characters make 2 groups and 6 bytes. Bytes of
  // out past the returned count keep their old content.
  const std::size_t groups = (m_length - start + 3) / 4;
  std::size_t count = 0;
  for (std::size_t g = 0; g < groups && count < out.size(); ++g) {
    const std::size_t at = start + 4 * g;
    const std::uint8_t chars[4] = {Char(at), Char(at + 1), Char(at + 2), Char(at + 3)};
    std::uint8_t bytes[3];
    UnpackGroup(chars, bytes);
    for (std::size_t k = 0; k < 3 && count < out.size(); ++k) out[count++] = bytes[k];
  }
  return count;
}

bool CMesLU::GetData34(std::span<std::uint8_t, 34> out) const {
  // Reads characters 8 to 51 whatever the length, so a short message yields zeros and the result
  // is still true.
  for (std::size_t g = 0; g < 11; ++g) {
    const std::size_t at = 8 + 4 * g;
    const std::uint8_t chars[4] = {Char(at), Char(at + 1), Char(at + 2), Char(at + 3)};
    UnpackGroup(chars, &out[3 * g]);
  }
  out[33] = 0;
  return true;
}

bool CMesLU::GetKeys(const CMesLU& mes, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                     std::uint32_t& d) {
  if (mes.Subkind() != 5) return false;
  // Messages of 14 to 17 bytes hold the keys directly and are refused when D1 is 0. From 18 bytes
  // on D0 = 1, D4 = 3, D5 = 4 give a = 7, b = 8.
  if (mes.Length() < 18) {
    if (mes.Length() < 14 || mes.DataAt(1) == 0) return false;
    a = mes.DataAt(0);
    b = mes.DataAt(1);
  } else {
    a = (mes.DataAt(0) & 1u) + 2u * mes.DataAt(4);
    b = 2u * mes.DataAt(5);
  }
  c = mes.DataAt(2);
  d = mes.DataAt(3);
  return true;
}

void CMesLU::GetBlock(CMesBlock& block, const CMesLU& mes) {
  block = CMesBlock{};
  // The length steps down to a size the message can fill: 25 bytes carry 17 data bytes, and the
  // block takes 12.
  if (mes.Kind() == 28)
    block.Length = 8;
  else if (mes.Kind() == 26 && mes.Subkind() == 10)
    block.Length = mes.Length() < 22 ? 4 : mes.Length() < 30 ? 12 : 20;
  for (std::size_t i = 0; i < block.Length; ++i) block.Data[i] = mes.DataAt(i);
}
