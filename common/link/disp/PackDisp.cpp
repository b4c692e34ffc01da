/*
 * Builds, checks and enciphers single frames in one fixed buffer. AddMes and AddTrailer grow a
 * frame and only mark its CRC as stale; Encode writes the CRC and makes the datagram. Decode goes
 * the other way: it deciphers into the buffer and lets Check decide whether the frame is valid.
 * Every reading method walks the entries through PeekAt, so they all agree on what counts as a
 * message.
 */
#include "common/link/disp/PackDisp.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "common/link/crypto/Crc16.h"
#include "platform/bytes/ByteReader.h"

namespace {

constexpr std::uint8_t kTypeVoice = CDispMsg::kTypeVoice;
constexpr std::uint8_t kTypeStamp = CDispMsg::kTypeSenderStamp;

std::uint8_t RandomByte() {
  thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint8_t>(engine());
}

}  // namespace

CPackDisp::CPackDisp(const CDispMsg& mes) {
  Clear();
  AddMes(mes);
}

void CPackDisp::Clear() {
  m_frame.fill(0);
  SetLength(4);
  m_frame[3] = 0x10;
  m_cursor = 4;
  m_voice = false;
  m_valid = true;
  m_seq = 0;
  m_trailer = 0;
  WriteCrc();
}

std::pair<std::uint8_t, std::uint8_t> CPackDisp::WireCrc() const {
  if (m_crcStale || std::size_t(Length()) + 2 > kBufferSize) return Crc16(*this);
  return {m_frame[Length()], m_frame[Length() + 1u]};
}

void CPackDisp::SetLength(std::size_t length) {
  m_frame[0] = static_cast<std::uint8_t>(length);
  m_frame[1] = static_cast<std::uint8_t>(length >> 8);
}

void CPackDisp::WriteCrc() {
  const auto [low, high] = Crc16(*this);
  m_frame[Length()] = low;
  m_frame[Length() + 1u] = high;
  m_crcStale = false;
}

std::pair<std::uint8_t, std::uint8_t> CPackDisp::Crc16(const CPackDisp& frame) {
  // Before Check has passed, the length is whatever the datagram claimed, up to 65535, so it is
  // cut to the buffer.
  const std::size_t n = std::min<std::size_t>(frame.Length(), kBufferSize);
  return Crc16(std::span(frame.m_frame.data(), n));
}

std::pair<std::uint8_t, std::uint8_t> CPackDisp::Crc16(std::span<const std::uint8_t> bytes) {
  const std::uint16_t crc = Crc16Xmodem(bytes);
  return {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};
}

void CPackDisp::SetSeq(std::uint8_t seq) {
  m_frame[2] = seq;
  m_seq = seq;
  m_crcStale = true;
}

bool CPackDisp::AddMes(const CDispMsg& mes) { return AddEntry(mes.Bytes().data(), mes.Length()); }

bool CPackDisp::AddMes(std::span<const std::uint8_t> message) {
  return AddEntry(message.data(), message.size());
}

bool CPackDisp::AddEntry(const std::uint8_t* bytes, std::size_t length) {
  const std::uint8_t type = length >= 3 ? bytes[2] : 0;
  const std::size_t l = Length();
  // Without its trailer an empty frame is 4 bytes long; anything beyond that is an entry the voice
  // message would have to share with.
  if (type == kTypeVoice && l - m_trailer > 4) return false;
  // A voice frame takes nothing but the sender stamp: voice must stay alone.
  if (m_voice && type != kTypeStamp) return false;
  if (l + length > kMaxBuilt) return false;

  std::array<std::uint8_t, kMaxTrailer> trailer{};
  const std::size_t t = m_trailer;
  std::memcpy(trailer.data(), m_frame.data() + l - t, t);
  // The new message goes where the trailer stood and the trailer is put back behind it. With L 20,
  // a trailer of 3 and a message of 10, the message starts at 17, L becomes 27 and then 30 again
  // with the trailer.
  std::size_t at = l - t;
  m_trailer = 0;
  // A lone empty entry, which is just its own length 2, is overwritten by the first message.
  if (at == 6 && m_frame[4] == 2 && m_frame[5] == 0) at = 4;

  if (length > 0) std::memcpy(m_frame.data() + at, bytes, length);
  SetLength(at + length);
  if (type != kTypeStamp) m_voice = type == kTypeVoice;
  // This cannot fail: the old L, trailer included, plus the message was already found to be at
  // most 511.
  return AddTrailer(std::span(trailer.data(), t));
}

bool CPackDisp::AddTrailer(std::span<const std::uint8_t> bytes) {
  const std::size_t l = Length();
  if (l + bytes.size() >= kMaxBuilt + 1 || m_trailer + bytes.size() > kMaxTrailer) return false;
  if (!bytes.empty()) std::memcpy(m_frame.data() + l, bytes.data(), bytes.size());
  SetLength(l + bytes.size());
  m_trailer += static_cast<std::uint32_t>(bytes.size());
  // The count shares its byte with 0x10 and has only the low four bits, hence the limit of 15.
  // Three acknowledgements give 0x13.
  m_frame[3] = static_cast<std::uint8_t>(0x10 | m_trailer);
  m_crcStale = true;
  return true;
}

// Writes at and length only on success, so callers can pass in a position and keep it on failure.
// Type 0, type 255 or a broken length ends the walk there: entries behind it are not reached.
bool CPackDisp::PeekAt(std::uint32_t& at, std::uint16_t& length, CDispMsg& out) const {
  out.Clear();
  const long l = Length();
  const long end = l - static_cast<long>(m_trailer);
  long c = at;
  std::uint16_t s = 0;
  for (;;) {
    if (c > end - 3) return false;
    vexo::ByteReader r(std::span(m_frame.data(), std::min<std::size_t>(l, kBufferSize)),
                       static_cast<std::size_t>(c));
    const auto entry = r.PeekU16Le();
    if (!entry || *entry < 2 || !r.Skip(*entry)) return false;
    s = *entry;
    if (s != 2) break;
    c += 2;
  }
  if (!out.CopyFrom(std::span(m_frame.data() + c, s)) || out.Length() < 3 || out.Type() == 0 ||
      out.Type() == 255) {
    out.Clear();
    return false;
  }
  at = static_cast<std::uint32_t>(c);
  length = s;
  return true;
}

bool CPackDisp::NextMes(CDispMsg& out) {
  std::uint32_t at = m_cursor;
  std::uint16_t length = 0;
  if (!PeekAt(at, length, out)) return false;
  m_cursor = at + length;
  return true;
}

bool CPackDisp::HasMessages() const {
  std::uint32_t at = 4;
  std::uint16_t length = 0;
  CDispMsg m;
  return PeekAt(at, length, m);
}

bool CPackDisp::HasType27() const {
  std::uint32_t at = 4;
  std::uint16_t length = 0;
  CDispMsg m;
  while (PeekAt(at, length, m)) {
    if (m.Type() == CDispMsg::kTypeClose) return true;
    at += length;
  }
  return false;
}

std::uint16_t CPackDisp::ResendCheck() const {
  std::array<std::uint8_t, kBufferSize> kept{};
  std::size_t n = 0;
  // The number goes in first, so the same messages under another number give another check value.
  kept[n++] = Seq();
  std::uint32_t at = 4;
  std::uint16_t length = 0;
  CDispMsg m;
  while (PeekAt(at, length, m)) {
    if (m.Type() != kTypeStamp && n + length <= kept.size()) {
      std::memcpy(kept.data() + n, m_frame.data() + at, length);
      n += length;
    }
    at += length;
  }
  return Crc16Xmodem(std::span(kept.data(), n));
}

bool CPackDisp::Check(std::size_t received) {
  // Invalid until every test has passed, so each early return leaves the frame refused.
  m_valid = false;
  m_crcStale = false;  // what lies behind L is what came
  const std::size_t l = Length();
  // The frame and its CRC must have come from the wire: bytes beyond are left from earlier use.
  if (l < kMinReceived || l > kMaxReceived || l + 2 > std::min(received, kBufferSize)) return false;
  const auto [low, high] = Crc16(*this);
  if (m_frame[l] != low || m_frame[l + 1] != high) return false;
  const std::size_t t = m_frame[3] & 0x0F;
  if (t > l - 4) return false;  // a trailer reaching into the header
  m_seq = m_frame[2];
  m_trailer = static_cast<std::uint32_t>(t);
  // Entries, each with its own length in front, fill the frame up to the trailer; a last single
  // byte is left over.
  for (vexo::ByteReader r(std::span(m_frame.data(), l - t), 4); r.Remaining() >= 2;) {
    const auto s = r.PeekU16Le();
    // A length below 2 cannot cover its own length field, and one that runs past the start of the
    // trailer does not belong to the entries.
    if (*s < 2 || !r.Skip(*s)) return false;
  }
  m_valid = true;
  m_cursor = 4;
  std::uint32_t at = 4;
  std::uint16_t length = 0;
  CDispMsg first;
  if (PeekAt(at, length, first)) m_voice = first.Type() == kTypeVoice;
  return true;
}

std::size_t CPackDisp::Encode(std::span<std::uint8_t> out, const IdeaSchedule* schedule) {
  WriteCrc();
  const std::size_t n = std::size_t(Length()) + 2;
  if (!schedule) {
    if (n > kBufferSize || out.size() < n) return 0;
    std::memcpy(out.data(), m_frame.data(), n);
    return n;
  }
  // Rounds up to whole blocks: L 27 with its CRC is 29 bytes, which takes four IDEA blocks of 8
  // bytes, 32 in all.
  const std::size_t blocks = (n + kIdeaBlockSize - 1) / kIdeaBlockSize;
  const std::size_t extra = RandomByte() % 4u;
  if (blocks > kMaxBlocks || out.size() < blocks * kIdeaBlockSize + extra) return 0;
  std::memcpy(out.data(), m_frame.data(), n);
  // Fills the rest of the last block and the tail with random bytes. Only whole blocks are
  // enciphered, so the tail of 0 to 3 bytes goes out as it is.
  for (std::size_t i = n; i < blocks * kIdeaBlockSize + extra; ++i) out[i] = RandomByte();
  IdeaEncrypt(*schedule, out.data(), out.data(), blocks);
  return blocks * kIdeaBlockSize + extra;
}

bool CPackDisp::Decode(std::span<const std::uint8_t> data, const IdeaSchedule* schedule) {
  // A short datagram must not be checked against bytes left from an earlier frame.
  Clear();
  m_valid = false;
  if (schedule) {
    // The division drops the tail: a datagram of 34 bytes is four blocks and two bytes that are
    // ignored.
    const std::size_t blocks = data.size() / kIdeaBlockSize;
    if (blocks < 1 || blocks > kMaxBlocks) return false;
    IdeaDecrypt(*schedule, data.data(), m_frame.data(), blocks);
    return Check(blocks * kIdeaBlockSize);
  }
  if (data.size() < kMinReceived || data.size() > kMaxReceived) return false;
  std::memcpy(m_frame.data(), data.data(), data.size());
  // Check wants L + 2 bytes and L is at least 4, so the shortest plain datagram that can pass has
  // 6 bytes.
  return Check(data.size());
}

bool CPackDisp::Merge(CPackDisp& a, CPackDisp& b) {
  if (a.m_voice || b.m_voice) return false;
  CPackDisp rest;
  CDispMsg m;
  bool any = false, moved = false, full = false;
  b.m_cursor = 4;
  while (b.NextMes(m)) {
    any = true;
    if (!full && a.AddMes(m)) {
      moved = true;
    } else {
      // Once one message does not fit, all later ones stay behind too, even a shorter one that
      // would fit; otherwise it would overtake.
      full = true;
      rest.AddMes(m);  // it fitted in b, so it fits in an empty frame
    }
  }
  // Happens even when the result is false: b's number and trailer are gone after any merge of two
  // frames without voice.
  b = rest;
  return any && moved;
}

void CPackDisp::Copy(const CPackDisp& from) {
  *this = from;
  m_cursor = 4;
}
