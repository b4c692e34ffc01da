#pragma once
// One lift-unit message: an 8-byte header of 6-bit characters (source and target line
// controller and slot, kind, device address, subkind) and data by kind, at most 63 bytes.
// A plain value: each thread uses its own. Received bytes are taken through SetRaw, which
// refuses more than 63 of them; every decode reads only the message's own bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/link/lu/FaultBits.h"

// Up to 20 reply bytes with their count (a 40-byte block in the tool dialogs' records).
struct CMesBlock {
  std::array<std::uint8_t, 36> Data{};
  std::uint32_t Length = 0;
};

class CMesLU {
 public:
  static constexpr std::size_t kMaxLen = 63;
  static constexpr int kNoExtra = -1;

  void Clear();
  // Clears, then takes the bytes and decodes them; false (and cleared) for more than 63.
  bool SetRaw(std::span<const std::uint8_t> bytes);
  // Decodes the fields from the raw bytes.
  void Parse();

  // The builders decode what they built, so the fields match the bytes.
  // Header from the fields, then the data characters unchanged, then an extra byte in 0 to 255
  // as two characters. False, and the message cleared, when the whole would pass 63 bytes.
  bool Make(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot,
            std::uint32_t addr, std::uint32_t kind, std::uint32_t subkind,
            std::span<const std::uint8_t> data = {}, int extra = kNoExtra);
  // Kind 46 with the bytes behind a 6-byte header; at most 57 bytes.
  bool MakeRaw(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot,
               std::span<const std::uint8_t> data);
  // Kind 58, subkind 18: the first byte and the data packed three bytes into four characters;
  // at most 38 data bytes.
  bool MakePacked(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot,
                  std::uint32_t addr, std::uint8_t first, std::span<const std::uint8_t> data);

  // The unit's address and firmware version from bytes 8 to 11; false with (0, 0, 1) when the
  // message is shorter than 12 bytes. The flag tells the older layout (1) from the newer (0).
  bool GetAddrVers(std::uint32_t& addr, std::uint32_t& version, std::uint32_t& flag) const;
  // Unpacks the data characters (from byte 12 for kind 26, byte 11 otherwise) up to the
  // message's length; characters past it count as 0. Returns the bytes produced, at most 40.
  std::size_t GetData40(std::span<std::uint8_t, 40> out) const;
  // Unpacks 44 characters from byte 8 into 33 bytes; the 34th is 0.
  bool GetData34(std::span<std::uint8_t, 34> out) const;

  // Keys of a subkind-5 reply; false for another subkind or a short reply without them.
  static bool GetKeys(const CMesLU& mes, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                      std::uint32_t& d);
  // The data bytes of a kind-28 reply (8) or a kind-26 subkind-10 reply (4, 12 or 20 by its
  // length); length 0 for any other message.
  static void GetBlock(CMesBlock& block, const CMesLU& mes);

  // Data byte i, behind the 8-byte header; 0 past the message's length.
  std::uint8_t DataAt(std::size_t i) const { return i < kMaxLen - 8 ? Char(8 + i) : 0; }
  std::uint32_t Length() const { return m_length; }
  std::span<const std::uint8_t> Raw() const { return {m_raw.data(), m_length}; }
  std::uint32_t SrcLC() const { return m_srcLC; }
  std::uint32_t SrcSlot() const { return m_srcSlot; }
  std::uint32_t DstLC() const { return m_dstLC; }
  std::uint32_t DstSlot() const { return m_dstSlot; }
  std::uint32_t Byte4() const { return m_byte4; }
  std::uint32_t Addr() const { return m_addr; }
  std::uint32_t Kind() const { return m_kind; }
  // The first data byte of kinds 29, 30, 61 and 62.
  std::uint32_t Group() const { return m_group; }
  std::uint32_t Subkind() const { return m_subkind; }
  // Kind 31: the selector, and the number when the selector is 1.
  std::uint32_t Selector() const { return m_selector; }
  std::uint32_t Number() const { return m_number; }
  // Kinds 25 and 26.
  const CFaultBits& Faults() const { return m_faults; }

  // Copied from the packet that carried the message by whoever takes it out; Clear resets them.
  std::uint8_t m_channel = 255;
  std::int32_t m_subnet = 0;

 private:
  void Header(std::uint32_t dstLC, std::uint32_t dstSlot, std::uint32_t srcLC, std::uint32_t srcSlot);
  std::uint8_t Char(std::size_t i) const { return i < m_length ? m_raw[i] : 0; }

  // Bytes past m_length are always zero.
  std::uint32_t m_length = 0;
  std::array<std::uint8_t, kMaxLen> m_raw{};
  std::uint32_t m_srcLC = 0;
  std::uint32_t m_srcSlot = 0;
  std::uint32_t m_dstLC = 0;
  std::uint32_t m_dstSlot = 0;
  std::uint32_t m_byte4 = 0;
  std::uint32_t m_addr = 0;
  std::uint32_t m_kind = 0;
  std::uint32_t m_group = 0;
  std::uint32_t m_subkind = 0;
  std::uint32_t m_selector = 0;
  std::uint32_t m_number = 0;
  CFaultBits m_faults;
};
