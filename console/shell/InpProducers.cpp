/*
 * Turns what the server sends, by callback or over the remote link, into queue items. Both event
 * methods fill a CInpEvent whose Kind stays 0, the mark of a journal event, while both packet
 * methods meet in Packet, which refuses kind 0 for that reason. Whatever is queued passes through
 * Queue, where a failed Put is counted and returned as false; an item pushed out at the queue's
 * bound is not counted here.
 */
#include "console/shell/InpProducers.h"

#include <algorithm>
#include <cstring>
#include <vector>

InpProducers::InpProducers(CInpEventQueue& queue, vexo::IMessageSink& gui, DropTest sinkDrops)
    : m_queue(queue), m_gui(gui), m_sinkDrops(std::move(sinkDrops)) {}

bool InpProducers::SinkEvent(std::uint32_t keyLow, std::uint32_t keyHigh, std::uint32_t lift,
                             const vexo::OleDate& time, std::span<const std::uint8_t> faultBytes,
                             std::uint32_t auxByte, std::uint32_t auxNumber, std::uint32_t flags,
                             std::uint32_t status, std::uint32_t eventClass, std::wstring_view text,
                             std::uint32_t origin) {
  if (m_sinkDrops && m_sinkDrops()) return false;
  CInpEvent e;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined:
  // high 1 and low 5 give 4294967301.
  e.Key = static_cast<std::int64_t>((std::uint64_t(keyHigh) << 32) | keyLow);
  e.IdLift = lift;
  e.Time = time;
  e.FaultBits.Parse(faultBytes);
  e.AuxByte = auxByte;
  e.AuxNumber = auxNumber;
  e.Flags = flags;
  e.Status = status;
  e.Class = eventClass;
  e.Text = text;
  e.Origin = origin;
  return Queue(e);
}

bool InpProducers::SinkPacket(std::uint32_t kind, std::uint32_t value, std::span<const std::uint8_t> bytes) {
  if (m_sinkDrops && m_sinkDrops()) return false;
  return Packet(kind, value, bytes);
}

bool InpProducers::RemoteEvent(CDispMsg& message) {
  CDispMsg::Event m;
  if (!message.ParseEvent(m) || m.key == 0) return false;
  CInpEvent e;
  e.Key = static_cast<std::int64_t>(m.key);
  e.IdLift = m.lift;
  e.Time = m.time;
  e.FaultBits = m.faults;
  e.Flags = m.n1;
  e.Origin = m.b1;
  e.Class = m.b2;
  e.Status = m.b3;
  e.AuxByte = m.b4;
  e.AuxNumber = m.w1;
  e.Text = m.text;
  return Queue(e);
}

bool InpProducers::RemotePacket(CDispMsg& message) {
  if (!message.BeginRead(kTypeDispPacket)) return false;
  const auto kind = message.GetU8();
  const auto value = message.GetU32();
  const auto length = message.GetU8();
  if (!kind || !value || !length) return false;
  // The length byte allows up to 255 bytes; they are read in full here, and Packet keeps the first
  // 128.
  std::vector<std::uint8_t> bytes(*length);
  if (!message.GetBytes(bytes.data(), bytes.size())) return false;  // shorter than its length
  if (*kind == kInpKindRefused) return false;
  return Packet(*kind, *value, bytes);
}

bool InpProducers::Packet(std::uint32_t kind, std::uint32_t value, std::span<const std::uint8_t> bytes) {
  if (kind == 0) return false;
  if (kind == kInpKindProfileResult) {
    m_gui.Post(vexo::kMsgProfileResult, value, 0);
    return true;
  }
  CInpEvent e;
  e.Kind = kind;
  e.IdLift = value;
  // Param is the length after the cut: of 200 bytes given, 128 are stored and Param is 128, so a
  // reader that goes by Param stays inside Body.
  e.Param = static_cast<std::uint32_t>(std::min(bytes.size(), CInpEvent::kBodySize));
  if (e.Param) std::memcpy(e.Body.data(), bytes.data(), e.Param);
  return Queue(e);
}

bool InpProducers::Queue(const CInpEvent& event) {
  if (m_queue.Put(event)) return true;
  ++m_dropped;
  return false;
}
