#pragma once
// The device record of the dispatcher network: what the link code knows of one device (a lift's
// unit, an intercom) whatever object embeds it. Every lift has one as its second base. One thread
// at a time, as its owner.
#include <array>
#include <cstdint>

#include "common/link/FaultBits.h"
#include "platform/time/OleDate.h"

class CDev {
 public:
  // 1 January 1990 00:00:00 as an OLE date: the stamp of a device that has reported nothing.
  static constexpr vexo::OleDate kNoTime{32874.0};
  // Device address 32: a device that is only an intercom.
  static constexpr std::int32_t kIntercomOnly = 32;

  CDev() = default;
  CDev(const CDev&) = delete;
  CDev& operator=(const CDev&) = delete;
  virtual ~CDev() = default;

  // Takes the address, route and version fields of another record; the rest stays.
  void CDevCopy(const CDev& source);

  std::int32_t Addr = 0;                    // on the line bus; 0 means none
  std::array<std::uint8_t, 3> m_version{};  // unit firmware: major, minor, build
  CFaultBits m_faults;
  std::array<vexo::OleDate, 4> m_times{kNoTime, kNoTime, kNoTime, kNoTime};
  std::int32_t m_state = -1;  // nothing reported yet
  std::uint8_t m_flags = 0x20;
  // The unit's last data block with its word, and a further word and flag byte.
  std::uint16_t m_blockWord = 0;
  std::array<std::uint8_t, 36> m_block{};
  std::uint16_t m_word = 0;
  std::uint8_t m_flag = 0;
};
