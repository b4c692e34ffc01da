#pragma once
// One device on a slot: a lift unit or a peripheral behind it. It decodes the unit's state reply
// (ApplyMes) and builds messages addressed to itself, queued on its slot (SendMes, SendData).
// A lift record of the object tree derives from it. One thread at a time, as the document.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "common/link/lu/FaultBits.h"
#include "common/link/netdoc/Param.h"
#include "platform/time/OleDate.h"
#include "platform/xml/Xml.h"

class CSlot;
class CMesLU;

class CDev {
 public:
  // 1 January 1990 00:00:00 as an OLE date: the stamp of a device that has reported nothing.
  static constexpr vexo::OleDate kNoTime{32874.0};
  // Device address 32: a device that is only an intercom.
  static constexpr std::int32_t kIntercomOnly = 32;

  CDev() = default;
  // Takes the identity of another (address, type, model, terminal code, mode, version, state
  // bits, long form and option bit); no slot, element, settings or report.
  CDev(const CDev& other);
  // The same for a record that already exists (the lift's reload copy).
  void CDevCopy(const CDev& other);
  CDev& operator=(const CDev&) = delete;
  virtual ~CDev();

  void XMLLoad(const vexo::XmlNode& element);
  // The service tools' writer: Addr, then the settings.
  void XMLSave();
  // Clears what the unit reported; keeps Addr, the option bit, the slot, element and settings.
  void Reset();
  void LoadSettings();

  // The state reply of a lift unit (subkind 0). True when the type or the model changed. A short
  // reply other than the 14-byte one is ignored once a long-form reply was seen.
  bool ApplyMes(const CMesLU& mes);
  // A message to this device from the console's root slot, queued with the tag. False when it
  // cannot be built (too long) or the device has no slot.
  bool SendMes(std::uint8_t tag, std::uint32_t kind, std::uint32_t subkind,
               std::span<const std::uint8_t> data, int extra);
  // A kind-46 data message of at most 12 bytes, queued with tag 16; longer data is cut to 12.
  bool SendData(std::int32_t value, std::uint32_t subkind, std::span<const std::uint8_t> data);

  // What the unit reported at run time: fault bits, time stamps, state, flags and its last data
  // block with its word, and a further word and flag byte. Most devices of a loaded park never
  // hear from their unit, so the block is made by the first write only.
  struct Report {
    CFaultBits m_faults;
    std::array<vexo::OleDate, 4> m_times{kNoTime, kNoTime, kNoTime, kNoTime};
    std::int32_t m_state = -1;  // nothing reported yet
    std::uint16_t m_blockWord = 0;
    std::uint16_t m_word = 0;
    std::array<std::uint8_t, 36> m_block{};
    std::uint8_t m_flags = 0x20;
    std::uint8_t m_flag = 0;
  };
  // Never makes the block: a device without one reads as one that has reported nothing. Walks
  // over every lift read through this.
  const Report& Reported() const;
  // The block to write to, made on first use.
  Report& ReportedForWrite();
  bool HasReported() const { return m_report != nullptr; }

  // What the network document keeps of a device it loaded: the "Dev" element, the settings and
  // the modified mark. A lift of the object tree has its own element and never carries these.
  struct DocEntry {
    std::unique_ptr<CParam> Param;
    vexo::XmlNode Element;
    bool Modified = false;
  };
  // Never makes the entry: a device without one has no element, no settings and is unmodified.
  const DocEntry& Doc() const;
  DocEntry& DocForWrite();

 private:
  bool Target(std::uint32_t& dstLC, std::uint32_t& dstSlot, std::uint32_t& srcLC,
              std::uint32_t& srcSlot) const;

  // Ahead of the fields below, so that the record's padding falls at its end.
  std::unique_ptr<Report> m_report;
  std::unique_ptr<DocEntry> m_doc;

 public:
  CSlot* Slot = nullptr;  // not owned
  std::int32_t Addr = 0;
  std::int32_t Type = 0;
  std::int32_t Model = 0;
  std::int32_t TermCode = -1;
  std::int32_t Mode = 0;
  std::int32_t SecondCode = -1;
  // State bits of the reply, named by their source: bit 5 of data byte 1; bits 5..2 of byte 2.
  std::uint8_t Bit1_5 = 0, Bit2_5 = 0, Bit2_4 = 0, Bit2_3 = 0, Bit2_2 = 0;
  std::uint8_t LongForm = 0;
  std::uint16_t Version = 0;
  std::uint8_t OptionBit = 0;
};
