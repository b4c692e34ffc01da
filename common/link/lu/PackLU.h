#pragma once
// A lift-unit packet: a leading byte, length-prefixed message blocks and value characters,
// closed by a 7-bit CRC-8 check byte. A plain value; the queues that carry packets between
// threads lock them. Received bytes are cut to 63; the checked form refuses a wrong check byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CMesLU;

class CPackLU {
 public:
  static constexpr std::size_t kMaxLen = 63;
  // Append keeps a packet below this many bytes before the check byte.
  static constexpr std::size_t kAppendLimit = 60;

  // One leading zero byte with its check byte.
  CPackLU();

  // CRC-8 with polynomial 0x43, most significant bit first, initial 0, masked to 7 bits.
  static std::uint8_t CheckByte(std::span<const std::uint8_t> bytes);

  // Takes at most 63 bytes, puts their check byte behind them and decodes.
  void FromBytes(std::span<const std::uint8_t> bytes);
  // The same for bytes that end in their check byte; false, the packet unchanged, when the
  // check byte is wrong or missing or the packet is longer than 63 bytes before it.
  bool FromChecked(std::span<const std::uint8_t> bytes);
  // Appends one message block (count byte, then the bytes); false when the packet would reach
  // 60 bytes.
  bool Append(std::span<const std::uint8_t> block);
  // Takes the value characters (top bits 01) out of the raw bytes, and a leading value (top
  // bits 10) at byte 1; the read position then points at the first message block.
  void Decode();
  // Every field; the read position starts again at 0.
  void Copy(const CPackLU& other);
  // The message block at `at` (start at ReadPos()); false at the end, on a count below 6 or
  // above 59, or on a block running past the packet. On success `at` moves past the block.
  bool MesAt(std::size_t& at, CMesLU& mes) const;

  std::uint32_t ReadPos() const { return m_pos; }
  std::uint32_t Length() const { return m_length; }
  std::span<const std::uint8_t> Raw() const { return {m_raw.data(), m_length}; }
  // The raw bytes followed by the check byte, as they go on the wire.
  std::span<const std::uint8_t> Wire() const { return {m_raw.data(), m_length + 1}; }
  std::span<const std::uint8_t> Values() const { return {m_values.data(), m_valueCount}; }
  bool HasFirstValue() const { return m_firstFlag != 0; }
  std::uint32_t FirstValue() const { return m_firstValue; }

  // Owned by the tool dialogs: a time stamp (OLE date) and three words.
  double m_time = 0;
  std::array<std::int32_t, 3> m_words{2, -1, 0};
  // Where the packet came from, for the messages taken out of it: the channel byte (255 when not
  // set) and the subnet of the lift it was routed to.
  std::uint8_t m_channel = 255;
  std::int32_t m_subnet = 0;

 private:
  void Seal() { m_raw[m_length] = CheckByte(Raw()); }

  std::uint32_t m_pos = 0;
  std::uint32_t m_length = 0;
  std::uint32_t m_valueCount = 0;
  std::uint32_t m_firstValue = 0;
  std::uint8_t m_firstFlag = 0;
  std::array<std::uint8_t, kMaxLen + 1> m_raw{};
  std::array<std::uint8_t, kMaxLen> m_values{};
};
