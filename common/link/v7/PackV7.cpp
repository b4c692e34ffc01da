/*
 * Builds and reads V7 frames and converts them to and from two wire forms, scrambled and
 * block-enciphered. The decoded fields and the bytes in m_frame are two views of one header:
 * PackHeader copies fields to bytes, UnpackHeader bytes to fields, and nothing else keeps them in
 * step for a field changed by hand. Sending packs the header, adds data, then lets Scramble or
 * Encipher write the CRC behind m_len. Receiving removes the wire form, sets m_len, unpacks the
 * header and only then runs Check, which relies on the unpacked kind.
 */
#include "common/link/v7/PackV7.h"

#include <algorithm>
#include <random>

#include "common/link/crypto/Crc16.h"
#include "common/link/crypto/SystemKeys.h"
#include "common/link/lu/MesLU.h"
#include "platform/bytes/ByteReader.h"

namespace {

// The scrambler's own constants; both ends of a link must use the same. The table is a fixed
// permutation of the 256 byte values, so the check chain loses nothing.
constexpr std::array<std::uint8_t, 256> MakeScrambleTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  std::uint32_t s = 0x2F6B1D37u;
  // A shuffle by swaps: j falls in 0 to i, so values only change places and each still occurs
  // once. The generator relies on unsigned wrap-around.
  for (int i = 255; i > 0; --i) {
    s = s * 1103515245u + 12345u;
    const int j = static_cast<int>((s >> 16) % static_cast<std::uint32_t>(i + 1));
    const std::uint8_t v = t[i];
    t[i] = t[j];
    t[j] = v;
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kTable = MakeScrambleTable();
constexpr std::uint8_t kBackStart = 0xA5;
constexpr unsigned kBackPosition = 7;

// Folds both halves of r into a key index from 0 to 15: 0x3A ^ 0x03 = 0x39, which gives 9.
unsigned FirstPosition(std::uint8_t r) { return (r ^ (r >> 4)) & 15u; }
// Depends on the scrambled byte, which the receiver also has, so both ends walk the key in the
// same order.
unsigned NextPosition(std::uint8_t o) { return kTable[o] & 15u; }

std::uint8_t RandomByte() {
  // One engine per thread, so link threads draw bytes without a lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint8_t>(engine());
}

// Four bytes: m_sub, then the low 24 bits of m_ident, lowest first. 0x012345 is stored as 45 23
// 01; higher bits are lost, so GetEndpoint yields at most 0xFFFFFF.
void PutEndpoint(std::uint8_t* at, const CEndpointV7& e) {
  at[0] = static_cast<std::uint8_t>(e.m_sub);
  at[1] = static_cast<std::uint8_t>(e.m_ident);
  at[2] = static_cast<std::uint8_t>(e.m_ident >> 8);
  at[3] = static_cast<std::uint8_t>(e.m_ident >> 16);
}

CEndpointV7 GetEndpoint(const std::uint8_t* at) {
  CEndpointV7 e;
  e.m_sub = at[0];
  e.m_ident = at[1] | (at[2] << 8) | (at[3] << 16);
  return e;
}

bool IsCommandSubkind(int subkind) { return subkind == 3 || subkind == 4 || subkind == 7 || subkind == 10; }

}  // namespace

CPackV7::CPackV7(const CEndpointV7& source, const CEndpointV7& target) {
  Clear();
  m_kind = 4;
  m_subkind = 0;
  m_source = source;
  m_target = target;
  PackHeader();
}

void CPackV7::Clear() {
  m_frame.fill(0);
  m_len = 0;
  m_kind = 0;
  m_subkind = 0;
  m_command = -1;
  m_commandFlag = 1;
  m_seq = 0;
  m_ack = 0;
  m_source = {};
  m_target = {};
  m_byte11 = 0;
  m_keepPending = 0;
}

// Leaves m_len alone, so data already appended survives; PackHeader would cut the frame back to
// its header.
void CPackV7::SetEnds(const CEndpointV7& source, const CEndpointV7& target) {
  m_source = source;
  m_target = target;
  PutEndpoint(&m_frame[3], m_source);
  PutEndpoint(&m_frame[7], m_target);
}

void CPackV7::PackHeader() {
  m_frame[0] = static_cast<std::uint8_t>(m_kind);
  m_frame[1] = static_cast<std::uint8_t>(m_seq);
  m_frame[2] = static_cast<std::uint8_t>(m_ack);
  PutEndpoint(&m_frame[3], m_source);
  PutEndpoint(&m_frame[7], m_target);
  m_frame[11] = static_cast<std::uint8_t>(m_byte11);
  m_frame[12] = static_cast<std::uint8_t>(m_subkind & 0x7F);
  // Drops any data from the frame, so the header must be packed before data is appended.
  m_len = static_cast<std::int32_t>(kHeaderSizeV7);
}

CPackV7 CPackV7::FromMesLU(const CMesLU& mes, const CEndpointV7& source, const CEndpointV7& target) {
  CPackV7 f(source, target);
  f.m_subkind = 1;
  f.PackHeader();
  const auto raw = mes.Raw();  // at most 63 bytes: always fits
  // The count byte includes itself: 5 message bytes give a count of 6 and L = 13 + 1 + 5 = 19.
  const std::uint8_t count = static_cast<std::uint8_t>(raw.size() + 1);
  f.AppendData(std::span(&count, 1));
  f.AppendData(raw);
  return f;
}

bool CPackV7::AppendData(std::span<const std::uint8_t> data) {
  // The header test comes first because the sum is unsigned, where a negative m_len would wrap. A
  // bare header takes up to 1,009 bytes: 13 + 1,009 + 2 = 1,024.
  if (m_len < static_cast<std::int32_t>(kHeaderSizeV7) || m_len + data.size() + 2 > kFrameSizeV7)
    return false;
  std::copy(data.begin(), data.end(), m_frame.begin() + m_len);
  m_len += static_cast<std::int32_t>(data.size());
  return true;
}

bool CPackV7::SetKind7Data(std::span<const std::uint8_t> data) {
  if (data.size() + 14 >= kFrameSizeV7) return false;
  m_kind = 7;
  m_subkind = 1;
  PackHeader();
  std::copy(data.begin(), data.end(), m_frame.begin() + kHeaderSizeV7);
  // PackHeader has just set L to 13, so the data length is added after it.
  m_len = static_cast<std::int32_t>(kHeaderSizeV7 + data.size());
  return true;
}

void CPackV7::UnpackHeader() {
  if (m_len < static_cast<std::int32_t>(kHeaderSizeV7)) return;
  m_kind = m_frame[0];
  m_seq = m_frame[1];
  m_ack = m_frame[2];
  m_source = GetEndpoint(&m_frame[3]);
  m_target = GetEndpoint(&m_frame[7]);
  m_byte11 = m_frame[11];
  m_subkind = m_frame[12] & 0x7F;
  // A command frame without its data byte carries no command: byte 13 is then the CRC.
  if (m_kind == 4 && IsCommandSubkind(m_subkind) && m_len > static_cast<std::int32_t>(kHeaderSizeV7)) {
    m_command = m_frame[13] & 0x7F;
    m_commandFlag = m_frame[13] >> 7;
  } else {
    m_command = -1;
    m_commandFlag = 1;
  }
}

bool CPackV7::LengthFits() const {
  return m_len >= static_cast<std::int32_t>(kHeaderSizeV7) &&
         m_len + 2 <= static_cast<std::int32_t>(kFrameSizeV7);
}

// Low byte first, and m_len does not grow, so a repeated send computes the CRC over the same
// bytes. The caller must have checked LengthFits.
void CPackV7::WriteCrc() {
  const std::uint16_t crc = Crc16Xmodem(std::span(m_frame).first(static_cast<std::size_t>(m_len)));
  m_frame[m_len] = static_cast<std::uint8_t>(crc);
  m_frame[m_len + 1] = static_cast<std::uint8_t>(crc >> 8);
}

// Works on a copy with byte 2 zeroed, so sends that differ only in their acknowledgement, say 5
// and 9, give the same value, while a different m_seq still counts.
std::uint16_t CPackV7::ResendCheck() const {
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(m_len, 0)), m_frame.size());
  std::array<std::uint8_t, kFrameSizeV7> kept{};
  std::copy_n(m_frame.begin(), n, kept.begin());
  if (n > 2) kept[2] = 0;
  return Crc16Xmodem(std::span(kept.data(), n));
}

bool CPackV7::Check() const {
  if (!LengthFits()) return false;
  const std::uint16_t crc = Crc16Xmodem(std::span(m_frame).first(static_cast<std::size_t>(m_len)));
  if (m_frame[m_len] != static_cast<std::uint8_t>(crc) ||
      m_frame[m_len + 1] != static_cast<std::uint8_t>(crc >> 8))
    return false;
  return m_kind == 3 || m_kind == 4 || m_kind == 7 || m_kind == 8;
}

std::size_t CPackV7::Scramble(std::span<std::uint8_t> out, const CLinkKey& key) {
  return Scramble(out, key, RandomByte());
}

std::size_t CPackV7::Scramble(std::span<std::uint8_t> out, const CLinkKey& key, std::uint8_t r) {
  if (!LengthFits() || out.size() < static_cast<std::size_t>(m_len) + 3) return 0;
  WriteCrc();
  const auto& k = key.m_key;
  // Frame and CRC are scrambled together; the check byte is added behind them, so L = 13 gives 16
  // bytes.
  std::size_t n = static_cast<std::size_t>(m_len) + 2;
  std::uint8_t x = r;
  unsigned p = FirstPosition(r);
  // Each byte is chained to those before it through x, and r seeds both the chain and the first
  // key position.
  for (std::size_t i = 0; i < n; ++i) {
    x ^= m_frame[i];
    out[i] = static_cast<std::uint8_t>(x ^ k[p]);
    p = NextPosition(out[i]);
  }
  std::uint8_t c = 0;
  for (std::size_t i = 0; i < n; ++i) c = kTable[out[i] ^ c];
  // Carries r to the receiver, who computes the same c from the scrambled bytes and gets r by XOR.
  out[n++] = static_cast<std::uint8_t>(c ^ r);
  std::uint8_t y = kBackStart;
  unsigned q = kBackPosition;
  // The second pass runs from the check byte to the front, so r affects every byte. It starts from
  // constants, which lets the receiver undo it before knowing r.
  for (std::size_t i = n; i-- > 0;) {
    y ^= out[i];
    out[i] = static_cast<std::uint8_t>(y ^ kTable[k[q]]);
    q = (q + 1) & 15u;
  }
  return n;
}

bool CPackV7::Descramble(std::span<const std::uint8_t> in, const CLinkKey& key) {
  Clear();
  const std::size_t n = in.size();
  if (n < kMinScrambledV7 || n > kMaxScrambledV7) return false;
  const auto& k = key.m_key;
  std::array<std::uint8_t, kMaxScrambledV7> buf{};
  std::copy(in.begin(), in.end(), buf.begin());
  std::uint8_t y = kBackStart;
  unsigned q = kBackPosition;
  // Undoes the passes in reverse order: the backward one first, since the check byte that yields r
  // is covered by it. The chain continues with yi, not with the restored byte.
  for (std::size_t i = n; i-- > 0;) {
    const std::uint8_t yi = static_cast<std::uint8_t>(buf[i] ^ kTable[k[q]]);
    buf[i] = static_cast<std::uint8_t>(yi ^ y);
    y = yi;
    q = (q + 1) & 15u;
  }
  std::uint8_t c = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) c = kTable[buf[i] ^ c];
  const std::uint8_t r = static_cast<std::uint8_t>(buf[n - 1] ^ c);
  std::uint8_t x = r;
  unsigned p = FirstPosition(r);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Kept because buf[i] is overwritten before the next key position is taken from the scrambled
    // value.
    const std::uint8_t o = buf[i];
    const std::uint8_t xi = static_cast<std::uint8_t>(o ^ k[p]);
    buf[i] = static_cast<std::uint8_t>(xi ^ x);
    x = xi;
    p = NextPosition(o);
  }
  std::copy_n(buf.begin(), n - 1, m_frame.begin());
  // Takes off the CRC and the check byte: 16 bytes received give L = 13.
  m_len = static_cast<std::int32_t>(n - 3);
  UnpackHeader();
  if (Check()) return true;
  Clear();
  return false;
}

std::size_t CPackV7::Encipher(std::span<std::uint8_t> out, const CLinkKey& key) {
  return Encipher(out, key, LinkCipher());
}

std::size_t CPackV7::Encipher(std::span<std::uint8_t> out, const CLinkKey& key, const IdeaSchedule& cipher) {
  if (!LengthFits()) return 0;
  WriteCrc();
  const std::size_t m = static_cast<std::size_t>(m_len) + 2;
  // 18 is the two length bytes plus the 16-byte key, and 7 rounds up: m = 15 needs 33 bytes, hence
  // 5 blocks. The 128-block limit allows m up to 1,006, so L above 1,004 is refused here though
  // Scramble would take it.
  const std::size_t blocks = (m + 18 + 7) / 8;
  if (blocks > kMaxBlocksV7) return 0;
  // The random tail never pushes a frame of 128 blocks past 1,024 bytes: the receiver ignores
  // it, so cutting it keeps such a frame sendable every time.
  const std::size_t extra = std::min<std::size_t>(RandomByte() & 3u, kFrameSizeV7 - 8 * blocks);
  const std::size_t total = 8 * blocks + extra;
  if (total > out.size()) return 0;
  // Makes the padding behind the key zero instead of whatever out held before.
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(8 * blocks), 0);
  out[0] = static_cast<std::uint8_t>(m);
  out[1] = static_cast<std::uint8_t>(m >> 8);
  std::copy_n(m_frame.begin(), m, out.begin() + 2);
  std::copy(key.m_key.begin(), key.m_key.end(), out.begin() + 2 + static_cast<std::ptrdiff_t>(m));
  IdeaEncrypt(cipher, out.data(), out.data(), blocks);
  for (std::size_t i = 8 * blocks; i < total; ++i) out[i] = RandomByte();
  return total;
}

std::optional<CLinkKey> CPackV7::Decipher(std::span<const std::uint8_t> in) {
  return Decipher(in, LinkCipher());
}

std::optional<CLinkKey> CPackV7::Decipher(std::span<const std::uint8_t> in, const IdeaSchedule& cipher) {
  Clear();
  // The division drops the random tail: 43 bytes are 5 blocks and 3 ignored bytes.
  const std::size_t blocks = in.size() / 8;
  if (blocks < kMinBlocksV7 || blocks > kMaxBlocksV7) return std::nullopt;
  std::array<std::uint8_t, 8 * kMaxBlocksV7> buf{};
  IdeaDecrypt(cipher, in.data(), buf.data(), blocks);
  // The inner length must leave room for the frame's header and CRC and, behind the frame, the
  // sender's key, all within the blocks deciphered.
  vexo::ByteReader r(std::span(buf.data(), 8 * blocks));
  const auto m = r.ReadU16Le();
  if (!m || *m < kMinFrameV7) return std::nullopt;
  const auto frame = r.ReadBytes(*m);
  const auto senderKey = r.ReadBytes(16);
  if (!frame || !senderKey) return std::nullopt;
  std::copy(frame->begin(), frame->end(), m_frame.begin());
  // The inner length counts the CRC, m_len does not.
  m_len = static_cast<std::int32_t>(*m - 2);
  UnpackHeader();
  if (!Check()) {
    Clear();
    return std::nullopt;
  }
  CLinkKey key;
  std::copy(senderKey->begin(), senderKey->end(), key.m_key.begin());
  return key;
}

bool CPackV7::SetServiceData(std::uint8_t command, std::span<const std::uint8_t> data, std::int32_t subkind) {
  // One byte less than AppendData allows on a bare header, as byte 13 holds the command: 14 +
  // 1,008 + 2 = 1,024.
  if (data.size() >= kMaxKind7Data) return false;
  m_kind = 4;
  m_subkind = subkind;
  m_command = command & 0x7F;
  m_commandFlag = 1;
  PackHeader();
  m_frame[kHeaderSizeV7] = static_cast<std::uint8_t>(0x80 | m_command);
  std::copy(data.begin(), data.end(), m_frame.begin() + kHeaderSizeV7 + 1);
  m_len = static_cast<std::int32_t>(kHeaderSizeV7 + 1 + data.size());
  return true;
}
