#pragma once
// Setrano's picture of a lift unit's parameter memory: 2048 bytes (erased value 0xFF) with a bit
// per byte that says it has been filled, the copy the unit last had, and what the unit said of
// itself. It takes the unit's identification and block answers, says when the image is complete,
// and plans a save: the changed blocks only, in the unit's order, then the store-and-restart
// command. Plain values; GUI thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/link/v7/PackV7.h"

inline constexpr std::size_t kParamImageSize = 2048;
inline constexpr std::size_t kParamBitmapSize = kParamImageSize / 8;

struct ParamImageBytes {
  std::array<std::uint8_t, kParamImageSize> bytes;
  std::array<std::uint8_t, kParamBitmapSize> written;
  ParamImageBytes() { Clear(); }
  void Clear() {
    bytes.fill(0xFF);
    written.fill(0);
  }
};

// One block request of command 1: its data (address, count, operation, the bytes).
struct BlockRequest {
  std::uint16_t address = 0;
  std::uint8_t count = 0;
  std::vector<std::uint8_t> data;  // the request data from frame byte 14
};

class CParamImage {
 public:
  // Erased image, empty bitmap, unit type and layout 0 (the read copy stays).
  void ClearImage();
  // Copies the bytes from the address on and marks them written; false at the first address
  // past the image (the bytes before it stay).
  bool SetParamByte(std::size_t address, std::span<const std::uint8_t> bytes);
  // The byte at 1024 + n, 0xFF past the image.
  std::uint8_t GetUpperByte(std::size_t n) const;
  // Any byte; 0xFF past the image.
  std::uint8_t Byte(std::size_t address) const;
  bool Written(std::size_t address) const;

  // Type 14, or type 12 with layout 2: the descriptor block at 384 and eight directions.
  bool IsNewLayoutUnit() const { return m_type == 14 || (m_type == 12 && m_layout == 2); }
  std::size_t DescriptorAddress() const { return IsNewLayoutUnit() ? 384 : 256; }

  // The identification answer's data (from frame byte 14): type, layout, feature flags. The
  // reads it calls for: the descriptor block, and the extended area when the unit has it.
  std::vector<BlockRequest> TakeIdentification(std::span<const std::uint8_t> data);
  // A block answer's data. True when it completed the image (once, and only after the own
  // network answer): the read copy is the image now and the pages may show.
  bool TakeBlock(std::span<const std::uint8_t> data);
  // The first own-network answer: the same completion test.
  bool TakeOwnNetwork();
  bool Complete() const;

  // The writes of a save, each only where the image differs from the read copy: the sixteen
  // 64-byte blocks from 1024, the descriptor's 32 and 64 bytes, the extended area's four blocks.
  std::vector<BlockRequest> SaveWrites() const;
  // After a save: the read copy is the image.
  void MarkSaved() { m_read = m_image; }

  static BlockRequest Read(std::uint16_t address, std::uint8_t count);

  ParamImageBytes m_image;
  ParamImageBytes m_read;
  std::uint32_t m_type = 0;
  std::uint32_t m_layout = 0;
  bool m_extended = false, m_timeService = false, m_mqtt = false;
  bool m_ownNetwork = false;
  bool m_shown = false;

 private:
  bool AllWritten(std::size_t from, std::size_t to) const;
  bool Finish();
  BlockRequest Write(std::size_t address, std::size_t count) const;
};
