/*
 * Turns what arrives on the two links into CPackLU packets. The V7 side checks a frame and hands
 * the packet back to its caller; the tool-link side parses a dispatcher message, queues the packet
 * itself and reports one of three outcomes.
 */
#include "nvram/MelvikReceive.h"

#include <vector>

namespace vexo::nvram {

std::optional<CPackLU> PackFromV7(const CPackV7& frame) {
  constexpr std::int32_t kData = static_cast<std::int32_t>(kHeaderSizeV7);
  if (frame.m_kind != 4 || frame.m_subkind != 1 || frame.m_len <= kData + 1) return std::nullopt;
  // The count byte counts itself and the message behind it, which ends the frame.
  if (frame.m_frame[kData] != frame.m_len - kData) return std::nullopt;
  // The 0 stands in front of the count byte, so a count of 5 gives 6 bytes: the 0, the 5 and four
  // of message.
  std::vector<std::uint8_t> bytes{0};
  bytes.insert(bytes.end(), frame.m_frame.begin() + kData, frame.m_frame.begin() + frame.m_len);
  if (bytes.size() > CPackLU::kMaxLen) return std::nullopt;
  CPackLU pack;
  pack.FromBytes(bytes);
  return pack;
}

ToolLinkTake TakeToolLinkMessage(CDispMsg& mes, std::uint32_t lift, CLockedQueue<CPackLU>& queue,
                                 bool cutLong) {
  if (mes.Type() == CDispMsg::kTypeClose) return ToolLinkTake::Goodbye;
  std::uint32_t from = 0;
  std::vector<std::uint8_t> bytes;
  if (!mes.ParseUnitData(from, bytes) || (lift != 0 && from != lift)) return ToolLinkTake::Nothing;
  if (bytes.size() > CPackLU::kMaxLen) {
    if (!cutLong) return ToolLinkTake::Nothing;
    bytes.resize(CPackLU::kMaxLen);
  }
  CPackLU pack;
  pack.FromBytes(bytes);
  queue.Put(pack);
  return ToolLinkTake::Queued;
}

}  // namespace vexo::nvram
