#pragma once
// One frame of the dispatcher link, the unit that travels as one UDP datagram: a header (16-bit
// length L without the CRC, sequence number, 0x10 | trailer count), whole dispatcher messages one
// after another, a trailer of acknowledged sequence numbers and a CRC-16/XMODEM behind L. On the
// wire it is enciphered block by block under the link key.
//
// A frame is a value owned by one thread at a time. Building refuses what does not fit and leaves
// the frame unchanged; receiving (Decode, Check) never reads past the bytes actually received:
// a frame whose length, CRC or entries do not hold is left invalid. Nothing here throws or logs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "common/link/crypto/Idea.h"
#include "common/link/disp/DispMsg.h"

class CPackDisp {
 public:
  static constexpr std::size_t kBufferSize = 524;  // frame and enciphering pad
  static constexpr std::size_t kMaxBuilt = 511;    // L of a frame built here
  static constexpr std::size_t kMinReceived = 4;   // L of a received frame
  static constexpr std::size_t kMaxReceived = 514;
  static constexpr std::size_t kMaxTrailer = 15;
  static constexpr std::size_t kMaxBlocks = 65;
  // The longest datagram Encode writes: 65 blocks and three tail bytes.
  static constexpr std::size_t kMaxDatagram = kMaxBlocks * kIdeaBlockSize + 3;

  CPackDisp() { Clear(); }
  // An empty frame holding the message; a voice message makes a voice frame.
  explicit CPackDisp(const CDispMsg& mes);

  void Clear();
  // False, frame unchanged, when the message does not fit under 512 bytes, or when a voice
  // message would share the frame with others.
  bool AddMes(const CDispMsg& mes);
  // The same for a message's bytes, its length in front, as a queue holds them.
  bool AddMes(std::span<const std::uint8_t> message);
  // False, frame unchanged, when L would reach 512 or the trailer would exceed 15 bytes.
  bool AddTrailer(std::span<const std::uint8_t> bytes);
  // The message at the cursor (empty entries skipped); false, cursor kept, when none can be read.
  bool NextMes(CDispMsg& out);
  // Validates a received frame: sets the valid flag, sequence number, trailer count and voice
  // flag; the cursor goes back to the first entry. `received` is how many bytes of the buffer
  // came from the wire: the frame and its CRC must lie within them.
  bool Check(std::size_t received = kBufferSize);

  // CRC-16/XMODEM of bytes 0 to L - 1 as (low byte, high byte).
  static std::pair<std::uint8_t, std::uint8_t> Crc16(const CPackDisp& frame);
  // The CRC the frame carries on the wire: the bytes behind L when they are current (a received
  // frame, or one just encoded), else computed. Building a frame leaves those bytes behind, so
  // that a frame of many messages is checked once, when it is encoded.
  std::pair<std::uint8_t, std::uint8_t> WireCrc() const;
  static std::pair<std::uint8_t, std::uint8_t> Crc16(std::span<const std::uint8_t> bytes);

  // Writes the CRC and makes the datagram in out: enciphered with a schedule (padded to whole
  // blocks, then 0 to 3 random bytes), plain without. Returns the byte count; 0 when more than 65
  // blocks would be needed or out is too small.
  std::size_t Encode(std::span<std::uint8_t> out, const IdeaSchedule* schedule);
  // Replaces the frame by the one in the datagram and checks it; false (frame invalid) when the
  // block count (1 to 65), the plain length (4 to 514) or the check fails.
  bool Decode(std::span<const std::uint8_t> data, const IdeaSchedule* schedule);

  // Moves b's messages into a, in order, as far as they fit; the rest stays in b, which then has
  // sequence number 0 and no trailer. False (both unchanged) for a voice frame; false when b had
  // nothing or nothing fitted.
  static bool Merge(CPackDisp& a, CPackDisp& b);
  // A copy with the flags; the cursor goes back to the first entry.
  void Copy(const CPackDisp& from);
  // Holds a message of type 27 (link closed).
  bool HasType27() const;
  // CRC-16 of what a resend of the frame keeps: the sequence number and the messages, without
  // the trailer of acknowledgements and the sender stamp, which each send writes afresh.
  std::uint16_t ResendCheck() const;

  std::uint16_t Length() const { return static_cast<std::uint16_t>(m_frame[0] | (m_frame[1] << 8)); }
  std::uint8_t Seq() const { return m_frame[2]; }
  void SetSeq(std::uint8_t seq);
  std::size_t TrailerCount() const { return m_trailer; }
  std::span<const std::uint8_t> Trailer() const { return {m_frame.data() + Length() - m_trailer, m_trailer}; }
  // Holds at least one message that can be read (empty entries do not count).
  bool HasMessages() const;
  bool IsVoice() const { return m_voice; }
  bool IsValid() const { return m_valid; }
  // Frame and CRC as they stand (L + 2 bytes): the CRC as received or as last encoded.
  std::span<const std::uint8_t> Bytes() const { return {m_frame.data(), std::size_t(Length()) + 2}; }

  std::array<std::uint8_t, kBufferSize> m_frame{};
  std::uint32_t m_cursor = 4;
  bool m_voice = false;
  bool m_valid = true;
  std::uint32_t m_seq = 0;
  std::uint32_t m_trailer = 0;

 private:
  void SetLength(std::size_t length);
  void WriteCrc();
  bool AddEntry(const std::uint8_t* bytes, std::size_t length);

  bool m_crcStale = false;  // bytes L and L + 1 lag behind the frame
  // The message at `at` after any empty entries: its offset, length and copy; false when none
  // can be read there.
  bool PeekAt(std::uint32_t& at, std::uint16_t& length, CDispMsg& out) const;
};
